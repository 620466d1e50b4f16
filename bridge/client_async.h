// Maritu: starts a Java VM with the transport client on its class path and
// hands one scenario call to the Java class "Send".
//
// Texts are NUL-terminated 8-bit strings. The four texts of SendScenario_1
// and every message text are in code page 1252; the two paths of CreateVM
// are file-system names and are used as given.
#pragma once

#include <cstddef>

#if defined(MARITU_BUILDING_LIBRARY)
#define MARITU_EXPORT __attribute__((visibility("default")))
#else
#define MARITU_EXPORT
#endif

namespace maritu {

// The library's own result codes; the Java method's negative results (-1
// to -15 have texts) are passed on unchanged.
enum ResultCode : int {
    kSuccess = 0,
    kJniException = -93,
    kMethodNotFound = -94,
    kClassNotFound = -95,
    kVmNotLoaded = -96,
    kVmAlreadyLoaded = -97,
    kVmLoadFailed = -98,
    kUnknownError = -99,
};

// The size every GetLastError buffer must have: each text fits it with its
// terminator.
inline constexpr std::size_t kLastErrorBufferSize = 60;

} // namespace maritu

// All instances share the state of the process: there is one VM at most.
class MARITU_EXPORT CClientAsync {
public:
    CClientAsync();
    CClientAsync(const CClientAsync&) = default;
    ~CClientAsync();
    CClientAsync& operator=(const CClientAsync& other);

    // Loads the runtime library jvmPath (libjvm.so), starts the VM with the
    // client's libraries in javaLibDir on its class path and keeps it for
    // the process. Returns 0, kVmAlreadyLoaded once a VM runs, or
    // kVmLoadFailed. After a failure a new attempt may follow; once the VM
    // itself refused to start, every later attempt fails too.
    int CreateVM(const char* jvmPath, const char* javaLibDir);

    // Writes the text of `code` into buffer, which must hold
    // kLastErrorBufferSize bytes, and returns buffer.
    char* GetLastError(int code, char* buffer);
    // The same for a buffer of bufferSize bytes: the text is cut to fit and
    // always terminated (nothing is written when bufferSize is 0).
    char* GetLastError(int code, char* buffer, std::size_t bufferSize);

    // Calls the static Java method Send.scenario_1(String[]) with the four
    // texts in this order. Returns 0 when the method returned zero or a
    // positive value, its negative result unchanged, or one of the library's
    // codes (kJniException also when the method threw). May be called from
    // any thread; a thread not yet known to the VM is attached for the call.
    int SendScenario_1(const char* text1, const char* text2, const char* text3, const char* text4);
};
