// An opened package, read and decrypted only where it is used.
//
// The package cipher works on each 8-byte block alone, so the container's
// end record, its directory and the members that are used can be read and
// decrypted without touching the rest: opening a package costs what its
// documents cost, not what its attachments weigh. CPackagePayloadFile is the
// zip library's memory file over the payload. It holds the payload whole, or
// (ReadOnDemand) keeps the package file open and reads from it only what is
// asked for: small reads (the directory, entry headers, small members) land
// in the file's buffer, read and decrypted once; large ones (a member's data)
// are read and decrypted into a scratch buffer that is used again, so that
// reading every member of a large package touches no more memory than its
// largest member. CPackageSource holds that file, the read-only archive open
// on it and the memory budget of the package, and inflates members when they
// are asked for.
#pragma once

#include "filler/document/blowfish.h"
#include "filler/zip/zip_file.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CZipArchive;
class CZipProgressCallback;
struct CPackageEntry;

// How much memory one package may make its members take.
struct PackageMemoryBudget {
    // Defaults that no real form reaches.
    static constexpr std::uint64_t kDefaultMemberBytes = std::uint64_t(256) << 20;
    static constexpr std::uint64_t kDefaultPackageBytes = std::uint64_t(1) << 30;

    std::uint64_t memberBytes = kDefaultMemberBytes; // one member, inflated
    std::uint64_t packageBytes = kDefaultPackageBytes; // every member of a package together
};

// The payload of a package file (everything behind its header), held as it
// is stored and decrypted block by block when it is read.
class CPackagePayloadFile final : public CZipMemFile {
public:
    CPackagePayloadFile();
    ~CPackagePayloadFile() override;

    // Keys for the payload now in the file: the built-in key's pass and,
    // when not empty, the user key's pass over it. The file's length must be
    // the whole payload (a multiple of 8). Nothing is decrypted yet.
    void SetKeys(const QByteArray& builtInKey, const QByteArray& userKey);

    // The payload is read from the open file `fd` (taken over, closed with
    // this file) at `offset` when its blocks are first needed. The file's
    // length must already be the payload's (SetLengthForOverwrite: nothing
    // of it is touched); `size` and `modified` are the file's as it was
    // opened. A read that finds the file changed since (its size or its
    // time of last change) or shorter raises CZipException kSourceChanged,
    // a failing read the errno value.
    void ReadOnDemand(int fd, std::uint64_t offset, std::int64_t size, const timespec& modified);
    bool ReadsOnDemand() const { return m_fd >= 0; }

    // Decrypts every still encrypted block that covers bytes [from, to)
    // of the payload (reading it first when it is read on demand).
    void Decrypt(std::uint64_t from, std::uint64_t to);
    void DecryptAll();

    // How many payload bytes have been decrypted so far (a large read on
    // demand counts each time).
    std::uint64_t DecryptedBytes() const { return m_decryptedBlocks * 8 + m_passedBytes; }

    // Reads and views of at least this many bytes on demand go through the
    // scratch buffer and are not kept.
    static constexpr std::uint32_t kPassThrough = 16 * 1024;

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    // The bytes decrypted: where they lie, or for a large view on demand in
    // the scratch buffer (valid until the next read or view).
    const std::uint8_t* View(std::uint64_t position, std::uint32_t count) override;
    void Close() override;

private:
    // Payload bytes [from, from + count) from the package file into `into`.
    void ReadFromFile(std::uint64_t from, std::uint8_t* into, std::uint64_t count);
    // Bytes [position, position + count) read and decrypted into the scratch
    // buffer, not kept.
    const std::uint8_t* PassThrough(std::uint64_t position, std::uint32_t count);
    void DecryptRun(std::uint8_t* run, size_t length);

