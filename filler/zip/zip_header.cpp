/*
 * Reads and writes zip entry headers: the central directory record, the local header, the data
 * descriptor and the list of extra-field records. CZipExtraList keeps the extra records as owned
 * (id, bytes) pairs. CZipFileHeader parses them, takes the entry's name code page and name from
 * the library's own record or from a Unicode path record, and writes them back. A name is held as
 * raw encoded bytes, as a decoded string, or both. Writing re-encodes the raw bytes from the
 * decoded name when they were released. Before its local record is written, a header is reset by
 * PrepareForWriting. After the data, PatchLocalSizes or WriteDescriptor records the sizes and CRC,
 * and WriteCentralRecord then writes the directory entry. Attribute and DOS time conversions are
 * static helpers.
 */
#include "filler/zip/zip_header.h"

#include "filler/zip/zip_bytes.h"
#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_platform.h"
#include "filler/zip/zip_storage.h"
#include "platform/io/byte_reader.h"

#include <zlib.h>

#include <span>
#include <vector>

using zipbytes::kCentralSignature;
using zipbytes::kDescriptorSignature;
using zipbytes::kLocalSignature;

// ---------------------------------------------------------------------------
// CZipExtraList

CZipExtraList& CZipExtraList::operator=(const CZipExtraList& other)
{
    // The records are held by unique_ptr, so each one is copied into a new record rather than
    // shared.
    if (this == &other)
        return *this;
    m_records.clear();
    for (const auto& record : other.m_records)
        m_records.push_back(std::make_unique<CZipExtraRecord>(*record));
    return *this;
}

bool CZipExtraList::Read(CZipStorage& storage, std::uint16_t size)
{
    m_records.clear();
    // A size of 0 reads nothing from storage and leaves the list empty.
    if (size == 0)
        return true;
    CZipAutoBuffer bytes(size);
    storage.Read(bytes.GetBuffer(), size, true);
    return Parse(bytes.GetBuffer(), size);
}

bool CZipExtraList::Parse(const std::uint8_t* bytes, std::uint32_t size)
{
    m_records.clear();
    pio::ByteReader reader(bytes, size);
    // Each record is a 2-byte id, a 2-byte length and that many data bytes, all little-endian. For
    // example, 01 00 03 00 61 62 63 is id 1 holding "abc".
    while (reader.Remaining() > 0) {
        const std::uint16_t id = reader.U16LE();
        const std::uint16_t length = reader.U16LE();
        const std::span<const std::uint8_t> data = reader.Bytes(length);
        // A record cut short returns false. The records parsed before it stay in the list.
        if (!reader.Ok())
            return false;
        auto record = std::make_unique<CZipExtraRecord>(id);
        record->m_data.Assign(data.data(), length);
        m_records.push_back(std::move(record));
    }
    return true;
}

// `out` must have room for GetTotalSize() bytes. Each record is laid out as Parse reads it.
void CZipExtraList::Write(std::uint8_t* out) const
{
    for (const auto& record : m_records) {
        pio::StoreU16LE(out, record->m_headerId);
        pio::StoreU16LE(out + 2, static_cast<std::uint16_t>(record->m_data.GetSize()));
        if (record->m_data.GetSize())
            std::memcpy(out + 4, record->m_data.GetBuffer(), record->m_data.GetSize());
        out += 4 + record->m_data.GetSize();
    }
}

std::uint32_t CZipExtraList::GetTotalSize() const
{
    std::uint32_t total = 0;
    for (const auto& record : m_records)
        total += 4 + record->m_data.GetSize();
    return total;
}

CZipExtraRecord* CZipExtraList::Find(std::uint16_t id, int* index)
{
    // The first record with the id wins. `index` is set only when one is found.
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->m_headerId == id) {
            if (index)
                *index = static_cast<int>(i);
            return m_records[i].get();
        }
    return nullptr;
}

const CZipExtraRecord* CZipExtraList::Find(std::uint16_t id) const
{
    for (const auto& record : m_records)
        if (record->m_headerId == id)
            return record.get();
    return nullptr;
}

CZipExtraRecord& CZipExtraList::Append(std::uint16_t id)
{
    m_records.push_back(std::make_unique<CZipExtraRecord>(id));
    return *m_records.back();
}

