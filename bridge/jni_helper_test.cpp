/*
 * Tests the JNI layer against a fake runtime. FakeLoader records each call in a FakeRuntime that
 * all its clones share, so a test sees what JvmHost did with the clone it installed, and it
 * answers with results the test sets. FakeVm supplies a JavaVM whose attach goes to FakeAttach and
 * its global counters. The JniLayer fixture resets those globals before each test, and Message
 * returns the text of the thrown jace::JNIException.
 */
#include "bridge/jace_exception.h"
#include "bridge/jni_helper.h"
#include "bridge/start_sequence.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the fake runtime was asked, and what it answers. Loader clones share
// one record, as clones of a real loader share one runtime.
struct FakeRuntime {
    // Answers the fake gives: the create and look-up results, the VM count it reports, and the VM
    // pointers it hands out.
    jint createResult = JNI_OK;
    jint getCreatedResult = JNI_OK;
    jsize vmCount = 1;
    JavaVM* vm = nullptr;
    JavaVM* otherVm = nullptr;

    // createJavaVM replaces the recorded option lists on every call, so they describe the last
    // start only.
    int loads = 0;
    int creates = 0;
    jint version = 0;
    jboolean ignoreUnrecognized = JNI_FALSE;
    std::vector<std::string> options;
    std::vector<void*> extraInfos;
};

class FakeLoader final : public JvmLibrary {
public:
    explicit FakeLoader(std::shared_ptr<FakeRuntime> runtime)
        : m_runtime(std::move(runtime))
    {
    }

    void load() override { ++m_runtime->loads; }
    void unload() override { }
    jint jniVersion() const override { return maritu::kJniVersion; }
    std::unique_ptr<JvmLibrary> clone() const override { return std::make_unique<FakeLoader>(m_runtime); }
    jint createJavaVM(JavaVM** vm, void** env, void* initArgs) override
    {
        ++m_runtime->creates;
        // The options are copied out here because the array is freed once startJvm returns.
        const auto* args = static_cast<const JavaVMInitArgs*>(initArgs);
        m_runtime->version = args->version;
        m_runtime->ignoreUnrecognized = args->ignoreUnrecognized;
        m_runtime->options.clear();
        m_runtime->extraInfos.clear();
        for (jint i = 0; i < args->nOptions; ++i) {
            m_runtime->options.emplace_back(args->options[i].optionString);
            m_runtime->extraInfos.push_back(args->options[i].extraInfo);
        }
        *vm = m_runtime->vm;
        *env = nullptr;
        return m_runtime->createResult;
    }
    jint getCreatedJavaVMs(JavaVM** vmBuffer, jsize bufferLength, jsize* count) override
    {
        // A runtime with several VMs fills the buffer with the first.
        if (bufferLength > 0 && m_runtime->vmCount > 0) {
            // With more than one VM the first slot gets otherVm, so a host that wrongly kept the
            // result of such a look-up would later hand out otherVm.
            vmBuffer[0] = m_runtime->vmCount == 1 ? m_runtime->vm : m_runtime->otherVm;
        }
        *count = m_runtime->vmCount;
        return m_runtime->getCreatedResult;
    }

private:
    std::shared_ptr<FakeRuntime> m_runtime;
};

// A JavaVM whose AttachCurrentThread answers what the test sets.
jint attachResult = JNI_OK;
int attachCalls = 0;
// A marker pointer that is only compared, never dereferenced.
JNIEnv* const kFakeEnv = reinterpret_cast<JNIEnv*>(0x1000);

jint JNICALL FakeAttach(JavaVM*, void** env, void*)
{
    ++attachCalls;
    *env = attachResult == JNI_OK ? kFakeEnv : nullptr;
    return attachResult;
}

struct FakeVm {
    // Every entry but AttachCurrentThread stays null, so only attach may be called through this
    // VM.
    JNIInvokeInterface_ functions {};
    JavaVM vm {};

    FakeVm()
    {
        functions.AttachCurrentThread = FakeAttach;
        vm.functions = &functions;
    }
};

class JniLayer : public testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive each test, so every test starts from a successful attach and zero
        // calls.
        attachResult = JNI_OK;
        attachCalls = 0;
        runtime->vm = &fakeVm.vm;
        runtime->otherVm = &otherVm.vm;
    }

    FakeVm fakeVm;
    FakeVm otherVm;
    std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
    JvmHost host;
};

// When the action throws nothing, the test fails and the text is empty; other exception types pass
// through.
std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const jace::JNIException& e) {
        return e.what();
    }
    ADD_FAILURE() << "no jace::JNIException";
    return {};
}

