/*
 * Exercises CZipStorage through CZipArchive on files in a temporary folder, and directly on a
 * memory file. The tests write a split archive and read it back with this library and with an
 * independent Python reader. They also check that a split archive fitting one volume collapses
 * into a plain one, that spanned archives are refused, and the rules for short reads and backward
 * signature search. The split tests check names and sizes on disk, so they depend on VolumeName's
 * .zNN scheme.
 */
#include "filler/zip/zip_storage.h"

#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_test_support.h"

#include <gtest/gtest.h>

using namespace ziptest;

TEST(ZipStorage, SplitArchiveOverSeveralVolumes)
{
    TempDir dir;
    const fs::path path = dir / "split.zip";
    // 150000 bytes are more than two 65536-byte volumes hold, so if they stay uncompressed the
    // archive needs at least three files, as the checks below expect.
    const std::string big = RandomData(150000, 3);
    const std::string text = TextData(40000, 4);
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreateSegmented, 65536));
        AddMemory(zip, "big.bin", big);
        AddMemory(zip, "text.txt", text);
        // Adding with the efficiency check goes through a temporary archive:
        // copied from it when compression paid, added again stored when not.
        AddMemory(
            zip, "noise.bin", RandomData(3000, 5), -1, CZipArchive::kSmartDefault | CZipArchive::kSmartCheckEfficiency);
        AddMemory(zip, "checked.txt", TextData(30000, 6), -1,
            CZipArchive::kSmartDefault | CZipArchive::kSmartCheckEfficiency);
        zip.Close();
    }
    ASSERT_TRUE(fs::exists(dir / "split.z01"));
    ASSERT_TRUE(fs::exists(dir / "split.z02"));
    ASSERT_TRUE(fs::exists(path));
    // The first volume must start with the descriptor signature that OpenPath writes for a split
    // archive.
    EXPECT_EQ(ReadFile(dir / "split.z01").substr(0, 4), std::string("PK\x07\x08", 4));
    // No record here is larger than a volume, so MakeRoom never has to enlarge one past the size
    // given.
    for (const auto& volume : fs::directory_iterator(dir.Path()))
        EXPECT_LE(fs::file_size(volume.path()), 65536u) << volume.path();

    {
        CZipArchive zip;
        // A volume size of 1 on opening selects split without asking the drive. The entries are
        // read out of order, so the storage must switch volumes in both directions.
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly, 1));
        ASSERT_EQ(zip.GetCount(), 4);
        EXPECT_EQ(ReadEntry(zip, 0), big);
        // The 30000-byte text is expected deflated (8), while the 3000 noise bytes fall back to
        // stored (0).
        EXPECT_EQ(zip.GetEntryHeader(3)->GetMethod(), 8);
        EXPECT_EQ(ReadEntry(zip, 3), TextData(30000, 6));
        EXPECT_EQ(ReadEntry(zip, 1), text);
        EXPECT_EQ(zip.GetEntryHeader(2)->GetMethod(), 0);
        EXPECT_EQ(ReadEntry(zip, 2), RandomData(3000, 5));
        zip.Close();
    }
    // An independent reader of the split layout (Python's struct and zlib):
    // each central header names its volume and the offset in it; every
    // entry inflates to its CRC.
    const ToolResult checked = RunPython(R"(
import struct, sys, zlib
base = sys.argv[1]
end = open(base + ".zip", "rb").read()
e = end.rfind(b"PK\x05\x06")
this_disk, cd_disk, _, total, cd_size, cd_offset, _ = struct.unpack("<4H2LH", end[e + 4:e + 22])
volumes = [open(base + ".z%02d" % (v + 1), "rb").read() for v in range(this_disk)] + [end]
starts = [sum(len(v) for v in volumes[:i]) for i in range(len(volumes))]
data = b"".join(volumes)
assert volumes[0][:4] == b"PK\x07\x08"
p = starts[cd_disk] + cd_offset
for _ in range(total):
    (sig, _, _, flags, method, _, _, crc, csize, usize, nlen, xlen, clen, disk, _, _, offset) = struct.unpack("<L6H3L5H2L", data[p:p + 46])
    assert sig == 0x02014B50
    name = data[p + 46:p + 46 + nlen].decode()
    p += 46 + nlen + xlen + clen
    local = starts[disk] + offset
    lnlen, lxlen = struct.unpack("<2H", data[local + 26:local + 30])
    body = data[local + 30 + lnlen + lxlen:][:csize]
    raw = zlib.decompress(body, -15) if method == 8 else body
    assert len(raw) == usize and zlib.crc32(raw) == crc, name
    print(name, "ok")
)",
        {(dir / "split").string()});
    // The output follows central-directory order, which is the order of adding.
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "big.bin ok\ntext.txt ok\nnoise.bin ok\nchecked.txt ok\n");
}

