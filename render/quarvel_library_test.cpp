// The program links Quarvel by its import table and a host may load it at
// run time: it must load on its own, with every symbol resolved.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(QuarvelLibrary, LoadsWithDlopen)
{
    void* handle = dlopen(QUARVEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Internal names stay hidden.
    EXPECT_EQ(dlsym(handle, "_ZN7quarvel13kBuildVersionE"), nullptr);
    EXPECT_EQ(dlclose(handle), 0);
}

} // namespace
