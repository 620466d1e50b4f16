/*
 * Implements the loader that opens the runtime library with dlopen and resolves its two invocation
 * entries. load must succeed before createJavaVM or getCreatedJavaVMs, which throw
 * jace::JNIException while their entry is unset. unload closes the handle and clears both entries,
 * and clone copies only the path and the version.
 */
#include "bridge/jvm_library.h"

#include "bridge/jace_exception.h"

#include <dlfcn.h>

JvmLibraryWin32::JvmLibraryWin32(std::string path, jint jniVersion)
    : m_jniVersion(jniVersion)
    , m_path(std::move(path))
{
}

void JvmLibraryWin32::load()
{
    // A second load reuses the open handle and only resolves the entries again.
    if (!m_handle) {
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            throw jace::JNIException("Can't load JVM from " + m_path);
        }
    }
    // Both entries or neither: nothing is called through a library that
    // lacks one. The library itself stays loaded.
    auto getCreated = reinterpret_cast<GetCreatedJavaVMsFn>(dlsym(m_handle, "JNI_GetCreatedJavaVMs"));
    if (!getCreated) {
        throw jace::JNIException("Can't find JNI_GetCreatedJavaVMs in " + m_path);
    }
    auto create = reinterpret_cast<CreateJavaVMFn>(dlsym(m_handle, "JNI_CreateJavaVM"));
    if (!create) {
        throw jace::JNIException("Can't find JNI_CreateJavaVM in " + m_path);
    }
    // The entries are stored only after both have resolved, so a half-resolved library leaves both
    // calls throwing.
    m_getCreatedJavaVMs = getCreated;
    m_createJavaVM = create;
}

void JvmLibraryWin32::unload()
{
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    m_getCreatedJavaVMs = nullptr;
    m_createJavaVM = nullptr;
}

std::unique_ptr<JvmLibrary> JvmLibraryWin32::clone() const
{
    // The new loader starts with no handle and no entries, whatever this one has loaded.
    return std::make_unique<JvmLibraryWin32>(m_path, m_jniVersion);
}

jint JvmLibraryWin32::createJavaVM(JavaVM** vm, void** env, void* initArgs)
{
    if (!m_createJavaVM) {
        throw jace::JNIException("The JVM library " + m_path + " is not loaded");
    }
    return m_createJavaVM(vm, env, initArgs);
}

jint JvmLibraryWin32::getCreatedJavaVMs(JavaVM** vmBuffer, jsize bufferLength, jsize* count)
{
    if (!m_getCreatedJavaVMs) {
        throw jace::JNIException("The JVM library " + m_path + " is not loaded");
    }
    return m_getCreatedJavaVMs(vmBuffer, bufferLength, count);
}
