/*
 * Tests for the memory and disk files behind the zip library. The memory-file tests check how
 * capacity grows in steps of the grow step, how truncating and growing move the position, that
 * every byte growth exposes is zero, and which seeks and lengths raise the memory-file error code.
 * The disk-file test checks what the open flags do and the errno codes that failures raise. The
 * last test covers a memory file over borrowed bytes, which it reads in place and refuses to
 * change.
 */
#include "filler/zip/zip_file.h"

#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ziptest;

namespace {

// Runs `action` and returns the code of the CZipException it raises, or 0 when it returns
// normally. Any other exception passes through to the test.
int CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CZipException& e) {
        return e.GetCode();
    }
    return 0;
}

} // namespace

TEST(ZipMemFile, GrowthSeekAndLength)
{
    CZipMemFile file;
    EXPECT_TRUE(file.IsClosed());
    EXPECT_EQ(file.GetLength(), 0u);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);

    const std::string data = TextData(3000);
    file.Write(data.data(), 3000);
    // The default grow step of 1024 rounds 3000 bytes up to three steps: 3 × 1024 = 3072.
    EXPECT_EQ(file.GetCapacity(), 3072u);
    EXPECT_EQ(file.GetLength(), 3000u);
    EXPECT_EQ(file.GetPosition(), 3000u);

    // Truncating moves the position to the new end; growing does not.
    file.Seek(20, CZipAbstractFile::kBegin);
    // The position was 20, which is past the new length of 5, so it is pulled back to the end.
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    EXPECT_EQ(file.GetPosition(), 5u);
    file.Seek(20, CZipAbstractFile::kBegin);
    // Growing to 5000 rounds the capacity up to 5 × 1024 = 5120 and leaves the position at 20.
    file.SetLength(5000);
    EXPECT_EQ(file.GetLength(), 5000u);
    EXPECT_EQ(file.GetCapacity(), 5120u);
    EXPECT_EQ(file.GetPosition(), 20u);

    EXPECT_EQ(file.Seek(123, 7), 20u); // an unknown origin moves nothing
    // The length is 5000, so −10 from the end gives 4990. The next seek goes back from there to 0.
    EXPECT_EQ(file.Seek(-10, CZipAbstractFile::kEnd), 4990u);
    EXPECT_EQ(file.Seek(-4990, CZipAbstractFile::kCurrent), 0u);
}

TEST(ZipMemFile, SeekBeyondTheEndThenWrite)
{
    CZipMemFile file;
    // A seek past the end leaves the length at 0, but it allocates one grow step.
    EXPECT_EQ(file.Seek(10, CZipAbstractFile::kBegin), 10u);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetCapacity(), 1024u);
    char c;
    // There are no bytes at position 10 yet, so the read returns 0.
    EXPECT_EQ(file.Read(&c, 1), 0u);
    file.Write("x", 1);
    EXPECT_EQ(file.GetLength(), 11u);
    // The bytes the write skipped over are zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), 11), std::string(10, '\0') + "x");
}

TEST(ZipMemFile, BytesExposedByGrowthAreZero)
{
    CZipMemFile file;
    const std::string data(100, 'A');
    file.Write(data.data(), 100);
    // Shrinking and then growing again must not bring back the old 'A' bytes.
    file.SetLength(10);
    file.SetLength(100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()) + 10, 90), std::string(90, '\0'));
    // Here the gap is made by a write at position 60, past the length of 10, rather than by
    // SetLength.
    file.SetLength(10);
    file.Seek(60, CZipAbstractFile::kBegin);
    file.Write("B", 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()) + 10, 50), std::string(50, '\0'));
}

// A length set for overwriting leaves only the caller's bytes unwritten:
// every byte past it is zero, now and after the length shrinks and grows.
TEST(ZipMemFile, LengthForOverwriteKeepsTheRestZero)
{
    CZipMemFile file(4096);
    // A grow step of 4096 makes the capacity larger than the 100 bytes asked for, so the check
    // below covers the spare bytes past the length as well.
    file.SetLengthForOverwrite(100);
    ASSERT_EQ(file.GetLength(), 100u);
    ASSERT_GE(file.GetCapacity(), 100u);
    std::memset(file.GetData(), 'A', 100);
    const std::uint32_t capacity = file.GetCapacity();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()) + 100, capacity - 100),
        std::string(capacity - 100, '\0'));
    file.SetLength(10);
    file.SetLength(100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()) + 10, 90), std::string(90, '\0'));
    // The bytes where they lie, and nothing past the end.
    EXPECT_EQ(file.View(0, 10), file.GetData());
    EXPECT_EQ(file.View(95, 5), file.GetData() + 95);
    // 95 + 6 ends one byte past the length of 100. A position past the end yields null even for a
    // count of zero.
    EXPECT_EQ(file.View(95, 6), nullptr);
    EXPECT_EQ(file.View(101, 0), nullptr);
}

