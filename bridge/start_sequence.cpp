/*
 * Assembles the client VM's start: a class path from the library folder and kClientLibraries, the
 * two options built from it, then starting the VM on the host and attaching the calling thread.
 */
#include "bridge/start_sequence.h"

namespace maritu {

std::string BuildClassPath(std::string_view javaLibDir)
{
    std::string classPath(javaLibDir);
    // With "/opt/j" the path begins "/opt/j:/opt/j/" and the first library name, and each library
    // adds one ":"-prefixed entry.
    for (const char* library : kClientLibraries) {
        classPath += ':';
        classPath += javaLibDir;
        classPath += '/';
        classPath += library;
    }
    return classPath;
}

JvmStartOptions ClientStartOptions(std::string_view javaLibDir)
{
    JvmStartOptions options;
    options.add(JvmPropertySetting("java.class.path", BuildClassPath(javaLibDir)));
    options.add(JvmVerboseSetting(JvmVerboseSetting::kJni, JvmVerboseSetting::kClass));
    return options;
}

JavaVM* StartClientVm(JvmHost& host, const JvmLibrary& loader, std::string_view javaLibDir)
{
    host.startJvm(loader, ClientStartOptions(javaLibDir), true);
    host.attach();
    return host.getJavaVM();
}

} // namespace maritu