void CZipExtraList::RemoveLibraryRecords()
{
    // Removes every record with the library's id, not just the first.
    std::erase_if(m_records, [](const auto& r) { return r->m_headerId == CZipFileHeader::kLibraryRecordId; });
}

// ---------------------------------------------------------------------------
// CZipFileHeader

CZipFileHeader& CZipFileHeader::operator=(const CZipFileHeader& other)
{
    if (this == &other)
        return *this;
    m_versionMadeBy = other.m_versionMadeBy;
    m_versionNeeded = other.m_versionNeeded;
    m_flags = other.m_flags;
    m_method = other.m_method;
    m_time = other.m_time;
    m_date = other.m_date;
    m_crc = other.m_crc;
    m_compressedSize = other.m_compressedSize;
    m_uncompressedSize = other.m_uncompressedSize;
    m_diskStart = other.m_diskStart;
    m_internalAttributes = other.m_internalAttributes;
    m_localCompressedSize = other.m_localCompressedSize;
    m_localUncompressedSize = other.m_uncompressedSize;
    m_localHeaderOffset = other.m_localHeaderOffset;
    m_localExtra = other.m_localExtra;
    m_centralExtra = other.m_centralExtra;
    m_externalAttributes = other.m_externalAttributes;
    m_localNameLength = other.m_localNameLength;
    m_encryption = other.m_encryption;
    m_rawName = other.m_rawName;
    m_decodedName = other.m_decodedName;
    m_nameInExtra = other.m_nameInExtra;
    m_nameCodePage = other.m_nameCodePage;
    m_commentCodePage = other.m_commentCodePage;
    m_comment = other.m_comment;
    return *this;
}

std::u16string CZipFileHeader::DecodeName() const
{
    std::u16string name;
    // The UTF-8 flag in the header overrides the code page chosen for names.
    if (m_flags & kFlagUtf8)
        CZipOs::DecodeText(m_rawName.View(), name, CZipOs::kCpUtf8);
    else
        CZipOs::DecodeText(m_rawName.View(), name, m_nameCodePage);
    return name;
}

std::u16string CZipFileHeader::GetEntryName(bool releaseRaw)
{
    // Decoding happens once and is cached. releaseRaw then frees the encoded bytes, which
    // MakeRawName rebuilds from the cached name before the next write.
    if (!m_decodedName)
        m_decodedName = DecodeName();
    if (releaseRaw)
        m_rawName.Release();
    return *m_decodedName;
}

std::u16string CZipFileHeader::GetEntryName() const
{
    return m_decodedName ? *m_decodedName : DecodeName();
}

void CZipFileHeader::SetName(std::u16string_view name)
{
    // Releasing the raw bytes makes the next write encode the new name.
    m_decodedName = std::u16string(name);
    m_rawName.Release();
}

void CZipFileHeader::MakeRawName()
{
    // Nothing is done when raw bytes already exist, or when there is no decoded name to encode
    // from.
    if (m_rawName.IsAllocated() || !m_decodedName)
        return;
    std::u16string name = *m_decodedName;
    zippath::NormaliseSeparators(name);
    bool lossless = true;
    // When the name travels in the library record, the stored name is encoded in the standard code
    // page, and only the record holds it in the entry's own page.
    const std::uint32_t page = m_nameInExtra ? StandardCodePage() : m_nameCodePage;
    CZipOs::EncodeText(name, m_rawName, page, &lossless);
    // The flag is cleared first, so a name that now encodes losslessly no longer claims to be
    // UTF-8.
    m_flags &= ~kFlagUtf8;
    if (!lossless && !m_nameInExtra) {
        // The code page cannot hold the name: store it as UTF-8 and say so.
        CZipOs::EncodeText(name, m_rawName, CZipOs::kCpUtf8);
        m_flags |= kFlagUtf8;
    }
}

bool CZipFileHeader::IsFolderEntry() const
{
    // Either the attribute bit that GetAttributes returns for folders, or a name ending in a
    // separator.
    return (GetAttributes() & 0x10) || zippath::EndsWithSeparator(GetEntryName());
}

