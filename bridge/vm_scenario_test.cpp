// Scenarios against a real Java VM. A process holds one VM, and a failed
// start can spoil the process for another, so ctest runs every scenario in
// a process of its own, with the VM's JNI checks on (-Xcheck:jni).
#include "bridge/client_async.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <jni.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The runtime library path; RunningVm finds a VM only when this exact path is already loaded in
// the process.
const char* const kJvmPath = MARITU_JVM_PATH;

// Each folder under MARITU_JAVA_DIR holds a different set of classes; the tests use "send",
// "empty" and "no_method".
std::string JavaDir(const char* variant)
{
    return std::string(MARITU_JAVA_DIR) + "/" + variant;
}

class VmScenario : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so it lasts across tests in one process: the first scenario runs and every later
        // one is skipped, because the process can hold only one VM.
        static bool ran = false;
        if (ran) {
            GTEST_SKIP() << "one VM scenario per process: run each with --gtest_filter (ctest does)";
        }
        ran = true;
    }

    // The VM the library started, found through the runtime it loaded.
    static JavaVM* RunningVm()
    {
        // RTLD_NOLOAD gives a handle only if the runtime is already loaded, so the test never
        // loads one of its own; dlclose then just drops the extra reference.
        void* runtime = dlopen(kJvmPath, RTLD_NOW | RTLD_NOLOAD);
        if (!runtime) {
            return nullptr;
        }
        using GetCreated = jint (*)(JavaVM**, jsize, jsize*);
        auto getCreated = reinterpret_cast<GetCreated>(dlsym(runtime, "JNI_GetCreatedJavaVMs"));
        JavaVM* vm = nullptr;
        jsize count = 0;
        // Asks for at most one VM and accepts only a count of exactly one, so zero VMs or a failed
        // call both give nullptr.
        const bool found = getCreated && getCreated(&vm, 1, &count) == JNI_OK && count == 1;
        dlclose(runtime);
        return found ? vm : nullptr;
    }

    static JNIEnv* ThreadEnv()
    {
        JavaVM* vm = RunningVm();
        void* env = nullptr;
        // GetEnv fails on a thread the VM does not know, so this helper works only on a thread
        // that is already attached.
        if (!vm || vm->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK) {
            return nullptr;
        }
        return static_cast<JNIEnv*>(env);
    }

    // The texts the last scenario call received, as Java holds them.
    static std::vector<std::u16string> Received()
    {
        JNIEnv* env = ThreadEnv();
        std::vector<std::u16string> texts;
        // A local frame of its own, popped before returning, so reading the field leaves no
        // references on the thread.
        if (!env || env->PushLocalFrame(16) != JNI_OK) {
            ADD_FAILURE() << "no JNI environment";
            return texts;
        }
        jclass send = env->FindClass("Send");
        // Each lookup runs only if the one before succeeded; a miss can leave a pending exception,
        // which the else branch clears.
        jfieldID field = send ? env->GetStaticFieldID(send, "received", "[Ljava/lang/String;") : nullptr;
        auto array = field ? static_cast<jobjectArray>(env->GetStaticObjectField(send, field)) : nullptr;
        if (array) {
            for (jsize i = 0; i < env->GetArrayLength(array); ++i) {
                auto text = static_cast<jstring>(env->GetObjectArrayElement(array, i));
                const jchar* chars = env->GetStringChars(text, nullptr);
                // GetStringChars need not be terminated, so the length comes from GetStringLength,
                // and the chars are copied before they are released.
                texts.emplace_back(reinterpret_cast<const char16_t*>(chars), env->GetStringLength(text));
                env->ReleaseStringChars(text, chars);
            }
        } else {
            ADD_FAILURE() << "Send.received not readable";
            env->ExceptionClear();
        }
        env->PopLocalFrame(nullptr);
        return texts;
    }

    static std::string ClassPathOfVm()
    {
        JNIEnv* env = ThreadEnv();
        if (!env || env->PushLocalFrame(16) != JNI_OK) {
            return "(no JNI environment)";
        }
        std::string result;
        jclass system = env->FindClass("java/lang/System");
        // The result stays empty if the call throws or returns null, and ExceptionClear runs
        // either way, so no exception reaches the next JNI call.
        jmethodID getProperty = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        auto value = static_cast<jstring>(
            env->CallStaticObjectMethod(system, getProperty, env->NewStringUTF("java.class.path")));
        if (!env->ExceptionCheck() && value) {
            const char* chars = env->GetStringUTFChars(value, nullptr);
            result = chars;
            env->ReleaseStringUTFChars(value, chars);
        }
        env->ExceptionClear();
        env->PopLocalFrame(nullptr);
        return result;
    }

    static bool ExceptionPending()
    {
        JNIEnv* env = ThreadEnv();
        // Checked after calls to show that the library cleared whatever the Java side threw.
        return env && env->ExceptionCheck();
    }

    // Each test's client; SecondCreateLeavesTheVmAlone shows that a second client sees the same
    // VM.
    CClientAsync client;
};

