#include "bridge/client_async.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <type_traits>

namespace {

// These tests start no VM: they only see the library before one exists.

TEST(ClientAsync, SendBeforeCreateReportsNoVm)
{
    CClientAsync client;
    EXPECT_EQ(client.SendScenario_1("a", "b", "c", "d"), maritu::kVmNotLoaded);
    EXPECT_EQ(client.SendScenario_1(nullptr, nullptr, nullptr, nullptr), maritu::kVmNotLoaded);
}

TEST(ClientAsync, CreateWithoutARuntimeFailsAndMayBeRetried)
{
    CClientAsync client;
    const char* const paths[] = {
        "/nonexistent/libjvm.so", "",
        MARITU_LIBRARY_PATH, // a library, but no Java runtime
        MARITU_FAKE_JVM_PARTIAL, // lacks JNI_CreateJavaVM
    };
    for (int round = 0; round < 2; ++round) {
        for (const char* path : paths) {
            // Never -97: a failed start leaves no VM behind.
            EXPECT_EQ(client.CreateVM(path, "/tmp"), maritu::kVmLoadFailed) << path;
        }
    }
    EXPECT_EQ(client.CreateVM(nullptr, "/tmp"), maritu::kVmLoadFailed);
    EXPECT_EQ(client.CreateVM(MARITU_FAKE_JVM_PARTIAL, nullptr), maritu::kVmLoadFailed);
    EXPECT_EQ(client.SendScenario_1("a", "b", "c", "d"), maritu::kVmNotLoaded);
}

TEST(ClientAsync, InstancesAreOneByteAndCopyingChangesNothing)
{
    static_assert(sizeof(CClientAsync) == 1);
    static_assert(std::is_standard_layout_v<CClientAsync>);
    CClientAsync a;
    CClientAsync b;
    EXPECT_EQ(&(a = b), &a);
    EXPECT_EQ(a.SendScenario_1("a", "b", "c", "d"), maritu::kVmNotLoaded);
}

TEST(ClientAsync, LibraryExportsEveryMemberByItsDecoratedName)
{
    void* library = dlopen(MARITU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char* const names[] = {
        "_ZN12CClientAsyncC1Ev", // CClientAsync()
        "_ZN12CClientAsyncC2Ev", //
        "_ZN12CClientAsyncD1Ev", // ~CClientAsync()
        "_ZN12CClientAsyncD2Ev", //
        "_ZN12CClientAsyncaSERKS_", // operator=(const CClientAsync&)
        "_ZN12CClientAsync8CreateVMEPKcS1_", // CreateVM(const char*, const char*)
        "_ZN12CClientAsync12GetLastErrorEiPc", // GetLastError(int, char*)
        "_ZN12CClientAsync12GetLastErrorEiPcm", // GetLastError(int, char*, size_t)
        "_ZN12CClientAsync14SendScenario_1EPKcS1_S1_S1_", // SendScenario_1(4 x const char*)
    };
    for (const char* name : names) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    dlclose(library);
}

} // namespace