std::uint32_t CZipFileHeader::GetAttributes() const
{
    const int system = GetSystemCompatibility();
    const std::u16string name = GetEntryName();
    const bool endsWithSeparator = zippath::EndsWithSeparator(name);
    // Unix keeps its mode in the high 16 bits of the external attributes. Other systems keep their
    // attributes in the low 16.
    if (IsSupportedSystem(system)) {
        const std::uint32_t word
            = system == kSystemUnix ? (m_externalAttributes >> 16) : (m_externalAttributes & 0xFFFF);
        // A zero attribute word on a name ending in a separator is taken as a folder (0x10).
        if (word != 0 || !endsWithSeparator)
            return ConvertAttributes(word, system, CZipOs::HostSystem());
        return 0x10;
    }
    // For a system the conversion does not support, the attributes are guessed from the name
    // alone.
    return endsWithSeparator ? 0x10 : 0x20;
}

void CZipFileHeader::SetAttributes(std::uint32_t attributes)
{
    const int system = GetSystemCompatibility();
    const std::uint32_t converted = ConvertAttributes(attributes, CZipOs::HostSystem(), system);
    if (system == kSystemUnix) {
        // For Unix, the mode goes in the high half, and the low half gets 0x10 when the host
        // attributes carry the directory bit.
        m_externalAttributes = (converted << 16) | (CZipOs::HasDirectoryBit(attributes) ? 0x10 : 0);
    } else {
        const std::uint32_t unixMode = ConvertAttributes(attributes, CZipOs::HostSystem(), kSystemUnix);
        // For other systems, the Unix mode is stored in the high half as well, next to the
        // system's own attributes in the low half.
        m_externalAttributes = (converted & 0xFFFF) | (unixMode << 16);
    }
}

namespace {

std::uint32_t ToPlatform(std::uint32_t value, int system)
{
    switch (system) {
    // The mode bits are mapped to the attribute form that FromPlatform reads. For mode 0644
    // (0x1A4): 0x4000 and 0x40 are clear, so the result is 0x20. 0x80 and 0x100 are both set, so
    // 0x01 and 0x02 are not added, and the result stays 0x20.
    case 3: {
        std::uint32_t a;
        if (value & 0x4000)
            a = 0x10;
        else
            a = (value & 0x40) ? 0 : 0x20;
        if (!(value & 0x80))
            a |= 0x01;
        if (!(value & 0x100))
            a |= 0x02;
        return a;
    }
    case 7:
        return value & 0x11;
    default:
        return value;
    }
}

std::uint32_t FromPlatform(std::uint32_t value, int system)
{
    switch (system) {
    case 3: {
        // The reverse mapping: attributes 0x20 give 0444, then | 0220 because 0x01 is clear, which
        // is 0664. 0x10 is clear, so 0x8000 is or-ed in.
        std::uint32_t mode = (value & 0x02) ? 0 : 0444;
        if (!(value & 0x01))
            mode |= 0220;
        mode |= (value & 0x10) ? 0x4049 : 0x8000;
        return mode;
    }
    case 7:
        return value & 0x11;
    default:
        return value;
    }
}

} // namespace

std::uint32_t CZipFileHeader::ConvertAttributes(std::uint32_t value, int from, int to)
{
    // Identical systems, and any number above 10, pass through unchanged. A supported pair goes
    // through the intermediate form, and an unsupported pair raises kAttributesUnsupported.
    if (from == to || from > 10 || to > 10)
        return value;
    if (!IsSupportedSystem(from) || !IsSupportedSystem(to))
        CZipException::Throw(CZipException::kAttributesUnsupported);
    return FromPlatform(ToPlatform(value, from), to);
}

void CZipFileHeader::TimeToDos(std::time_t time, std::uint16_t& date, std::uint16_t& dosTime)
{
    std::tm tm {};
    // If the local time cannot be had, the stamp is written as zero date and time.
    if (!localtime_r(&time, &tm)) {
        date = dosTime = 0;
        return;
    }
    const int year = tm.tm_year + 1900;
    // Years up to 1980 become 0, and the year count wraps at 128 to fit its 7 bits.
    const int y = year > 1980 ? (year - 1980) % 128 : 0;
    // Day in bits 0–4, month in bits 5–8, years since 1980 from bit 9. For example, 15 March 2000
    // gives 15 + 32×3 + 512×20 = 10351.
    date = static_cast<std::uint16_t>(tm.tm_mday + 32 * (tm.tm_mon + 1) + 512 * y);
    // Seconds are halved to fit 5 bits, so odd seconds are lost. For example, 13:45:30 gives
    // 2048×13 + 32×45 + 15 = 28079.
    dosTime = static_cast<std::uint16_t>(2048 * tm.tm_hour + 32 * tm.tm_min + tm.tm_sec / 2);
}