TEST_F(VmScenario, StartsWithTheClientClassPath)
{
    // Before CreateVM, a call returns kVmNotLoaded.
    EXPECT_EQ(client.SendScenario_1("return:-1", "", "", ""), maritu::kVmNotLoaded);
    const std::string dir = JavaDir("send");
    ASSERT_EQ(client.CreateVM(kJvmPath, dir.c_str()), maritu::kSuccess);

    // Built apart from kClientLibraries, so a reordered or renamed library list fails here: the
    // folder first, then each jar with ":" in front.
    std::string expected = dir;
    for (const char* jar : {"oscinativeclient", "oscicommon", "clientoscar", "oscivisu", "clientkernel", "log4j",
             "iaik", "ocf", "apachetools"}) {
        expected += ":" + dir + "/" + jar + ".jar";
    }
    EXPECT_EQ(ClassPathOfVm(), expected);
    // -1 passes through unchanged, which shows Send.scenario_1 was found on that class path.
    EXPECT_EQ(client.SendScenario_1("return:-1", "", "", ""), -1);
}

TEST_F(VmScenario, SecondCreateLeavesTheVmAlone)
{
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kSuccess);
    JavaVM* vm = RunningVm();
    CClientAsync other;
    // Both a second client and a second CreateVM on the first client, even with a bad path, report
    // kVmAlreadyLoaded and leave the running VM as it was.
    EXPECT_EQ(other.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kVmAlreadyLoaded);
    EXPECT_EQ(client.CreateVM("/nonexistent/libjvm.so", "/tmp"), maritu::kVmAlreadyLoaded);
    EXPECT_EQ(RunningVm(), vm);
    EXPECT_EQ(other.SendScenario_1("return:-2", "", "", ""), -2);
}

TEST_F(VmScenario, ResultsOfTheJavaMethod)
{
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kSuccess);
    struct Case {
        const char* first;
        int expected;
    };
    // Zero and positive results map to 0, and negative ones pass unchanged down to INT_MIN,
    // written as -2147483647 - 1 because 2147483648 is not an int literal. A Java exception
    // becomes kJniException, and the later cases show the next call still works after a throw.
    const Case cases[] = {
        {"return:-7", -7},
        {"return:5", 0},
        {"return:0", 0},
        {"return:-15", -15},
        {"return:-1000", -1000},
        {"return:2147483647", 0},
        {"return:-2147483648", -2147483647 - 1},
        {"throw", maritu::kJniException},
        {"return:-3", -3},
        {"return:x", maritu::kJniException}, // the stub's parse fails: an exception too
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.SendScenario_1(c.first, "b", "c", "d"), c.expected) << c.first;
        // After each case, no exception may remain pending on this thread.
        EXPECT_FALSE(ExceptionPending()) << c.first;
    }
}

TEST_F(VmScenario, TextsArriveInOrderFromCodePage1252)
{
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kSuccess);
    // The literal is split after \xDF so that "e" is not read as one more hex digit of that
    // escape; each byte becomes one UTF-16 unit, as the expected list shows.
    ASSERT_EQ(client.SendScenario_1("Gr\xFC\xDF"
                                    "e",
                  "\x80 12,50", "PIN \xE4\xF6\xFC 0815", "\xC3\xA4\x9F\xFF"),
        0);
    const std::vector<std::u16string> expected = {
        u"Gr\u00fc\u00dfe", u"\u20ac 12,50", u"PIN \u00e4\u00f6\u00fc 0815",
        u"\u00c3\u00a4\u0178\u00ff", // UTF-8 bytes are not read as UTF-8
    };
    EXPECT_EQ(Received(), expected);

    // Empty texts keep their places, so the array still holds four entries.
    ASSERT_EQ(client.SendScenario_1("", "x", "", "y"), 0);
    EXPECT_EQ(Received(), (std::vector<std::u16string> {u"", u"x", u"", u"y"}));
}

TEST_F(VmScenario, MissingClass)
{
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("empty").c_str()), maritu::kSuccess);
    // Repeated three times to show that a failed lookup leaves the thread fit for the next call.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.SendScenario_1("a", "b", "c", "d"), maritu::kClassNotFound);
        EXPECT_FALSE(ExceptionPending());
    }
}