    std::unique_ptr<CBlowfish> m_builtIn;
    std::unique_ptr<CBlowfish> m_user;
    std::uint64_t m_blocks = 0; // payload blocks
    std::vector<std::uint64_t> m_done; // a bit per decrypted block
    std::uint64_t m_decryptedBlocks = 0;
    std::uint64_t m_passedBytes = 0;
    // Reading on demand: the package file, where the payload starts in it,
    // and the file as it was opened.
    int m_fd = -1;
    std::uint64_t m_fileOffset = 0;
    std::int64_t m_fileSize = 0;
    timespec m_modified {};
    std::unique_ptr<std::uint8_t[]> m_scratch;
    std::uint64_t m_scratchSize = 0;
};

// One opened package: its payload, the archive on it, and what inflating
// its members has cost. Shared by the members that can still be read from
// it; every call runs on the thread that opened it.
class CPackageSource {
public:
    CPackageSource(std::unique_ptr<CPackagePayloadFile> payload, const PackageMemoryBudget& budget);
    ~CPackageSource();
    CPackageSource(const CPackageSource&) = delete;
    CPackageSource& operator=(const CPackageSource&) = delete;

    // Opens the archive on the payload (its end record and directory are
    // decrypted for it). False, with the reason, when the payload is no zip
    // archive; the sizes the directory states are checked against the
    // package's budget.
    bool OpenArchive(QString& error);
    CZipArchive& Archive() { return *m_archive; }
    // The last OpenArchive failed because of the package's cap.
    bool OverBudget() const { return m_overBudget; }
    const PackageMemoryBudget& Budget() const { return m_budget; }

    // The entry's bytes, inflated into `bytes` (ReadEntryBytes under the
    // budget: a member above the member cap, or one that would take the
    // package above its cap, is refused with the reason).
    bool ReadMember(const CPackageEntry& entry, QByteArray& bytes, QString& error);
    // Bytes ReadMember inflated that their member let go of again (it stays
    // here, read anew when it is used): no longer counted as inflated.
    void LetGoInflated(std::uint64_t bytes) { m_inflated -= std::min(bytes, m_inflated); }

    // Members up to this size are checked whole, in one buffer of their
    // size; larger ones in pieces of kCheckPiece bytes.
    static constexpr std::uint32_t kCheckWhole = 4u << 20;
    static constexpr std::uint32_t kCheckPiece = 1u << 20;

    // The entry's bytes for a look that keeps nothing (a check of the
    // package, a picture while it is shown): inflated into `bytes` under the
    // member cap, and not counted in InflatedBytes; the caller drops them
    // when the look is done.
    bool ReadMemberForCheck(const CPackageEntry& entry, QByteArray& bytes, QString& error);
    // Reads the entry through and checks its CRC and size, keeping nothing:
    // at most kCheckWhole bytes are held at a time.
    bool CheckMember(const CPackageEntry& entry, QString& error);
    // The entry's bytes handed to `take` piece by piece as they are inflated
    // (ReadEntryPieces under the member cap), keeping nothing: at most
    // kCheckPiece bytes are held at a time.
    bool StreamMember(const CPackageEntry& entry, const std::function<bool(const char*, std::uint32_t, QString&)>& take,
        QString& error);
    // The largest buffer a check held (ReadMemberForCheck, CheckMember).
    std::uint64_t CheckBufferPeak() const { return m_checkPeak; }

    // The entry exactly as it is stored, copied into `target` (an archive
    // being written); `progress` is told of each piece copied, and its false
    // stops the copy.
    bool CopyStoredMember(
        std::uint16_t index, CZipArchive& target, QString& error, CZipProgressCallback* progress = nullptr);

    // The bytes this package took: the payload as read from disk, and what
    // its members took when inflated.
    std::uint64_t PayloadBytes() const;
    std::uint64_t InflatedBytes() const { return m_inflated; }
    std::uint64_t DecryptedBytes() const { return m_payload->DecryptedBytes(); }

private:
    std::unique_ptr<CPackagePayloadFile> m_payload;
    std::unique_ptr<CZipArchive> m_archive;
    PackageMemoryBudget m_budget;
    std::uint64_t m_inflated = 0;
    std::uint64_t m_checkPeak = 0;
    bool m_overBudget = false;
};