TEST(ZipStorage, SplitArchiveThatFitsOneVolumeBecomesAPlainArchive)
{
    TempDir dir;
    const fs::path path = dir / "small.zip";
    {
        CZipArchive zip;
        // A 1 MiB volume holds both entries, so FinishSegmented finds only volume 0 and keeps a
        // plain archive.
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreateSegmented, 1 << 20));
        AddMemory(zip, "a.txt", TextData(5000, 1));
        AddMemory(zip, "b.txt", "bb");
        zip.Close();
    }
    EXPECT_FALSE(fs::exists(dir / "small.z01"));
    const std::string bytes = ReadFile(path);
    // A plain archive is expected: a local header at offset 0, with no leading descriptor
    // signature and no descriptor flag, and writable after reopening.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    const ToolResult tested = RunTool({"unzip", "-t", path.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpen));
    EXPECT_EQ(zip.GetEntryHeader(0)->m_flags & CZipFileHeader::kFlagDescriptor, 0);
    EXPECT_EQ(zip.GetEntryHeader(0)->m_localHeaderOffset, 0u);
    EXPECT_EQ(ReadEntry(zip, 0), TextData(5000, 1));
    EXPECT_EQ(ReadEntry(zip, 1), "bb");
    EXPECT_FALSE(zip.IsReadOnly());
    zip.Close();

    // Encrypted entries keep their data descriptors through the conversion.
    const fs::path secret = dir / "secret.zip";
    ASSERT_TRUE(zip.Open(U(secret), CZipArchive::kCreateSegmented, 1 << 20));
    // The first entry is added without a password and the second with one, so only entry 1 is
    // encrypted.
    AddMemory(zip, "plain.txt", "no password"); // before the password is set
    ASSERT_TRUE(zip.SetEntryPassword(u"pw"));
    AddMemory(zip, "hidden.txt", TextData(7000, 2));
    zip.Close();
    const ToolResult tested2 = RunTool({"unzip", "-t", "-P", "pw", secret.string()});
    EXPECT_EQ(tested2.exitCode, 0) << tested2.output;
    ASSERT_TRUE(zip.Open(U(secret), CZipArchive::kOpenReadOnly));
    ASSERT_TRUE(zip.SetEntryPassword(u"pw"));
    EXPECT_EQ(ReadEntry(zip, 0), "no password");
    EXPECT_EQ(ReadEntry(zip, 1), TextData(7000, 2));
    EXPECT_NE(zip.GetEntryHeader(1)->m_flags & CZipFileHeader::kFlagDescriptor, 0);
    zip.Close();
}

TEST(ZipStorage, SpannedArchivesAreRefused)
{
    TempDir dir;
    CZipArchive zip;
    // -1 asks OpenPath for spanned volumes, which throws kSpanned.
    EXPECT_EQ(ZipErrorOf([&] { zip.Open(U(dir / "spanned.zip"), CZipArchive::kCreateSegmented, -1); }),
        CZipException::kSpanned);
    // kCloseAfterException closes without writing anything buffered and must still leave the
    // archive closed.
    zip.Close(CZipArchive::kCloseAfterException);
    EXPECT_TRUE(zip.IsClosed());
    // A volume size of 0 is refused as well, here seen as Open returning false.
    EXPECT_FALSE(zip.Open(U(dir / "bad.zip"), CZipArchive::kCreateSegmented, 0));
}

TEST(ZipStorage, ReadsAndSearches)
{
    CZipMemFile memory;
    const std::string bytes = std::string(40000, 'x') + "SIGN" + std::string(40000, 'y') + "SIGN" + "tail";
    memory.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    CZipStorage storage;
    storage.AttachMemory(memory, CZipArchive::kOpenReadOnly);
    // AttachMemory leaves the volume unset in read modes; these two lines do what
    // LearnSegmentation(0) would.
    storage.m_currentVolume = 0;
    storage.m_segmentMode = CZipStorage::kNotSegmented;
    char buffer[8];
    EXPECT_EQ(storage.Read(buffer, 0, true), 0u);
    const std::uint32_t signature = 'S' | ('I' << 8) | ('G' << 16) | ('N' << 24);
    memory.SeekToEnd();
    // A depth of 1000 covers only the last 1000 bytes, which hold the second SIGN at 40000 + 4 +
    // 40000 = 80004.
    EXPECT_EQ(storage.FindSignatureBackwards(signature, 1000), 80004u);
    memory.Seek(80004, CZipAbstractFile::kBegin);
    // From 80004 the match there is excluded, because a match must end at or before the start. The
    // search then steps back through 32768-byte blocks to offset 40000.
    EXPECT_EQ(storage.FindSignatureBackwards(signature, ~0ull), 40000u); // across search blocks
    memory.Seek(40000, CZipAbstractFile::kBegin);
    // Nothing before offset 40000 matches, so the result is kNotFound.
    EXPECT_EQ(storage.FindSignatureBackwards(signature, ~0ull), CZipStorage::kNotFound);
    memory.Seek(-2, CZipAbstractFile::kEnd);
    // Only two bytes remain, and storage that is not segmented cannot continue in another volume,
    // so the read of 8 is kDamaged even without atOnce.
    EXPECT_EQ(ZipErrorOf([&] { storage.Read(buffer, 8, false); }), CZipException::kDamaged);
    // true skips writing the buffer; the memory file stays open for its owner.
    storage.CloseStorage(true);
}
