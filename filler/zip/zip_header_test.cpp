/*
 * Tests for archive headers, path splitting and the platform layer: DOS date and time packing in
 * UTC and in a zone with summer time, attribute conversion between host systems, compression-level
 * flags, name encoding through a whole in-memory archive, a central record round trip carrying a
 * library extra record, path parsing, and the folder, temp-file and text helpers. UtcZone pins the
 * process time zone to UTC for one test and puts the previous TZ back afterwards, so a test that
 * changes the zone itself does not leak it into later tests.
 */
#include "filler/zip/zip_header.h"

#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_platform.h"
#include "filler/zip/zip_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ziptest;

namespace {

// Runs the test body with the process's time zone set to UTC.
class UtcZone {
public:
    // Records whether TZ was set at all, not only its value, so the destructor can tell an absent
    // variable from an empty one; tzset makes the C library reread TZ, which setenv alone does not
    // do.
    UtcZone()
    {
        const char* old = std::getenv("TZ");
        if (old)
            m_old = old;
        m_had = old != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Restores TZ exactly, unsetting it when it was absent, and calls tzset so later tests see the
    // original zone even after a test switched zones itself.
    ~UtcZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(ZipFileHeader, DosDateAndTime)
{
    UtcZone utc;
    std::tm tm {};
    // 29 February 2004, 13:45:31 UTC, a leap day; tm_mon counts from 0, so 1 is February.
    tm.tm_year = 2004 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    const std::time_t time = timegm(&tm);
    std::uint16_t date, dosTime;
    CZipFileHeader::TimeToDos(time, date, dosTime);
    // Packed as day + 32*month + 512*(year-1980), as the lambda in the next test builds it: 29 +
    // 64 + 24*512 = 0x305D; the time is 13*2048 + 45*32 + 31/2 = 0x6DAF, with the seconds halved
    // to 15.
    EXPECT_EQ(date, 0x305D);
    EXPECT_EQ(dosTime, 0x6DAF);
    // 31 seconds stored as 15 come back as 30, one second early; in UTC local time equals
    // universal time, so no offset enters.
    EXPECT_EQ(CZipFileHeader::DosToTime(date, dosTime), time - 1); // two-second steps

    tm.tm_year = 1975 - 1900;
    CZipFileHeader::TimeToDos(timegm(&tm), date, dosTime);
    // The year is the top seven bits of the date, counted from 1980, so 1975 is clamped to field
    // value 0.
    EXPECT_EQ(date >> 9, 0); // years before 1981 are written as 1980
}

// A stamp is local time, read as mktime reads it (the oracle) in a zone
// whose clocks change, on either side of the changes; and the zone is looked
// up once, not again for every entry: a zone set later without tzset is
// not seen.
TEST(ZipFileHeader, DosTimesAreLocalAndTheZoneIsLookedUpOnce)
{
    UtcZone utc;
    // CET one hour east, with summer time from the last Sunday of March (02:00 by default) to the
    // last Sunday of October at 03:00; in 2024 those are 31 March and 27 October, so the stamps
    // sit either side of each change, plus the first and last dates the format holds (year field 0
    // and 127).
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const auto dos = [](int year, int month, int day, int hour, int minute) {
        return std::pair<std::uint16_t, std::uint16_t>(
            std::uint16_t(day + 32 * month + 512 * (year - 1980)), std::uint16_t(2048 * hour + 32 * minute + 5));
    };
    const std::pair<std::uint16_t, std::uint16_t> stamps[]
        = {dos(2024, 1, 15, 12, 0), dos(2024, 7, 1, 23, 59), dos(2024, 3, 31, 1, 59), dos(2024, 3, 31, 3, 0),
            dos(2024, 10, 27, 1, 30), dos(2024, 10, 27, 3, 0), dos(1980, 1, 1, 0, 0), dos(2107, 12, 31, 23, 58)};
    for (const auto& [date, dosTime] : stamps) {
        SCOPED_TRACE(date);
        std::tm tm {};
        // Unpacks the stamp independently into a struct tm with tm_isdst -1, so mktime itself
        // decides whether summer time applies; its result is the expected value.
        tm.tm_sec = 2 * (dosTime & 31);
        tm.tm_min = (dosTime >> 5) & 63;
        tm.tm_hour = dosTime >> 11;
        tm.tm_mday = date & 31;
        tm.tm_mon = ((date >> 5) & 15) - 1;
        tm.tm_year = 1980 + (date >> 9) - 1900;
        tm.tm_isdst = -1;
        EXPECT_EQ(CZipFileHeader::DosToTime(date, dosTime), std::mktime(&tm));
    }
    const auto [date, dosTime] = dos(2024, 7, 1, 12, 0);
    const std::time_t summer = CZipFileHeader::DosToTime(date, dosTime);
    // TZ changes without tzset; a DosToTime that looked the zone up on each call would shift the
    // July noon stamp by the two hours between CEST and UTC.
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(CZipFileHeader::DosToTime(date, dosTime), summer);
}

TEST(ZipFileHeader, AttributesBetweenHostSystems)
{
    struct Case {
        std::uint32_t value;
        int from, to;
        std::uint32_t expected;
    };
    // Unix values are octal modes; the MS-DOS side uses 0x01 read-only, 0x02 hidden, 0x10 folder
    // and 0x20 archive, as the case notes show.
    const std::vector<Case> cases = {
        {040755, 3, 0, 0x10}, // Unix folder
        {0100644, 3, 0, 0x20}, // Unix file
        {0100444, 3, 0, 0x21}, // read-only
        {0100000, 3, 0, 0x23}, // no read, no write: hidden, read-only
        {0100744, 3, 0, 0x00}, // owner-execute: no archive bit
        {0x01, 0, 3, 0444 | 0x8000}, // read-only file
        {0x20, 0, 3, 0664 | 0x8000}, // plain file
        {0x10, 0, 3, 0664 | 0x4049}, // folder
        {0x02, 0, 3, 0220 | 0x8000}, // hidden
        {0x33, 0, 7, 0x11}, // Macintosh keeps folder and read-only
        {0x1234, 0, 10, 0x1234}, // NTFS as MS-DOS
        {0x1234, 11, 3, 0x1234}, // systems above 10 are left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZipFileHeader::ConvertAttributes(c.value, c.from, c.to), c.expected)
            << std::oct << c.value << " " << c.from << "→" << c.to;
    // System 4 is not among 0, 3, 6, 7 and 10, so the pair is rejected with an exception.
    EXPECT_THROW(CZipFileHeader::ConvertAttributes(1, 4, 0), CZipException);

    // On a system-0 header the Unix mode goes into the high word as well.
    CZipFileHeader header;
    // With host system 0 set first, SetAttributes keeps the MS-DOS value in the low word and puts
    // the converted Unix mode in the high 16 bits: 0x01 gives (0444|0x8000)<<16 | 0x01.
    header.SetSystemCompatibility(0);
    header.SetAttributes(0x01);
    EXPECT_EQ(header.m_externalAttributes, ((0444u | 0x8000u) << 16) | 0x01u);
    // A system-3 header gets the same two-word layout for a folder, and the folder bit alone makes
    // IsFolderEntry true although no name ends in a separator.
    header.SetSystemCompatibility(3);
    header.SetAttributes(0x10);
    EXPECT_EQ(header.m_externalAttributes, ((0664u | 0x4049u) << 16) | 0x10u);
    EXPECT_TRUE(header.IsFolderEntry());
}

TEST(ZipFileHeader, LevelFlags)
{
    struct Case {
        int level;
        std::uint16_t flags;
        int readBack;
    };
    // Deflate levels map onto two flag bits: 8 and 9 share 0x02 and read back as 9, 1 sets 0x06, 2
    // sets 0x04, and 6 sets neither, which LevelFromFlags reports as -1.
    for (const Case& c : std::vector<Case> {{9, 0x02, 9}, {8, 0x02, 9}, {1, 0x06, 1}, {2, 0x04, 2}, {6, 0, -1}}) {
        CZipFileHeader header;
        header.m_method = 8;
        header.PrepareForWriting(c.level, false);
        EXPECT_EQ(header.m_flags, c.flags) << c.level;
        EXPECT_EQ(header.LevelFromFlags(), c.readBack) << c.level;
    }
    CZipFileHeader encrypted;
    encrypted.m_encryption = CZipFileHeader::kEncryptionStandard;
    encrypted.PrepareForWriting(-1, false);
    // 0x09 is kFlagEncrypted | kFlagDescriptor: a standard-encrypted entry gets a data descriptor
    // even when not segmented.
    EXPECT_EQ(encrypted.m_flags, 0x09); // encrypted, with a data descriptor
}

TEST(ZipFileHeader, NamesAndCodePages)
{
    // Backslashes are stored as slashes; names the OEM code page cannot
    // hold are stored as flagged UTF-8.
    CZipMemFile memory;
    CZipArchive zip;
    // The archive is written into memory, closed and reopened read-only from the same buffer, so
    // the checks see names as parsed back from the central directory.
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    AddMemory(zip, "a\\b\\c.txt", "1");
    AddMemory(zip, "Grüße.txt", "2");
    AddMemory(zip, "€uro.txt", "3");
    zip.Close();
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    const CZipFileHeader* h = zip.GetEntryHeader(0);
    EXPECT_EQ(h->m_rawName.View(), "a/b/c.txt");
    EXPECT_EQ(Name(zip, 0), "a/b/c.txt");
    EXPECT_EQ(zip.GetEntryHeader(1)->m_rawName.View(),
        "Gr\x81\xe1"
        "e.txt"); // code page 437
    // This name fits the OEM page, so it is stored in that page and not flagged as UTF-8.
    EXPECT_EQ(zip.GetEntryHeader(1)->m_flags & CZipFileHeader::kFlagUtf8, 0);
    EXPECT_EQ(Name(zip, 1), "Grüße.txt");
    EXPECT_NE(zip.GetEntryHeader(2)->m_flags & CZipFileHeader::kFlagUtf8, 0);
    EXPECT_EQ(Name(zip, 2), "€uro.txt");
    zip.Close();
}

TEST(ZipFileHeader, LibraryRecordCarriesCodePageAndName)
{
    // A central header whose library record says: code page 850, name in
    // the record ("Ñ.txt" in 850 is A5 2E 74 78 74).
    CZipFileHeader header;
    header.SetName(u"placeholder");
    header.SetSystemCompatibility(0);
    // Eleven bytes including zeros; the explicit length keeps them, where constructing from the
    // bare char pointer would stop at the first zero byte.
    const std::string record("\x01\x03\x52\x03\x00\x00\xA5.txt", 11);
    CZipExtraRecord& r = header.m_centralExtra.Append(CZipFileHeader::kLibraryRecordId);
    r.m_data.Assign(record);
    CZipMemFile memory;
    CZipStorage storage;
    storage.AttachMemory(memory, CZipArchive::kCreate);
    storage.m_currentVolume = 0;
    header.m_nameCodePage = 850;
    header.m_nameInExtra = true;
    header.SetName(u"Ñ.txt");
    header.WriteCentralRecord(storage);
    // Flushes the storage's write buffer into the memory file before it is rewound and read back
    // through the same storage.
    storage.WriteOutBuffer();
    memory.SeekToBegin();
    CZipFileHeader read;
    CZipStringSettings settings;
    // Settings are left at their defaults, so code page 850 and the name location can only come
    // from the library record, which must also survive byte for byte.
    ASSERT_TRUE(read.ReadCentralRecord(storage, settings, true));
    EXPECT_EQ(read.m_nameCodePage, 850u);
    EXPECT_TRUE(read.m_nameInExtra);
    EXPECT_EQ(read.GetEntryName(), u"Ñ.txt");
    const CZipExtraRecord* written = read.m_centralExtra.Find(CZipFileHeader::kLibraryRecordId);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->m_data.View(), record);
}

TEST(ZipPathComponent, PartsOfPaths)
{
    struct Case {
        std::u16string path;
        std::u16string prefix, drive, folder, title, extension, fileName, fullPath;
    };
    // FullPath joins drive and folder with "/", so backslashed inputs come back mixed; a bare name
    // gets "./", and "..." keeps its name though its title is ".." with no extension.
    const std::vector<Case> cases = {
        {u"/home/u/file.tar.gz", u"/", u"", u"home/u", u"file.tar", u"gz", u"file.tar.gz", u"/home/u/file.tar.gz"},
        {u"\\\\?\\C:\\data\\f.txt", u"\\\\?\\", u"C:", u"data", u"f", u"txt", u"f.txt", u"\\\\?\\C:/data/f.txt"},
        {u"\\\\server\\share\\x.txt", u"\\\\", u"", u"server\\share", u"x", u"txt", u"x.txt",
            u"\\\\server\\share/x.txt"},
        {u"name", u"", u"", u"", u"name", u"", u"name", u"./name"},
        {u"a/...", u"", u"", u"a", u"..", u"", u"...", u"a/..."},
    };
    for (const Case& c : cases) {
        const CZipPathComponent parts(c.path);
        SCOPED_TRACE(zippath::ToNative(c.path));
        EXPECT_EQ(parts.Prefix(), c.prefix);
        EXPECT_EQ(parts.Drive(), c.drive);
        EXPECT_EQ(parts.Folder(), c.folder);
        EXPECT_EQ(parts.Title(), c.title);
        EXPECT_EQ(parts.Extension(), c.extension);
        EXPECT_EQ(parts.FileName(), c.fileName);
        EXPECT_EQ(parts.FullPath(), c.fullPath);
    }
    CZipPathComponent parts(u"/tmp/arch.zip");
    // Leading dots are dropped, so the extension becomes "z01" and FileName rebuilds "arch" + "."
    // + "z01".
    parts.ReplaceExtension(u"..z01");
    EXPECT_EQ(parts.FullPath(), u"/tmp/arch.z01");
}

TEST(ZipPlatform, FolderTreeAndTempNames)
{
    TempDir dir;
    const std::u16string deep = U(dir / "a" / "b" / "c");
    // The trailing separator is stripped first, and the missing parents a and b are created on the
    // way down.
    EXPECT_TRUE(CZipOs::MakeFolderTree(deep + u"/"));
    // PathExists answers -1 for a folder, 1 for a file and 0 for nothing.
    EXPECT_EQ(CZipOs::PathExists(deep), -1);
    EXPECT_TRUE(CZipOs::MakeFolderTree(deep)); // exists already

    const std::u16string temp = CZipOs::MakeTempFileName(U(dir.Path()), 10);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(CZipOs::PathExists(temp), 1);
    EXPECT_NE(zippath::ToNative(temp).find("/ZAR"), std::string::npos);
    // No folder can offer ~0ull free bytes, so every candidate is skipped and the name comes back
    // empty.
    EXPECT_TRUE(CZipOs::MakeTempFileName(U(dir.Path()), ~0ull).empty());

    CZipAutoBuffer buffer;
    EXPECT_EQ(CZipOs::EncodeText(u"", buffer, CZipOs::kCpOem), 0);
    EXPECT_EQ(buffer.GetSize(), 0u);
}