std::time_t CZipFileHeader::DosToTime(std::uint16_t date, std::uint16_t dosTime)
{
    std::tm tm {};
    // Unpacks the fields TimeToDos packed: 28079 gives hour 13, minute 45 and second 2×15 = 30.
    // The month is made zero-based for std::tm.
    tm.tm_sec = 2 * (dosTime & 31);
    tm.tm_min = (dosTime >> 5) & 63;
    tm.tm_hour = dosTime >> 11;
    tm.tm_mday = date & 31;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_year = 1980 + (date >> 9) - 1900;
    // The stamp read as UTC, less the zone's offset at that moment (taken
    // again at the moment that gives, where the clocks changed between).
    // Not mktime: it looks the zone up again at every call (a look at
    // /etc/localtime), once for each entry of an archive of 65,535.
    const std::time_t asUtc = timegm(&tm);
    std::tm local {};
    const long offset = localtime_r(&asUtc, &local) ? local.tm_gmtoff : 0;
    std::time_t time = asUtc - offset;
    // The second lookup is needed when the offset at the corrected moment differs from the first
    // one, as across a daylight-saving change.
    if (localtime_r(&time, &local) && local.tm_gmtoff != offset) {
        time = asUtc - local.tm_gmtoff;
    }
    return time;
}

std::time_t CZipFileHeader::GetModTime() const
{
    return DosToTime(m_date, m_time);
}

void CZipFileHeader::SetModTime(std::time_t time)
{
    TimeToDos(time, m_date, m_time);
}

void CZipFileHeader::PrepareForWriting(int level, bool segmented)
{
    m_internalAttributes = 0;
    // The low byte of version-made-by is set to 20. The high byte, which GetSystemCompatibility
    // reads, is kept.
    m_versionMadeBy = static_cast<std::uint16_t>((m_versionMadeBy & 0xFF00) | 20);
    m_crc = 0;
    m_compressedSize = 0;
    m_uncompressedSize = 0;
    // Every flag except UTF-8 is cleared, and the ones below are rebuilt from the method, level
    // and encryption.
    m_flags &= kFlagUtf8; // set by the name's encoding
    if (m_method == 8) {
        // Only method 8 records the level, in flag bits 1–2. Level 1 gives 0x06, level 2 gives
        // 0x04, levels 8 and 9 give 0x02, and the other levels give nothing. LevelFromFlags reads
        // these back.
        switch (level) {
        case 1:
            m_flags |= 0x06;
            break;
        case 2:
            m_flags |= 0x04;
            break;
        case 8:
        case 9:
            m_flags |= 0x02;
            break;
        default:
            break;
        }
    }
    // Sizes are deferred to a descriptor when the archive is segmented or the encryption is
    // standard.
    if (segmented || m_encryption == kEncryptionStandard)
        m_flags |= kFlagDescriptor;
    if (m_encryption != kEncryptionNone)
        m_flags |= kFlagEncrypted;
    // Folders need version 10, and everything else version 20.
    m_versionNeeded = IsFolderEntry() ? 10 : 20;
}

int CZipFileHeader::LevelFromFlags() const
{
    if (m_method == 0)
        return 0;
    // This inverts PrepareForWriting's bits. Levels 8 and 9 share 0x02 and both read back as 9. A
    // compressed entry with neither bit gives -1.
    const bool bit1 = m_flags & 0x02, bit2 = m_flags & 0x04;
    if (bit1 && bit2)
        return 1;
    if (bit2)
        return 2;
    if (bit1)
        return 9;
    return -1;
}

bool CZipFileHeader::IsWorthCompressing() const
{
    // The sizes are compared as signed 64-bit values, so subtracting the encryption header from a
    // small compressed size goes negative instead of wrapping.
    return static_cast<std::int64_t>(m_uncompressedSize)
        >= static_cast<std::int64_t>(m_compressedSize) - GetEncryptionHeaderSize();
}

