/*
 * Builds, checks, reads and writes a cache file of compiled engine library code, keyed by the
 * running engine's version and GNU build id. EngineBuildId finds that id once by walking the note
 * segments of the loaded object that holds JS_GetImplementationVersion. EncodeCache lays out the
 * magic, the id length and id, a 64-bit code length, a CRC-32 and the code. DecodeCache checks
 * those fields in the same order and keeps only the code. ReadCache and WriteCache add the file
 * rules: the folder must pass IsPrivateFolder, reads refuse links and non-regular or foreign
 * files, and writes go through the atomic writer at mode 0600.
 */
#include "filler/script/self_hosted_cache.h"

#include "filler/script/loaded_library.h"
#include "platform/io/atomic_file.h"
#include "platform/io/byte_reader.h"

#include <jsapi.h>
#include <zlib.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jscache {

namespace {

// Eight bytes with no terminator, so sizeof kMagic is 8 in every header size below.
constexpr char kMagic[8] = {'T', 'E', 'S', 'S', 'J', 'S', 'C', '1'};
// The largest build id accepted in a file.
constexpr uint32_t kMaxBuildIdBytes = 1024;

// zlib's crc32 takes a uInt length, so the bytes go in pieces of at most 1 GiB; 3 GiB takes three
// calls, and an empty span gives the seed value.
uint32_t Crc32(std::span<const uint8_t> bytes)
{
    uLong crc = crc32(0, nullptr, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t piece = std::min<size_t>(bytes.size() - done, size_t(1) << 30);
        crc = crc32(crc, bytes.data() + done, uInt(piece));
        done += piece;
    }
    return uint32_t(crc);
}

// Finds the GNU build id note of the loaded object that holds `address`.
struct NoteSearch {
    // Any address inside the object whose build id is wanted.
    uintptr_t address = 0;
    // Lowercase hex of the build id bytes; stays empty when no GNU build id note is found.
    std::string hex;
};

// dl_iterate_phdr stops at the first nonzero return. Objects not holding the address return 0 to
// go on, and the holding object returns 1 whether or not it has a note.
int VisitObject(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<NoteSearch*>(data);
    if (!loaded_library::Holds(*info, search->address)) {
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) {
            continue;
        }
        const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
        size_t left = segment.p_memsz;
        while (left >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            // Name and descriptor are padded to multiples of 4: n_namesz 4 stays 4, while a
            // descriptor of 5 bytes takes 8.
            const size_t nameSize = (size_t(note.n_namesz) + 3) & ~size_t(3);
            const size_t descSize = (size_t(note.n_descsz) + 3) & ~size_t(3);
            // A note running past its segment ends that segment's scan. The loop condition keeps
            // left at least sizeof note, so the subtraction cannot wrap.
            if (nameSize + descSize > left - sizeof note) {
                break;
            }
            const uint8_t* name = at + sizeof note;
            const uint8_t* desc = name + nameSize;
            // n_namesz 4 counts the NUL after "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static constexpr char kDigits[] = "0123456789abcdef";
                for (uint32_t k = 0; k < note.n_descsz; ++k) {
                    // Two digits per byte, high nibble first: 0x3f gives "3f".
                    search->hex += kDigits[desc[k] >> 4];
                    search->hex += kDigits[desc[k] & 15];
                }
                return 1;
            }
            at += sizeof note + nameSize + descSize;
            left -= sizeof note + nameSize + descSize;
        }
    }
    return 1;
}

std::string FindEngineBuildId()
{
    NoteSearch search;
    search.address = reinterpret_cast<uintptr_t>(&JS_GetImplementationVersion);
    dl_iterate_phdr(VisitObject, &search);
    if (search.hex.empty()) {
        return {};
    }
    // With no note the id stays empty, so no cache is read or written.
    return std::string(JS_GetImplementationVersion()) + '/' + search.hex;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The whole file, when it is a regular file of this user that no one else
// may write, of at most kMaxCacheBytes, in a private folder.
bool ReadSmallFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::string why;
    if (!IsPrivateFolder(FolderOf(path), why)) {
        return false;
    }
    // Never through a link; non-blocking, so that a pipe put in its place
    // cannot stall the start.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat info { };
    // The checks use fstat on the open descriptor, so the file examined is the one read. The size
    // cap bounds the buffer before it is resized.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size >= 0 && uint64_t(info.st_size) <= kMaxCacheBytes;
    if (ok) {
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        // Reads until the size from fstat. EINTR retries, while an error or a 0 return (the file
        // shrank) fails the whole read.
        while (ok && done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            ok = got > 0;
            done += ok ? size_t(got) : 0;
        }
    }
    close(fd);
    return ok;
}

} // namespace

bool IsPrivateFolder(const std::string& folder, std::string& why)
{
    struct stat info { };
    // lstat does not follow a link, so a link in the folder's place fails the S_ISDIR check.
    if (lstat(folder.c_str(), &info) != 0) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = folder + " is not a folder";
        return false;
    }
    if (info.st_uid != geteuid()) {
        why = folder + " belongs to another user";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "others may write in " + folder;
        return false;
    }
    return true;
}