TEST(ClassPath, FolderThenEachLibraryInOrder)
{
    EXPECT_EQ(maritu::BuildClassPath("/j"),
        "/j:/j/oscinativeclient.jar:/j/oscicommon.jar:/j/clientoscar.jar:/j/oscivisu.jar:"
        "/j/clientkernel.jar:/j/log4j.jar:/j/iaik.jar:/j/ocf.jar:/j/apachetools.jar");
    // The folder is taken as given, a trailing separator included.
    EXPECT_EQ(maritu::BuildClassPath("/opt/lib/").substr(0, 42), "/opt/lib/:/opt/lib//oscinativeclient.jar:/");
}

TEST_F(JniLayer, StartPassesTheTwoClientOptionsAndAttaches)
{
    EXPECT_EQ(maritu::StartClientVm(host, FakeLoader(runtime), "/j"), &fakeVm.vm);
    EXPECT_EQ(runtime->loads, 1);
    EXPECT_EQ(runtime->creates, 1);
    EXPECT_EQ(runtime->version, 0x10002);
    EXPECT_EQ(runtime->ignoreUnrecognized, JNI_TRUE);
    const std::vector<std::string> expected = {
        "-Djava.class.path=" + maritu::BuildClassPath("/j"),
        "-verbose:jni,class",
    };
    EXPECT_EQ(runtime->options, expected);
    EXPECT_EQ(runtime->extraInfos, (std::vector<void*> {nullptr, nullptr}));
    EXPECT_EQ(attachCalls, 1);
    // The loader in the holder is a clone, not the caller's object.
    ASSERT_NE(host.loader(), nullptr);
}

TEST_F(JniLayer, FailedCreationIsReportedAndNeverRetried)
{
    runtime->createResult = JNI_EINVAL;
    // JNI_EINVAL, -6 in jni.h, is neither JNI_OK nor JNI_EEXIST, so the host marks the creation as
    // failed and no attach follows.
    EXPECT_EQ(Message([&] { maritu::StartClientVm(host, FakeLoader(runtime), "/j"); }),
        "Unable to create the virtual machine. The error was -6");
    EXPECT_EQ(attachCalls, 0);

    // The runtime cannot start a proper VM after a failed creation: a retry
    // is refused without asking it again.
    runtime->createResult = JNI_OK;
    EXPECT_FALSE(Message([&] { maritu::StartClientVm(host, FakeLoader(runtime), "/j"); }).empty());
    // creates stays 1 because startJvm refuses before it clones the loader or calls the runtime.
    EXPECT_EQ(runtime->creates, 1);
    EXPECT_EQ(attachCalls, 0);
}

TEST_F(JniLayer, ExistingVmRefusalLeavesTheHostUsable)
{
    runtime->createResult = JNI_EEXIST;
    // JNI_EEXIST (-5) still throws but leaves the host unmarked, so the next start reaches the
    // runtime again as the second create.
    EXPECT_EQ(Message([&] { host.startJvm(FakeLoader(runtime), maritu::ClientStartOptions("/j"), true); }),
        "Unable to create the virtual machine. The error was -5");
    runtime->createResult = JNI_OK;
    EXPECT_NO_THROW(host.startJvm(FakeLoader(runtime), maritu::ClientStartOptions("/j"), true));
    EXPECT_EQ(runtime->creates, 2);
}

TEST_F(JniLayer, GetJavaVMWantsExactlyOne)
{
    host.startJvm(FakeLoader(runtime), JvmStartOptions(), true);

    runtime->vmCount = 2;
    const std::string message = Message([&] { host.getJavaVM(); });
    EXPECT_EQ(message, "JNIHelper::getJavaVM\nLooking for exactly 1 JVM, but 2 were found.");

    runtime->vmCount = 0;
    // With no VM the buffer is left unfilled and count 0 is reported.
    EXPECT_EQ(Message([&] { host.getJavaVM(); }), "JNIHelper::getJavaVM\nLooking for exactly 1 JVM, but 0 were found.");

    runtime->vmCount = 1;
    runtime->getCreatedResult = JNI_ERR;
    EXPECT_EQ(Message([&] { host.getJavaVM(); }),
        "JNIHelper::getJavaVM\nUnable to find the JVM. The specific JNI error code is -1");

    // A failed look-up left nothing in the cache: the next one finds the
    // one VM, and keeps it.
    runtime->getCreatedResult = JNI_OK;
    EXPECT_EQ(host.getJavaVM(), &fakeVm.vm);
    runtime->vmCount = 2;
    // The cached VM wins although the runtime now reports two.
    EXPECT_EQ(host.getJavaVM(), &fakeVm.vm);
}