bool CZipFileHeader::ReadLibraryRecord(const CZipExtraRecord& record)
{
    const std::uint32_t size = record.m_data.GetSize();
    pio::ByteReader reader(record.m_data.GetBuffer(), size);
    const std::uint8_t version = reader.U8();
    if (!reader.Ok())
        return false;
    // A version above 1 is accepted but its contents are skipped, so the code pages already set
    // stay in force.
    if (version > 1)
        return true; // a later version: ignored
    const std::uint8_t flags = reader.U8();
    // Layout: a version byte and a flags byte, then the name code page (0x01), the name bytes
    // (0x02, read only together with 0x01), and the comment code page (0x04). Each code page is a
    // 4-byte little-endian value.
    if (flags & 0x01) {
        m_nameCodePage = reader.U32LE();
        if (!reader.Ok())
            return false;
        if (flags & 0x02) {
            // The name fills the record up to the comment's code page.
            const std::int64_t nameLength = static_cast<std::int64_t>(size) - ((flags & 0x04) ? 10 : 6);
            if (nameLength < 1)
                return false;
            const std::span<const std::uint8_t> bytes = reader.Bytes(static_cast<size_t>(nameLength));
            std::u16string name;
            CZipOs::DecodeText(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name, m_nameCodePage);
            m_decodedName = name;
            m_nameInExtra = true;
            // The name from the record replaces the raw name. MakeRawName then encodes the stored
            // name in the standard code page.
            m_rawName.Release();
        }
    }
    if (flags & 0x04)
        m_commentCodePage = reader.U32LE();
    return reader.Ok();
}

bool CZipFileHeader::ReadCentralRecord(CZipStorage& storage, const CZipStringSettings& settings, bool withSignature)
{
    std::uint8_t buf[46];
    pio::ByteReader fields(buf, sizeof buf);
    // Without a signature the caller has already consumed it. The other 42 bytes are read at
    // offset 4 and the reader skips 4, so the field offsets are the same in both cases.
    if (withSignature) {
        storage.Read(buf, 46, true);
        if (fields.U32LE() != kCentralSignature)
            return false;
    } else {
        storage.Read(buf + 4, 42, true);
        fields.Skip(4);
    }
    // A record may start in the next volume, but must not straddle two.
    const std::uint16_t volume = storage.m_currentVolume;
    m_versionMadeBy = fields.U16LE();
    m_versionNeeded = fields.U16LE();
    m_flags = fields.U16LE();
    m_method = fields.U16LE();
    m_time = fields.U16LE();
    m_date = fields.U16LE();
    m_crc = fields.U32LE();
    m_compressedSize = fields.U32LE();
    m_uncompressedSize = fields.U32LE();
    const std::uint16_t nameLength = fields.U16LE();
    const std::uint16_t extraLength = fields.U16LE();
    const std::uint16_t commentLength = fields.U16LE();
    m_diskStart = fields.U16LE();
    m_internalAttributes = fields.U16LE();
    m_externalAttributes = fields.U32LE();
    m_localHeaderOffset = fields.U32LE();
    // Only standard encryption is inferred from the flag. The local header check deals with method
    // 99.
    m_encryption = (m_flags & kFlagEncrypted) ? kEncryptionStandard : kEncryptionNone;

    m_rawName.Allocate(nameLength);
    if (nameLength)
        storage.Read(m_rawName.GetBuffer(), nameLength, true);
    m_decodedName.reset();
    m_nameInExtra = false;
    // An OEM setting is replaced by the standard code page. The library record, if present, may
    // override the code page again.
    if (settings.m_nameCodePage == CZipOs::kCpOem)
        m_nameCodePage = StandardCodePage();
    else
        m_nameCodePage = settings.m_nameCodePage;
    m_commentCodePage = settings.m_commentCodePage ? settings.m_commentCodePage : 0;

    if (!m_centralExtra.Read(storage, extraLength))
        return false;
    if (const CZipExtraRecord* record = m_centralExtra.Find(kLibraryRecordId)) {
        if (!ReadLibraryRecord(*record))
            return false;
    }
    // A UTF-8 copy of the name, valid while it matches the stored name.
    if (!m_nameInExtra && !(m_flags & kFlagUtf8)) {
        if (const CZipExtraRecord* record = m_centralExtra.Find(kUnicodePathId)) {
            pio::ByteReader reader(record->m_data.GetBuffer(), record->m_data.GetSize());
            const std::uint8_t version = reader.U8();
            const std::uint32_t nameCrc = reader.U32LE();
            if (reader.Ok() && version == 1
                && nameCrc == static_cast<std::uint32_t>(crc32(0, m_rawName.GetBuffer(), m_rawName.GetSize()))) {
                const std::span<const std::uint8_t> utf8 = reader.Bytes(reader.Remaining());
                std::u16string name;
                CZipOs::DecodeText(
                    std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()), name, CZipOs::kCpUtf8);
                m_decodedName = name;
            }
        }
    }
    m_comment.Allocate(commentLength);
    if (commentLength)
        storage.Read(m_comment.GetBuffer(), commentLength, true);
    // Fails when the reads crossed into another volume after the signature.
    return storage.m_currentVolume == volume;
}