TEST(ZipMemFile, RefusesWhatItCannotHold)
{
    CZipMemFile file;
    file.Write("abc", 3);
    // With length 3, each case leaves the range a 32-bit file can hold: a negative result (−1,
    // 3−4, 3−4) or one of 2^32 or more (0x100000000, or 3 + 0xFFFFFFFF).
    const std::vector<std::function<void()>> refused = {
        [&] { file.Seek(-1, CZipAbstractFile::kBegin); },
        [&] { file.Seek(-4, CZipAbstractFile::kEnd); },
        [&] { file.Seek(-4, CZipAbstractFile::kCurrent); },
        [&] { file.Seek(0x100000000ll, CZipAbstractFile::kBegin); },
        [&] { file.Seek(0xFFFFFFFFll, CZipAbstractFile::kEnd); },
        [&] { file.SetLength(0x100000000ull); },
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(CodeOf(refused[i]), CZipException::kZlibMemory) << i;
    // The refused calls left the length and the position as they were.
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.GetPosition(), 3u);

    // A closed memory file has no grow step left.
    file.Close();
    EXPECT_TRUE(file.IsClosed());
    EXPECT_EQ(CodeOf([&] { file.Write("x", 1); }), CZipException::kZlibMemory);
}

TEST(ZipFile, OpenFlagsAndErrors)
{
    TempDir dir;
    const fs::path path = dir / "f.bin";
    WriteFile(path, "0123456789");
    {
        // 0x41 is kRead | kNoTruncate in the header's flags.
        CZipFile file(U(path), 0x41); // read-only: not truncated
        EXPECT_EQ(file.GetLength(), 10u);
        char buffer[4];
        EXPECT_EQ(file.Read(buffer, 4), 4u);
        EXPECT_EQ(file.GetPosition(), 4u);
        // The descriptor was opened read-only, so the write fails with EBADF from the system call.
        EXPECT_EQ(CodeOf([&] { file.Write("x", 1); }), EBADF);
    }
    {
        // 0x23 is kRead | kWrite | kCreate. Without kNoTruncate the existing ten bytes are
        // dropped.
        CZipFile file(U(path), 0x23); // create, read-write: truncated
        EXPECT_EQ(file.GetLength(), 0u);
        file.Write("abc", 3);
        file.SetLength(1);
        EXPECT_EQ(file.GetLength(), 1u);
        EXPECT_EQ(file.GetFilePath(), U(path));
        file.Close();
        EXPECT_TRUE(file.IsClosed());
        // Close forgets the path as well as the descriptor.
        EXPECT_TRUE(file.GetFilePath().empty());
    }
    CZipFile missing;
    // With throwOnError false, a missing file makes Open return false. With true, the call below
    // raises instead, carrying ENOENT and the path.
    EXPECT_FALSE(missing.Open(U(dir / "missing"), 0x41, false));
    try {
        missing.Open(U(dir / "missing"), 0x41, true);
        ADD_FAILURE();
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCode(), ENOENT);
        EXPECT_EQ(e.GetFileName(), U(dir / "missing"));
    }
}

// A memory file over bytes the caller keeps reads them where they lie (a
// large member is not copied to be deflated) and refuses every change.
TEST(ZipMemFile, BorrowedBytesAreReadInPlaceAndNeverChanged)
{
    const std::string bytes = "borrowed bytes";
    // The constructor keeps the pointer. GetData returns the caller's own bytes, not a copy.
    CZipMemFile file(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()));
    EXPECT_EQ(file.GetData(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(file.GetLength(), bytes.size());
    char read[32] = {};
    EXPECT_EQ(file.Read(read, sizeof(read)), bytes.size());
    EXPECT_EQ(std::string(read), bytes);
    file.SeekToBegin();
    const std::vector<std::function<void()>> refused = {
        [&] { file.Write("x", 1); },
        [&] { file.SetLength(2); },
        [&] { file.SetLengthForOverwrite(40); },
        [&] { file.Seek(40, CZipAbstractFile::kBegin); },
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(CodeOf(refused[i]), CZipException::kZlibMemory) << i;
    // After every refused call the caller's bytes are unchanged.
    EXPECT_EQ(bytes, "borrowed bytes");
    EXPECT_EQ(file.GetLength(), bytes.size());
}