TEST_F(JniLayer, AttachFailures)
{
    host.startJvm(FakeLoader(runtime), JvmStartOptions(), true);
    EXPECT_EQ(host.attach(), kFakeEnv);

    attachResult = JNI_ENOMEM;
    // JNI_ENOMEM (-4) is reported with its code, and the cached VM is kept.
    EXPECT_EQ(Message([&] { host.attach(); }),
        "JNIHelper::attach\nUnable to attach the current thread. The specific JNI error code is -4");

    attachResult = JNI_OK;
    host.shutDown();
    EXPECT_EQ(host.loader(), nullptr);
    const int callsBefore = attachCalls;
    EXPECT_EQ(Message([&] { host.attach(); }), "The VM has already been shutdown.");
    // attach checks the shut-down flag before the VM, so the fake attach is not reached although a
    // VM is cached.
    EXPECT_EQ(attachCalls, callsBefore);
}

TEST(JvmLibraryFile, LoadFailuresNameTheLibrary)
{
    struct Case {
        std::string path;
        std::string message;
    };
    // MARITU_LIBRARY_PATH lacks JNI_GetCreatedJavaVMs, the first entry looked up; the partial fake
    // has that entry but not JNI_CreateJavaVM.
    const Case cases[] = {
        {"/nonexistent/libjvm.so", "Can't load JVM from /nonexistent/libjvm.so"},
        {MARITU_LIBRARY_PATH, "Can't find JNI_GetCreatedJavaVMs in " MARITU_LIBRARY_PATH},
        {MARITU_FAKE_JVM_PARTIAL, "Can't find JNI_CreateJavaVM in " MARITU_FAKE_JVM_PARTIAL},
    };
    for (const Case& c : cases) {
        JvmLibraryWin32 loader(c.path, maritu::kJniVersion);
        EXPECT_EQ(Message([&] { loader.load(); }), c.message);
        // Nothing is called through a library that did not load whole.
        JavaVM* vm = nullptr;
        jsize count = 0;
        // Even the partial fake throws here, because load stores the entries only once both have
        // resolved.
        EXPECT_THROW(loader.getCreatedJavaVMs(&vm, 1, &count), jace::JNIException);
    }
}

TEST(JvmLibraryFile, CloneHasTheSamePathAndVersionAndNothingLoaded)
{
    JvmLibraryWin32 loader(MARITU_FAKE_JVM_PARTIAL, 0x10002);
    EXPECT_THROW(loader.load(), jace::JNIException);
    const std::unique_ptr<JvmLibrary> copy = loader.clone();
    auto* file = dynamic_cast<JvmLibraryWin32*>(copy.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), MARITU_FAKE_JVM_PARTIAL);
    EXPECT_EQ(file->jniVersion(), 0x10002);
    JavaVM* vm = nullptr;
    void* env = nullptr;
    // The clone never loaded, so createJavaVM throws before the null initArgs could be used.
    EXPECT_THROW(file->createJavaVM(&vm, &env, nullptr), jace::JNIException);
}

TEST(JniHelper, NumberToText)
{
    EXPECT_EQ(JNIHelper::numberToText(0), "0");
    EXPECT_EQ(JNIHelper::numberToText(-6), "-6");
    EXPECT_EQ(JNIHelper::numberToText(INT_MIN), "-2147483648");
    EXPECT_EQ(JNIHelper::numberToText(INT_MAX), "2147483647");
}

TEST(JvmStartOptions, ListKeepsClonesAndBuildsTheArrayInOrder)
{
    JvmStartOptions options;
    {
        JvmPropertySetting property("a.b", "x y");
        // property is destroyed at the end of this block, so copy.at(0) only works if the list
        // keeps its own clone.
        options.add(property);
    }
    options.add(JvmVerboseSetting("gc", "class"));
    const JvmStartOptions copy = options;
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.at(0).text(), "-Da.b=x y");

    // The array entries follow the order of add, and destroyJavaOptions must free what
    // createJavaOptions returned.
    JavaVMOption* array = options.createJavaOptions();
    EXPECT_STREQ(array[0].optionString, "-Da.b=x y");
    EXPECT_STREQ(array[1].optionString, "-verbose:gc,class");
    EXPECT_EQ(array[1].extraInfo, nullptr);
    options.destroyJavaOptions(array);
}

} // namespace