bool CZipFileHeader::ReadAndCheckLocal(CZipStorage& storage)
{
    // The volume is taken before the reads, so that a header crossing a volume boundary returns
    // false.
    const std::uint16_t volume = storage.m_currentVolume;
    std::uint8_t buf[30];
    storage.Read(buf, 30, true);
    pio::ByteReader fields(buf, sizeof buf);
    if (fields.U32LE() != kLocalSignature)
        return false;
    fields.Skip(2); // version needed
    const std::uint16_t flags = fields.U16LE();
    const std::uint16_t method = fields.U16LE();
    fields.Skip(4); // time and date
    const std::uint32_t crc = fields.U32LE();
    const std::uint32_t compressed = fields.U32LE();
    const std::uint32_t uncompressed = fields.U32LE();
    const std::uint16_t nameLength = fields.U16LE();
    const std::uint16_t extraLength = fields.U16LE();
    // Only the low four flag bits have to agree with the central record.
    if ((flags & 0x0F) != (m_flags & 0x0F))
        return false;
    if (nameLength) {
        // The local name is read only to move past it. The central name is the one kept.
        CZipAutoBuffer name(nameLength);
        storage.Read(name.GetBuffer(), nameLength, true);
    }
    m_localNameLength = nameLength;
    if (!m_localExtra.Read(storage, extraLength))
        return false;
    m_localCompressedSize = compressed;
    m_localUncompressedSize = uncompressed;
    // Method 99 with the encrypted flag raises kUnsupportedEncryption instead of returning false.
    if (method == 99 && (flags & kFlagEncrypted))
        CZipException::Throw(CZipException::kUnsupportedEncryption, storage.CurrentPath());
    if (method != m_method)
        return false;
    // With a descriptor, the local sizes and CRC may be zero, so they are checked only without
    // one. A compressed size of 0 is accepted even then.
    if (!(flags & kFlagDescriptor)) {
        if (crc != m_crc || (compressed != 0 && compressed != m_compressedSize) || uncompressed != m_uncompressedSize)
            return false;
    }
    return storage.m_currentVolume == volume;
}

void CZipFileHeader::WriteLocalRecord(CZipStorage& storage)
{
    // With a descriptor the local sizes are written as zero and the real ones follow the data.
    // Otherwise the encryption header is counted in the local compressed size.
    if (m_flags & kFlagDescriptor) {
        m_localCompressedSize = 0;
        m_localUncompressedSize = 0;
    } else {
        m_localCompressedSize += GetEncryptionHeaderSize();
    }
    MakeRawName();
    const std::uint32_t nameLength = m_rawName.GetSize();
    const std::uint32_t extraLength = m_localExtra.GetTotalSize();
    // The name and extra lengths are 16-bit fields, so longer values raise kFieldTooLong before
    // anything is written.
    if (nameLength > 0xFFFF || extraLength > 0xFFFF)
        CZipException::Throw(CZipException::kFieldTooLong, storage.CurrentPath());
    std::vector<std::uint8_t> rec(30 + nameLength + extraLength);
    std::uint8_t* p = rec.data();
    pio::StoreU32LE(p, kLocalSignature);
    pio::StoreU16LE(p + 4, m_versionNeeded);
    pio::StoreU16LE(p + 6, m_flags);
    pio::StoreU16LE(p + 8, m_method);
    pio::StoreU16LE(p + 10, m_time);
    pio::StoreU16LE(p + 12, m_date);
    pio::StoreU32LE(p + 14, m_crc);
    pio::StoreU32LE(p + 18, m_localCompressedSize);
    pio::StoreU32LE(p + 22, m_localUncompressedSize);
    pio::StoreU16LE(p + 26, static_cast<std::uint16_t>(nameLength));
    pio::StoreU16LE(p + 28, static_cast<std::uint16_t>(extraLength));
    if (nameLength)
        std::memcpy(p + 30, m_rawName.GetBuffer(), nameLength);
    m_localExtra.Write(p + 30 + nameLength);
    m_localNameLength = static_cast<std::uint16_t>(nameLength);
    storage.WriteBytes(rec.data(), static_cast<std::uint32_t>(rec.size()), true);
    // Both fields are read from the storage after the write: the volume then current, and the
    // logical position less the record's size.
    m_diskStart = storage.m_currentVolume;
    m_localHeaderOffset = static_cast<std::uint32_t>(storage.GetLogicalPosition() - rec.size());
}

