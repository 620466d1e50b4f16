// Loaders of the Java runtime library: the one place that knows how the two
// invocation entry points are found.
#pragma once

#include <jni.h>

#include <memory>
#include <string>

// A loader of the Java runtime: loads it, resolves JNI_CreateJavaVM and
// JNI_GetCreatedJavaVMs and calls them.
class JvmLibrary {
public:
    virtual void load() = 0;
    virtual void unload() = 0;
    virtual jint jniVersion() const = 0;
    // A new loader of the same runtime with nothing loaded.
    virtual std::unique_ptr<JvmLibrary> clone() const = 0;
    virtual jint createJavaVM(JavaVM** vm, void** env, void* initArgs) = 0;
    virtual jint getCreatedJavaVMs(JavaVM** vmBuffer, jsize bufferLength, jsize* count) = 0;
    virtual ~JvmLibrary() = default;

protected:
    JvmLibrary() = default;
    JvmLibrary(const JvmLibrary&) = default;
    JvmLibrary& operator=(const JvmLibrary&) = default;
};

// Loads the runtime library (libjvm.so) from an explicit file path with
// dlopen. Deleting the loader never unloads the runtime: once a VM lived in
// the process its code must stay mapped.
class JvmLibraryWin32 final : public JvmLibrary {
public:
    JvmLibraryWin32(std::string path, jint jniVersion);
    ~JvmLibraryWin32() override = default;

    // Throws jace::JNIException when the library cannot be loaded or lacks
    // one of the entries; in the latter case the library stays loaded.
    void load() override;
    void unload() override;
    jint jniVersion() const override { return m_jniVersion; }
    std::unique_ptr<JvmLibrary> clone() const override;
    jint createJavaVM(JavaVM** vm, void** env, void* initArgs) override;
    jint getCreatedJavaVMs(JavaVM** vmBuffer, jsize bufferLength, jsize* count) override;

    const std::string& path() const { return m_path; }

private:
    using GetCreatedJavaVMsFn = jint (*)(JavaVM**, jsize, jsize*);
    using CreateJavaVMFn = jint (*)(JavaVM**, void**, void*);

    jint m_jniVersion;
    GetCreatedJavaVMsFn m_getCreatedJavaVMs = nullptr;
    CreateJavaVMFn m_createJavaVM = nullptr;
    std::string m_path;
    void* m_handle = nullptr;
};
