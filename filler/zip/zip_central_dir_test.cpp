/*
 * Tests that damaged central directories are refused with the right exception codes, starting from
 * a two-entry archive built in memory. Each case changes one field or byte of a copy, then opens
 * it and extracts every entry. Other tests cover an end record behind the longest comment, an
 * archive behind a stub, and entries listed in local-header order though the directory reverses
 * them.
 */
#include "filler/zip/zip_central_dir.h"

#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_bytes.h"
#include "filler/zip/zip_test_support.h"
#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ziptest;
using namespace zipbytes;

namespace {

std::string BaseArchive()
{
    // Two text entries written to memory; every test changes a copy of these bytes.
    CZipMemFile memory;
    CZipArchive zip;
    zip.OpenMemory(memory, CZipArchive::kCreate);
    AddMemory(zip, "one.txt", TextData(2000, 1));
    AddMemory(zip, "two.txt", TextData(3000, 2));
    zip.Close();
    return std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength());
}

void Put16At(std::string& s, size_t at, std::uint16_t v)
{
    // Writes little-endian values at a byte offset, the way the end record and central header
    // fields are stored.
    pio::StoreU16LE(reinterpret_cast<std::uint8_t*>(s.data() + at), v);
}
void Put32At(std::string& s, size_t at, std::uint32_t v)
{
    pio::StoreU32LE(reinterpret_cast<std::uint8_t*>(s.data() + at), v);
}

// Opens the bytes as an archive; returns the error code, 0 when it opened
// (then the entries are read as well, whose errors count too).
int OpenCode(const std::string& bytes, int* count = nullptr)
{
    CZipMemFile memory;
    memory.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    CZipArchive zip;
    try {
        zip.OpenMemory(memory, CZipArchive::kOpenReadOnly);
        if (count)
            *count = zip.GetCount();
        // Every entry is extracted, so errors in local headers and data show up as well, not only
        // directory errors.
        for (ZipIndex i = 0; i < zip.GetCount(); ++i) {
            CZipMemFile out;
            zip.ExtractEntryToMemory(i, out);
        }
        zip.Close();
    } catch (const CZipException& e) {
        // The archive is closed in its after-exception mode before the code is returned.
        zip.Close(CZipArchive::kCloseAfterException);
        return e.GetCode();
    }
    return 0;
}

} // namespace

TEST(ZipCentralDir, DamagedDirectoriesGiveTheirCodes)
{
    const std::string base = BaseArchive();
    // The last end signature, the first central header and the one after it are located. The cases
    // then write to end+8 and end+10 (the counts), end+12 (the size), end+16 (the offset), end+20
    // (the comment length) and second+42 (the second entry's local-header offset).
    const size_t end = base.rfind("PK\x05\x06");
    const size_t central = base.find("PK\x01\x02");
    const size_t second = base.find("PK\x01\x02", central + 4);
    ASSERT_NE(end, std::string::npos);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int code;
    };
    const std::vector<Case> cases = {
        {"intact", [](std::string&) {}, 0},
        {"no end record", [&](std::string& s) { s.resize(end); }, CZipException::kNoEndRecord},
        {"cut in the central directory", [&](std::string& s) { s.erase(second, 20); }, CZipException::kDamaged},
        {"cut in the end record", [&](std::string& s) { s.resize(end + 10); }, CZipException::kDamaged},
        {"empty file", [](std::string& s) { s.clear(); }, CZipException::kNoEndRecord},
        {"size 0 with entries", [&](std::string& s) { Put32At(s, end + 12, 0); }, CZipException::kDamaged},
        {"more entries than the size holds", [&](std::string& s) { Put16At(s, end + 10, 400); },
            CZipException::kDamaged},
        // A count wrapped past 65535 (200,005 members counted as 3,397)
        // leaves central headers behind the counted ones.
        {"fewer entries counted than the directory holds",
            [&](std::string& s) {
                // The directory size still covers two headers and passes the 46-byte check, so
                // Load meets a second central signature where the count ends.
                Put16At(s, end + 8, 1);
                Put16At(s, end + 10, 1);
            },
            CZipException::kTooManyEntries},
        {"directory offset past the end", [&](std::string& s) { Put32At(s, end + 16, 0x7FFFFFF0); },
            CZipException::kDamaged},
        {"broken central signature", [&](std::string& s) { s[second] = 'X'; }, CZipException::kDamaged},
        {"broken local signature", [](std::string& s) { s[0] = 'X'; }, CZipException::kDamaged},
        {"local header offset past the end", [&](std::string& s) { Put32At(s, second + 42, 0x00FFFFFF); },
            CZipException::kDamaged},
        {"two entries at one offset", [&](std::string& s) { Put32At(s, second + 42, 0); }, CZipException::kDamaged},
        {"local flags differ", [](std::string& s) { s[6] = static_cast<char>(s[6] ^ 0x08); }, CZipException::kDamaged},
        {"Zip64 marker with locator",
            [&](std::string& s) {
                // A total count of 0xFFFF sets off the Zip64 check. A 20-byte block beginning with
                // the locator signature is put in front of the end record, where the backward
                // search finds it.
                Put16At(s, end + 10, 0xFFFF);
                std::string locator("PK\x06\x07", 4);
                locator.resize(20, '\0');
                s.insert(end, locator);
            },
            CZipException::kZip64},
    };
    for (const Case& c : cases) {
        // Every case damages its own fresh copy.
        std::string bytes = base;
        c.damage(bytes);
        EXPECT_EQ(OpenCode(bytes), c.code) << c.what;
    }
}

TEST(ZipCentralDir, FindsTheEndRecordBehindComments)
{
    std::string bytes = BaseArchive();
    const size_t end = bytes.rfind("PK\x05\x06");
    // The longest comment the format allows.
    Put16At(bytes, end + 20, 0xFFFF);
    // The end record now starts exactly 22 + 65535 bytes from the end of the file, the deepest the
    // search reaches.
    bytes += std::string(0xFFFF, 'c');
    int count = 0;
    EXPECT_EQ(OpenCode(bytes, &count), 0);
    EXPECT_EQ(count, 2);
    // One byte more, and the end record is out of reach.
    std::string tooFar = bytes + "c";
    EXPECT_EQ(OpenCode(tooFar), CZipException::kNoEndRecord);
}

TEST(ZipCentralDir, ArchiveBehindAStub)
{
    // 1000 random bytes in front: Load computes m_bytesBeforeZip as 1000 while the offsets stay
    // relative to the archive.
    const std::string stub = RandomData(1000, 5);
    std::string bytes = stub + BaseArchive();
    CZipMemFile memory;
    memory.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    EXPECT_EQ(zip.GetStorage()->m_bytesBeforeZip, 1000u);
    EXPECT_EQ(zip.GetEntryHeader(0)->m_localHeaderOffset, 0u);
    EXPECT_EQ(ReadEntry(zip, 1), TextData(3000, 2));
    zip.Close();
}

TEST(ZipCentralDir, EntriesInLocalHeaderOrder)
{
    // Python writes the central directory in the order we give; the
    // archive lists entries in the order of their local headers.
    TempDir dir;
    // Python writes the central directory reversed; Load's sort brings back the local-header
    // order.
    const ToolResult made = RunPython(R"(
import sys, zipfile, struct
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in ("first", "second", "third"):
        z.writestr(n, n)
    z.filelist.reverse()
)",
        {(dir / "order.zip").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(dir / "order.zip"), CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 3);
    EXPECT_EQ(Name(zip, 0), "first");
    EXPECT_EQ(Name(zip, 2), "third");
    EXPECT_EQ(ReadEntry(zip, 1), "second");
    zip.Close();
}