void CZipFileHeader::PatchLocalSizes(CZipStorage& storage)
{
    // The local header is patched only when it can be rewritten in place: an unsegmented archive
    // with no descriptor.
    if (storage.IsSegmented() || (m_flags & kFlagDescriptor))
        return;
    // Buffered bytes are flushed first because the seeks below go straight to the underlying file.
    storage.WriteOutBuffer();
    CZipAbstractFile& file = *storage.m_file;
    const std::uint64_t position = file.GetPosition();
    m_localCompressedSize = m_compressedSize;
    m_localUncompressedSize = m_uncompressedSize;
    std::uint8_t buf[12];
    pio::StoreU32LE(buf, m_crc);
    pio::StoreU32LE(buf + 4, m_compressedSize);
    pio::StoreU32LE(buf + 8, m_uncompressedSize);
    // The CRC field lies 14 bytes into the local header. The offset is shifted by any bytes that
    // precede the archive. Twelve bytes then cover the CRC and both sizes.
    file.Seek(static_cast<std::int64_t>(m_localHeaderOffset) + storage.m_bytesBeforeZip + 14, CZipAbstractFile::kBegin);
    file.Write(buf, 12);
    // The position is restored, so the next write continues after the data.
    file.Seek(static_cast<std::int64_t>(position), CZipAbstractFile::kBegin);
}

void CZipFileHeader::WriteDescriptor(CZipStorage& storage)
{
    if (!(m_flags & kFlagDescriptor))
        return;
    std::uint8_t buf[16];
    std::uint8_t* p = buf;
    // A signature, when used, adds 4 bytes: 16 bytes in all instead of 12.
    const bool signature = NeedsDescriptorSignature(storage.IsSegmented());
    if (signature) {
        pio::StoreU32LE(p, kDescriptorSignature);
        p += 4;
    }
    pio::StoreU32LE(p, m_crc);
    pio::StoreU32LE(p + 4, m_compressedSize);
    pio::StoreU32LE(p + 8, m_uncompressedSize);
    storage.WriteBytes(buf, signature ? 16 : 12, true);
}

std::uint32_t CZipFileHeader::GetDescriptorSize(bool withSignature) const
{
    if (!(m_flags & kFlagDescriptor))
        return 0;
    return withSignature ? 16 : 12;
}

void CZipFileHeader::AppendLibraryRecord()
{
    const bool codePageDiffers = m_nameCodePage != StandardCodePage();
    // No record is appended when the name is not carried in it, the name code page is the standard
    // one, and there is no comment code page.
    if (!m_nameInExtra && !codePageDiffers && m_commentCodePage == 0)
        return;
    std::vector<std::uint8_t> data;
    std::uint8_t flags = 0;
    CZipAutoBuffer name;
    if (m_nameInExtra) {
        // Flags 0x03 carry the name code page and the name, encoded in that page, which
        // ReadLibraryRecord decodes.
        flags = 0x03;
        CZipOs::EncodeText(m_decodedName ? *m_decodedName : DecodeName(), name, m_nameCodePage);
    } else if (codePageDiffers) {
        flags = 0x01;
    }
    if (m_commentCodePage)
        flags |= 0x04;
    data.push_back(1);
    data.push_back(flags);
    if (flags & 0x01) {
        std::uint8_t cp[4];
        pio::StoreU32LE(cp, m_nameCodePage);
        data.insert(data.end(), cp, cp + 4);
    }
    if ((flags & 0x03) == 0x03)
        data.insert(data.end(), name.GetBuffer(), name.GetBuffer() + name.GetSize());
    if (flags & 0x04) {
        std::uint8_t cp[4];
        pio::StoreU32LE(cp, m_commentCodePage);
        data.insert(data.end(), cp, cp + 4);
    }
    CZipExtraRecord& record = m_centralExtra.Append(kLibraryRecordId);
    record.m_data.Assign(data.data(), static_cast<std::uint32_t>(data.size()));
}

