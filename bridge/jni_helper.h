// Start of the Java VM through the JNI invocation interface, and the
// process-wide state that goes with it.
#pragma once

#include "bridge/jvm_library.h"
#include "bridge/jvm_settings.h"

#include <jni.h>

#include <memory>
#include <string>

// The state of one VM host: the loader installed by the last start, the VM
// once found, and the shut-down flag. The library keeps one for the process
// (JNIHelper below); tests make their own with fake loaders.
class JvmHost {
public:
    JvmHost() = default;
    JvmHost(const JvmHost&) = delete;
    JvmHost& operator=(const JvmHost&) = delete;

    // Installs a clone of `loader`, loads it and creates the VM with the
    // given options. Throws jace::JNIException on failure.
    //
    // A failed JNI_CreateJavaVM leaves the runtime unable to start a proper
    // VM in this process (a second attempt may come up without the class
    // path, or abort the process), so after one, every later start is
    // refused without calling the runtime again.
    void startJvm(const JvmLibrary& loader, const JvmStartOptions& options, bool ignoreUnrecognized);

    // The one VM of the process; throws unless exactly one exists.
    JavaVM* getJavaVM();

    // Attaches the calling thread (a no-op for an attached one) and returns
    // its environment.
    JNIEnv* attach();

    // The exit-time clean-up: deletes the loader; afterwards attach refuses.
    void shutDown();

    JvmLibrary* loader() const { return m_loader.get(); }

private:
    std::unique_ptr<JvmLibrary> m_loader;
    JavaVM* m_foundVm = nullptr;
    bool m_creationFailed = false;
    bool m_shutDown = false;
};

namespace JNIHelper {

// The process-wide host; it is shut down when the library is unloaded or
// the process exits.
JvmHost& processHost();

void startJvm(const JvmLibrary& loader, const JvmStartOptions& options, bool ignoreUnrecognized);
JavaVM* getJavaVM();
JNIEnv* attach();
std::string numberToText(jint number);

} // namespace JNIHelper
