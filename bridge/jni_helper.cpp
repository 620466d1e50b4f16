#include "bridge/jni_helper.h"

#include "bridge/jace_exception.h"

#include <charconv>

namespace {

// Frees the option array however the start ends.
class JavaOptionsGuard {
public:
    JavaOptionsGuard(const JvmStartOptions& list, JavaVMOption* options)
        : m_list(list)
        , m_options(options)
    {
    }
    ~JavaOptionsGuard() { m_list.destroyJavaOptions(m_options); }
    JavaOptionsGuard(const JavaOptionsGuard&) = delete;
    JavaOptionsGuard& operator=(const JavaOptionsGuard&) = delete;

private:
    const JvmStartOptions& m_list;
    JavaVMOption* m_options;
};

} // namespace

void JvmHost::startJvm(const JvmLibrary& loader, const JvmStartOptions& options, bool ignoreUnrecognized)
{
    if (m_creationFailed) {
        throw jace::JNIException("A virtual machine cannot be created again after a failed creation");
    }
    m_loader = loader.clone();
    m_loader->load();

    JavaVMOption* javaOptions = options.createJavaOptions();
    JavaOptionsGuard guard(options, javaOptions);

    JavaVMInitArgs initArgs {};
    initArgs.version = m_loader->jniVersion();
    initArgs.nOptions = static_cast<jint>(options.size());
    initArgs.options = javaOptions;
    initArgs.ignoreUnrecognized = ignoreUnrecognized ? JNI_TRUE : JNI_FALSE;

    JavaVM* vm = nullptr;
    void* env = nullptr;
    const jint result = m_loader->createJavaVM(&vm, &env, &initArgs);
    if (result != JNI_OK) {
        // An existing VM refuses a second one without harm; any other
        // failure happened inside the runtime's start.
        if (result != JNI_EEXIST) {
            m_creationFailed = true;
        }
        throw jace::JNIException(
            "Unable to create the virtual machine. The error was " + JNIHelper::numberToText(result));
    }
}

JavaVM* JvmHost::getJavaVM()
{
    if (m_foundVm) {
        return m_foundVm;
    }
    if (!m_loader) {
        throw jace::JNIException("JNIHelper::getJavaVM\nNo JVM library has been loaded.");
    }
    // Only a single found VM goes into the cache, so a failed look-up
    // never leaves a VM behind for the next one.
    JavaVM* vm = nullptr;
    jsize count = 0;
    const jint result = m_loader->getCreatedJavaVMs(&vm, 1, &count);
    if (result != JNI_OK) {
        throw jace::JNIException("JNIHelper::getJavaVM\nUnable to find the JVM. The specific JNI error code is "
            + JNIHelper::numberToText(result));
    }
    if (count != 1 || !vm) {
        throw jace::JNIException(
            "JNIHelper::getJavaVM\nLooking for exactly 1 JVM, but " + JNIHelper::numberToText(count) + " were found.");
    }
    m_foundVm = vm;
    return m_foundVm;
}

JNIEnv* JvmHost::attach()
{
    if (m_shutDown) {
        throw jace::JNIException("The VM has already been shutdown.");
    }
    JavaVM* vm = getJavaVM();
    void* env = nullptr;
    const jint result = vm->AttachCurrentThread(&env, nullptr);
    if (result != JNI_OK) {
        throw jace::JNIException(
            "JNIHelper::attach\nUnable to attach the current thread. The specific JNI error code is "
            + JNIHelper::numberToText(result));
    }
    return static_cast<JNIEnv*>(env);
}

void JvmHost::shutDown()
{
    m_shutDown = true;
    m_loader.reset();
}

namespace {

// The process-wide host is never destroyed (a call during another static
// destructor still finds it); ExitCleanup shuts it down at exit or unload.
JvmHost& sharedHost()
{
    static JvmHost* host = new JvmHost;
    return *host;
}

struct ExitCleanup {
    ~ExitCleanup() { sharedHost().shutDown(); }
};
const ExitCleanup exitCleanup;

} // namespace

namespace JNIHelper {

JvmHost& processHost()
{
    return sharedHost();
}

void startJvm(const JvmLibrary& loader, const JvmStartOptions& options, bool ignoreUnrecognized)
{
    processHost().startJvm(loader, options, ignoreUnrecognized);
}

JavaVM* getJavaVM()
{
    return processHost().getJavaVM();
}

JNIEnv* attach()
{
    return processHost().attach();
}

std::string numberToText(jint number)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return std::string(buffer, end);
}

} // namespace JNIHelper