std::uint32_t CZipFileHeader::WriteCentralRecord(CZipStorage& storage)
{
    // Any library record from an earlier call is removed first, so exactly one is appended.
    m_centralExtra.RemoveLibraryRecords();
    MakeRawName();
    // An empty name is not moved into the library record.
    if (m_nameInExtra && (m_decodedName ? m_decodedName->empty() : m_rawName.GetSize() == 0))
        m_nameInExtra = false;
    AppendLibraryRecord();
    const std::uint32_t nameLength = m_rawName.GetSize();
    const std::uint32_t extraLength = m_centralExtra.GetTotalSize();
    const std::uint32_t commentLength = m_comment.GetSize();
    if (nameLength > 0xFFFF || extraLength > 0xFFFF || commentLength > 0xFFFF) {
        // The appended record is removed on this path too, so the list keeps only the caller's own
        // records.
        m_centralExtra.RemoveLibraryRecords();
        CZipException::Throw(CZipException::kFieldTooLong, storage.CurrentPath());
    }
    std::vector<std::uint8_t> rec(46 + nameLength + extraLength + commentLength);
    std::uint8_t* p = rec.data();
    pio::StoreU32LE(p, kCentralSignature);
    pio::StoreU16LE(p + 4, m_versionMadeBy);
    pio::StoreU16LE(p + 6, m_versionNeeded);
    pio::StoreU16LE(p + 8, m_flags);
    pio::StoreU16LE(p + 10, m_method);
    pio::StoreU16LE(p + 12, m_time);
    pio::StoreU16LE(p + 14, m_date);
    pio::StoreU32LE(p + 16, m_crc);
    pio::StoreU32LE(p + 20, m_compressedSize);
    pio::StoreU32LE(p + 24, m_uncompressedSize);
    pio::StoreU16LE(p + 28, static_cast<std::uint16_t>(nameLength));
    pio::StoreU16LE(p + 30, static_cast<std::uint16_t>(extraLength));
    pio::StoreU16LE(p + 32, static_cast<std::uint16_t>(commentLength));
    pio::StoreU16LE(p + 34, m_diskStart);
    pio::StoreU16LE(p + 36, m_internalAttributes);
    pio::StoreU32LE(p + 38, m_externalAttributes);
    pio::StoreU32LE(p + 42, m_localHeaderOffset);
    if (nameLength)
        std::memcpy(p + 46, m_rawName.GetBuffer(), nameLength);
    m_centralExtra.Write(p + 46 + nameLength);
    if (commentLength)
        std::memcpy(p + 46 + nameLength + extraLength, m_comment.GetBuffer(), commentLength);
    // Once the bytes are built, the library record is taken out again, leaving the list as it was
    // before the call.
    m_centralExtra.RemoveLibraryRecords();
    storage.WriteBytes(rec.data(), static_cast<std::uint32_t>(rec.size()), true);
    return static_cast<std::uint32_t>(rec.size());
}

std::uint32_t CZipFileHeader::GetCentralSize() const
{
    // The work is done on a copy, so this const method can encode the name and append the record
    // the way WriteCentralRecord does, and return the same size.
    CZipFileHeader copy(*this);
    copy.m_centralExtra.RemoveLibraryRecords();
    copy.MakeRawName();
    copy.AppendLibraryRecord();
    return 46 + copy.m_rawName.GetSize() + copy.m_comment.GetSize() + copy.m_centralExtra.GetTotalSize();
}

std::uint32_t CZipFileHeader::GetLocalHeaderSize(bool asWritten) const
{
    // asWritten gives the name length from the last local header read or written.
    std::uint32_t nameLength = m_localNameLength;
    if (!asWritten) {
        // When only the decoded name exists, it is encoded on a copy to learn its length.
        if (m_rawName.IsAllocated() || !m_decodedName) {
            nameLength = m_rawName.GetSize();
        } else {
            CZipFileHeader copy(*this);
            copy.MakeRawName();
            nameLength = copy.m_rawName.GetSize();
        }
    }
    return 30 + m_localExtra.GetTotalSize() + nameLength;
}
