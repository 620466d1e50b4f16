// The one way this system saves a file: the bytes go to a new file beside the
// target, are flushed to the disk, and the new file is renamed over the
// target, after which the folder itself is flushed. A failure at any step, or
// the process dying at any moment, leaves the old file whole; the new file
// appears complete or not at all. The temporary file is removed on every
// failure and when an AtomicFile is destroyed without Commit.
//
// A target that is a symbolic link is saved through it: the file the link
// points at is replaced and the link stays (unless the caller asks for the
// link itself to be replaced). Only a regular file (or a link that is
// replaced) is ever replaced: a target that is a folder, a device, a pipe
// or a socket is refused with a clear error and left as it is. The new file
// takes the mode of the file it replaces, or 0666 less the umask for a new
// file.
//
// Plain POSIX, no Qt: the zip library, the KvDF writer and the program use it
// alike. Paths are UTF-8 byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pio {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // What a target that is a symbolic link means: the file it points at
    // (saving a document through a link), or a name whose link the new file
    // replaces (extracting into a folder, where a file never goes where a
    // link points).
    enum class Links { SaveThrough, Replace };

    // Creates the temporary file beside target. False, with the reason in
    // error, when it cannot be made (a missing folder, no permission).
    bool Open(const std::string& target, std::string& error, Links links = Links::SaveThrough);
    // Appends bytes. False once any write has failed; the failure sticks
    // until Commit reports it.
    bool Write(const void* data, size_t size);
    bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes, renames over the target and flushes the folder. False, with
    // the reason in error and the old file whole, when anything failed
    // (including an earlier Write).
    bool Commit(std::string& error);
    // Removes the temporary file; the target is untouched.
    void Discard();

    // The system's error number (errno) of the last failure, 0 when there
    // was none, for callers that report failures by number.
    int ErrorCode() const { return m_errorCode; }

    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file while it is open (to set its mode), else -1.
    int Descriptor() const { return m_fd; }
    const std::string& Target() const { return m_target; }
    const std::string& TemporaryPath() const { return m_temp; }

private:
    int m_fd = -1;
    int m_writeErrno = 0;
    int m_errorCode = 0;
    Links m_links = Links::SaveThrough;
    std::string m_target;
    std::string m_temp;
};

// The whole file in one call.
bool WriteFileAtomically(const std::string& target, std::span<const uint8_t> bytes, std::string& error);

// Clearing up after processes that died: only what this system makes, by
// its own name patterns, owned by the user who runs it, never through a link.

// Removes the writer's temporaries of target that a killed save left: regular
// files beside it named target + "." + six letters or digits (the writer's
// pattern; six lower-case letters, which look like a name someone gave such
// as "backup", are left alone), owned by this user and last changed at least minAgeSeconds ago
// (a younger one may belong to a save that is still running). A target that
// is a link is looked at where it points, as the writer saves it. Returns how
// many were removed.
int RemoveStaleTemporaries(const std::string& target, int minAgeSeconds = 60);

// The start of the name of a private folder of this process:
// prefix + "-" + the process id + "-" (a template's random part follows).
std::string PrivateFolderPrefix(const std::string& prefix);

// Removes, with everything in them, the folders in parent named
// prefix + "-" + a process id + "-" + anything that are owned by this user
// and whose process no longer runs. Links inside are removed, never
// followed. Returns how many folders were removed.
int RemoveStalePrivateFolders(const std::string& parent, const std::string& prefix);

} // namespace pio