TEST_F(VmScenario, MissingMethod)
{
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("no_method").c_str()), maritu::kSuccess);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.SendScenario_1("a", "b", "c", "d"), maritu::kMethodNotFound);
        EXPECT_FALSE(ExceptionPending());
    }
}

TEST_F(VmScenario, BadRuntimePathThenAGoodOne)
{
    // A missing file and a folder given in place of a library both fail to load, and neither stops
    // a later start with the right path.
    EXPECT_EQ(client.CreateVM("/nonexistent/libjvm.so", JavaDir("send").c_str()), maritu::kVmLoadFailed);
    EXPECT_EQ(client.CreateVM(MARITU_JAVA_DIR, JavaDir("send").c_str()), maritu::kVmLoadFailed);
    EXPECT_EQ(client.SendScenario_1("return:-4", "", "", ""), maritu::kVmNotLoaded);
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kSuccess);
    EXPECT_EQ(client.SendScenario_1("return:-4", "", "", ""), -4);
}

TEST_F(VmScenario, FailedCreationIsNotRetried)
{
    // The VM refuses to start (an invalid heap size through the
    // environment). The runtime cannot start a proper VM after that: a
    // retry would come up without the class path.
    const std::string saved = std::getenv("JAVA_TOOL_OPTIONS") ? std::getenv("JAVA_TOOL_OPTIONS") : "";
    // The VM reads JAVA_TOOL_OPTIONS at start, so appending an invalid -Xmx makes creation fail;
    // the old value is put back right after.
    setenv("JAVA_TOOL_OPTIONS", (saved + " -Xmxbad").c_str(), 1);
    EXPECT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kVmLoadFailed);
    setenv("JAVA_TOOL_OPTIONS", saved.c_str(), 1);

    // Even with the environment restored, the second attempt reports kVmLoadFailed, and calls
    // still see no VM.
    const int retry = client.CreateVM(kJvmPath, JavaDir("send").c_str());
    EXPECT_EQ(retry, maritu::kVmLoadFailed);
    EXPECT_EQ(client.SendScenario_1("return:-4", "", "", ""), maritu::kVmNotLoaded);
}

TEST_F(VmScenario, CallsFromOtherThreads)
{
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kSuccess);
    JavaVM* vm = RunningVm();
    ASSERT_NE(vm, nullptr);

    // A thread the VM does not know is attached for the call only.
    int result = 0;
    jint stateAfter = JNI_OK;
    // On a thread the VM does not know, the call attaches only for its own length, so GetEnv
    // afterwards reports JNI_EDETACHED.
    std::thread([&] {
        result = client.SendScenario_1("return:-3", "t", "", "");
        void* env = nullptr;
        stateAfter = vm->GetEnv(&env, JNI_VERSION_1_2);
    }).join();
    EXPECT_EQ(result, -3);
    EXPECT_EQ(stateAfter, JNI_EDETACHED);

    // A thread that the host attached stays attached.
    std::thread([&] {
        void* env = nullptr;
        // Here the thread was attached beforehand, and the call must leave it attached; the thread
        // detaches itself at the end.
        ASSERT_EQ(vm->AttachCurrentThread(&env, nullptr), JNI_OK);
        result = client.SendScenario_1("return:-5", "", "", "");
        stateAfter = vm->GetEnv(&env, JNI_VERSION_1_2);
        vm->DetachCurrentThread();
    }).join();
    EXPECT_EQ(result, -5);
    EXPECT_EQ(stateAfter, JNI_OK);

    // Several threads at once.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        // t is captured by value, so each thread counts into its own slot and no two threads write
        // the same element.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                failures[t] += client.SendScenario_1("return:-6", "", "", "") != -6;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // One call from the main thread after the others shows its attachment is intact.
    EXPECT_EQ(client.SendScenario_1("return:-8", "", "", ""), -8);
}

TEST_F(VmScenario, ManyCallsKeepNoLocalReferences)
{
    // Every call's references are freed; the JNI checks warn (and fail the
    // test) once the calling thread holds more than its 32 planned ones.
    ASSERT_EQ(client.CreateVM(kJvmPath, JavaDir("send").c_str()), maritu::kSuccess);
    // 200 calls alternating a throw with a return of -9, so both the exception path and the normal
    // path must free their references every time.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(
            client.SendScenario_1(i % 2 ? "return:-9" : "throw", "b", "c", "d"), i % 2 ? -9 : maritu::kJniException);
    }
    // One more JNI call in this thread's own frame, where leaked references
    // would have piled up.
    EXPECT_EQ(ClassPathOfVm().substr(0, 1), "/");
}

} // namespace
