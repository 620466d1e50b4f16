// The zip library's small platform layer: file attributes and times,
// folders, temporary names, deleting and renaming, code pages of names, and
// the parts of a path. Paths are UTF-16 here and UTF-8 on disk; "/" is the
// separator, and "\" is accepted as one wherever a path is taken apart.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class CZipAutoBuffer;

namespace zippath {
inline bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}
// "C:" (any ASCII letter and a colon) at the start. A colon anywhere else is
// part of a name ("Besprechung 10:30.txt").
inline bool StartsWithDriveLetter(std::u16string_view path)
{
    return path.size() >= 2 && path[1] == u':'
        && ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
}
void RemoveTrailingSeparators(std::u16string& path);
void RemoveLeadingSeparators(std::u16string& path);
// Replaces trailing separators by one "/" (an empty path gives "/").
void AppendSeparator(std::u16string& path);
bool EndsWithSeparator(std::u16string_view path);
// Every "\" becomes "/".
void NormaliseSeparators(std::u16string& path);
std::string ToNative(std::u16string_view path);
std::u16string FromNative(std::string_view path);
} // namespace zippath

// The parts of one path: prefix ("/" for an absolute path, "//" or "\\" for
// a network path, "\\?\" or "\\?\unc\"), drive ("C:"), folder (without
// leading and trailing separators), title and extension (without its dot).
class CZipPathComponent {
public:
    CZipPathComponent() = default;
    explicit CZipPathComponent(std::u16string_view path) { SetPath(path); }
    virtual ~CZipPathComponent() = default;

    void SetPath(std::u16string_view path);

    std::u16string FileName() const;
    std::u16string FolderPath() const;
    std::u16string FullPath() const;
    std::u16string PathWithoutDrive() const;
    const std::u16string& Extension() const { return m_extension; }
    void ReplaceExtension(std::u16string_view extension);
    const std::u16string& Drive() const { return m_drive; }
    const std::u16string& Prefix() const { return m_prefix; }
    const std::u16string& Folder() const { return m_folder; }
    const std::u16string& Title() const { return m_title; }

private:
    std::u16string m_fileName; // as given, until the extension is replaced
    bool m_extensionReplaced = false;
    std::u16string m_folder;
    std::u16string m_title;
    std::u16string m_extension;
    std::u16string m_drive;
    std::u16string m_prefix;
};

// Attributes use the attribute word of the zip format's host system 0:
// 0x01 read-only, 0x02 hidden, 0x10 directory, 0x20 archive (plain file).
class CZipOs {
public:
    enum : std::uint32_t { kCpAnsi = 0, kCpOem = 1, kCpUtf8 = 65001 };

    static bool ReadAttributes(std::u16string_view path, std::uint32_t& attributes);
    static bool WriteAttributes(std::u16string_view path, std::uint32_t attributes);
    static std::uint32_t DefaultAttributes() { return 0x20; }
    static bool HasDirectoryBit(std::uint32_t attributes) { return attributes & 0x10; }
    static bool ReadModTime(std::u16string_view path, std::time_t& time);
    static bool WriteModTime(std::u16string_view path, std::time_t time);
    // 0 missing, -1 directory, 1 file.
    static int PathExists(std::u16string_view path);
    static bool IsFolder(std::u16string_view path);
    static bool MakeFolder(std::u16string_view path);
    static bool MakeFolderTree(std::u16string_view path);
    static bool SetCurrentFolder(std::u16string_view path);
    static std::u16string GetCurrentFolder();
    static bool IsRemovableDrive(std::u16string_view path);
    static std::uint64_t DriveFreeBytes(std::u16string_view path);
    static bool QueryFileSize(std::u16string_view path, std::uint64_t& size);
    static bool DeletePath(std::u16string_view path, bool raise);
    static bool MovePath(std::u16string_view oldPath, std::u16string_view newPath, bool raise);
    static bool CutFile(int descriptor, std::uint64_t size);
    // Asks the system for the whole pages inside [data, data + size) at
    // once, before a buffer that is about to be written whole is filled: one
    // call instead of a fault for every page. Only a hint: nothing happens
    // where the system cannot do it.
    static void PrefaultForWrite(void* data, std::uint64_t size);
    static bool CommitFile(int descriptor);
    static int OpenDescriptor(std::u16string_view path, int openFlags);
    // A new, empty, uniquely named file "ZAR…" in the preferred folder, the
    // system's temporary folder or the current folder, whichever has room
    // for `neededBytes`; empty when none has.
    static std::u16string MakeTempFileName(std::u16string_view preferredFolder, std::uint64_t neededBytes);
    static int HostSystem() { return 0; }
    static bool CaseSensitiveNames() { return true; }

    // Code pages: 0 (this system's own text: UTF-8 where the bytes are valid
    // UTF-8, else 1252; written as 1252), 1 (the OEM page, 437), 65001
    // (UTF-8) and any page by its Windows number (ptext::DecodeCodePage:
    // 1250, 852, 932, ...); a page this system does not know is read and
    // written as 1252.
    // EncodeText returns the byte count (or -1 when the text is not empty and
    // nothing could be encoded); *lossless tells whether every character fit.
    static int EncodeText(
        std::u16string_view text, CZipAutoBuffer& buffer, std::uint32_t codePage, bool* lossless = nullptr);
    static int DecodeText(std::string_view bytes, std::u16string& text, std::uint32_t codePage);
};
