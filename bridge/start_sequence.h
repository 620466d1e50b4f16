// The start of the transport client's VM: its class path, its options and
// the steps from loading the runtime to the attached calling thread.
#pragma once

#include "bridge/jni_helper.h"

#include <array>
#include <string>
#include <string_view>

namespace maritu {

inline constexpr jint kJniVersion = JNI_VERSION_1_2;

// The client's Java libraries, in class-path order.
inline constexpr std::array<const char*, 9> kClientLibraries = {
    "oscinativeclient.jar",
    "oscicommon.jar",
    "clientoscar.jar",
    "oscivisu.jar",
    "clientkernel.jar",
    "log4j.jar",
    "iaik.jar",
    "ocf.jar",
    "apachetools.jar",
};

// javaLibDir itself, then each client library inside it, joined by ":".
// The folder is used as given: no separator is added or removed at its end.
std::string BuildClassPath(std::string_view javaLibDir);

// The two start options: the class path as the property "java.class.path",
// then -verbose with "jni" and "class".
JvmStartOptions ClientStartOptions(std::string_view javaLibDir);

// Starts the VM on `host` with the client's options, attaches the calling
// thread and makes sure exactly one VM exists; returns that VM. Throws
// jace::JNIException (or std::bad_alloc) on failure.
JavaVM* StartClientVm(JvmHost& host, const JvmLibrary& loader, std::string_view javaLibDir);

} // namespace maritu