bool MakePrivateFolder(const std::string& folder, std::string& why)
{
    if (folder.empty()) {
        why = "no folder";
        return false;
    }
    // The parents as any folder is made; the folder itself for the user alone.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
            why = "cannot make " + parent + ": " + std::strerror(errno);
            return false;
        }
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    // An existing folder of another user or with wider modes passes mkdir through EEXIST and is
    // refused only here.
    return IsPrivateFolder(folder, why);
}

const std::string& EngineBuildId()
{
    // A function-local static, so the program headers are walked once and the result is reused.
    static const std::string id = FindEngineBuildId();
    return id;
}

std::vector<uint8_t> EncodeCache(std::string_view buildId, std::span<const uint8_t> code)
{
    // With id "engine-A" and 10 bytes of code: 8 + 4 + 8 + 8 + 4 + 10 = 42 bytes.
    std::vector<uint8_t> file(sizeof kMagic + 4 + buildId.size() + 8 + 4 + code.size());
    uint8_t* at = file.data();
    std::memcpy(at, kMagic, sizeof kMagic);
    at += sizeof kMagic;
    pio::StoreU32LE(at, uint32_t(buildId.size()));
    at += 4;
    std::memcpy(at, buildId.data(), buildId.size());
    at += buildId.size();
    // The 64-bit length is stored as two little-endian halves, low half first.
    pio::StoreU32LE(at, uint32_t(uint64_t(code.size())));
    pio::StoreU32LE(at + 4, uint32_t(uint64_t(code.size()) >> 32));
    at += 8;
    pio::StoreU32LE(at, Crc32(code));
    at += 4;
    if (!code.empty()) {
        std::memcpy(at, code.data(), code.size());
    }
    return file;
}

std::vector<uint8_t> ReadCache(const std::string& path, std::string_view buildId)
{
    std::vector<uint8_t> file;
    if (buildId.empty() || path.empty() || !ReadSmallFile(path, file)) {
        return {};
    }
    return DecodeCache(std::move(file), buildId);
}

std::vector<uint8_t> DecodeCache(std::vector<uint8_t> file, std::string_view buildId)
{
    if (buildId.empty()) {
        return {};
    }
    pio::ByteReader reader(file);
    const std::span<const uint8_t> magic = reader.Bytes(sizeof kMagic);
    const uint32_t idSize = reader.U32LE();
    // The id length is matched against the expected id before any id bytes are taken, so a wrong
    // length is refused early.
    if (!reader.Ok() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0 || idSize > kMaxBuildIdBytes
        || idSize != buildId.size()) {
        return {};
    }
    const std::span<const uint8_t> id = reader.Bytes(idSize);
    const uint64_t codeSize = reader.U64LE();
    const uint32_t crc = reader.U32LE();
    if (!reader.Ok() || std::memcmp(id.data(), buildId.data(), idSize) != 0 || codeSize == 0
        || codeSize != reader.Remaining()) {
        return {};
    }
    const std::span<const uint8_t> code = reader.Bytes(size_t(codeSize));
    if (Crc32(code) != crc) {
        return {};
    }
    // The code moves to the front, and the buffer keeps only it.
    std::memmove(file.data(), code.data(), code.size());
    file.resize(code.size());
    return file;
}

bool MayKeepCode(std::span<const uint8_t> code, std::string_view buildId, std::string_view stamp)
{
    // The file's own header: the magic, the build id's length and the id,
    // the code's length and its CRC.
    const size_t header = sizeof kMagic + 4 + buildId.size() + 8 + 4;
    // The min stops the subtraction from wrapping if the header exceeds the cap. With a 40-byte id
    // the header is 64, so the code may be up to 32 MiB minus 64.
    if (code.empty() || buildId.empty() || stamp.empty()
        || code.size() > kMaxCacheBytes - std::min(header, kMaxCacheBytes) || code.size() < 4 + stamp.size()) {
        return false;
    }
    pio::ByteReader reader(code);
    const uint32_t length = reader.U32LE();
    const std::span<const uint8_t> id = reader.Bytes(stamp.size());
    // The first four bytes, little-endian, must equal the stamp's length, and the stamp's bytes
    // must follow them.
    return reader.Ok() && length == stamp.size() && std::memcmp(id.data(), stamp.data(), stamp.size()) == 0;
}

bool WriteCache(const std::string& path, std::string_view buildId, std::span<const uint8_t> code, std::string& error)
{
    if (buildId.empty() || path.empty() || code.empty()) {
        error = "no build id, path or code to save";
        return false;
    }
    if (!IsPrivateFolder(FolderOf(path), error)) {
        return false;
    }
    const std::vector<uint8_t> file = EncodeCache(buildId, code);
    // A link at the path is replaced, never followed; a refused file (not
    // the user's, or writable by others) is replaced too, and the new one is
    // the user's alone.
    pio::AtomicFile out;
    if (!out.Open(path, error, pio::AtomicFile::Links::Replace)) {
        return false;
    }
    // The mode is set on the descriptor before any bytes are written or committed.
    if (fchmod(out.Descriptor(), 0600) != 0) {
        error = "cannot set the mode of " + out.TemporaryPath() + ": " + std::strerror(errno);
        return false;
    }
    out.Write(file);
    return out.Commit(error);
}

} // namespace jscache
