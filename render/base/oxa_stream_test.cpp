/*
 * Checks the stream family through its public calls: growable and block-wise memory streams, the
 * read-only view, the default GetSize and CopyTo of the base class, zlib and Base64 transforms,
 * and file streams that replace their target whole. Each test builds its own streams and, where
 * files are involved, its own TempDir, so no test depends on another. Bytes turns text into a byte
 * vector that compares directly with decoder output. ReadFile reads a file back in binary so that
 * CR LF and zero bytes arrive unchanged. One test runs python3 to show that the zlib and Base64
 * output is standard.
 */
#include "render/base/oxa_log.h"
#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"
#include "render/base/oxa_test_support.h"
#include "testing/run_program.h"
#include "testing/scoped_file_size_limit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives the decoded Base64 results something to compare with directly in EXPECT_EQ.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps CR LF pairs and zero bytes as they are on disk, which the file and Base64
    // checks compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------

TEST(OxaMemoryStream, GetPeekUngetAndEnd)
{
    OxaMemoryStream s("ab", 2);
    EXPECT_EQ(s.Peek(), 'a');
    EXPECT_EQ(s.Get(), 'a');
    EXPECT_EQ(s.Peek(), 'b');
    EXPECT_EQ(s.Get(), 'b');
    EXPECT_TRUE(s.IsEnd());
    EXPECT_EQ(s.Get(), -1);
    EXPECT_EQ(s.Peek(), -1);
    // The failed Get at the end moved nothing, so Unget steps back from position 2 to 1 and the
    // last byte is read again.
    s.Unget();
    EXPECT_EQ(s.Get(), 'b');
    uint8_t byte = 0;
    s.Rewind();
    OxaMemoryStream spaces(" \t\n", 3);
    EXPECT_TRUE(spaces.ReadByte(byte)); // white space is read like any byte
    EXPECT_EQ(byte, ' ');
}

TEST(OxaMemoryStream, SeekRules)
{
    OxaMemoryStream s("0123456789", 10);
    EXPECT_EQ(s.Seek(4, kOxaSeekSet), 4);
    // From position 4, an offset of -5 lands at -1, before the start: the seek is refused and the
    // stream fails, but the position is not moved.
    EXPECT_EQ(s.Seek(-5, kOxaSeekCurrent), -1);
    EXPECT_FALSE(s.IsGood());
    EXPECT_EQ(s.Tell(), 4); // the position stays
    s.Rewind();
    // Rewind clears the failure left by the refused seek.
    EXPECT_TRUE(s.IsGood());
    EXPECT_EQ(s.Seek(3, kOxaSeekSet), 3);
    EXPECT_EQ(s.Seek(2, kOxaSeekCurrent), 5);
    // End-relative: length 10 plus -1 gives 9, the last byte.
    EXPECT_EQ(s.Seek(-1, kOxaSeekEnd), 9);
    EXPECT_EQ(s.Get(), '9');
    EXPECT_EQ(s.Seek(1, 7), -1); // an unknown origin
    // Past the end: the position moves and the length stays until a write;
    // the gap reads as zeros.
    EXPECT_EQ(s.Seek(20, kOxaSeekSet), 20);
    EXPECT_EQ(s.GetLength(), 10);
    EXPECT_EQ(s.Get(), -1);
    // The write at position 20 makes the length 21; bytes 10 to 19 are the gap, so index 15 reads
    // zero.
    s.Write("x", 1);
    EXPECT_EQ(s.GetLength(), 21);
    EXPECT_EQ(s.GetSize(), 21);
    EXPECT_EQ(s.GetData()[15], 0);
}

// A seek allocates nothing, however far it goes: an offset read from a
// damaged file must not reserve gigabytes. Only a write past the end makes
// the room, and never beyond the size limit.
TEST(OxaMemoryStream, ASeekPastTheEndAllocatesNothing)
{
    OxaMemoryStream s("abc", 3);
    const int64_t capacity = s.GetCapacity();
    // Capacity is compared before and after to show that a 1 GiB target reserves no memory.
    EXPECT_EQ(s.Seek(int64_t(1) << 30, kOxaSeekSet), int64_t(1) << 30);
    EXPECT_EQ(s.GetCapacity(), capacity);
    uint8_t byte = 0;
    EXPECT_EQ(s.Read(&byte, 1), 0); // a short read, no more
    s.SetMaxSize(8192);
    // With the limit at 8192, target 8193 lies beyond it and is refused; 8190 is still inside.
    EXPECT_EQ(s.Seek(8193, kOxaSeekSet), -1);
    EXPECT_EQ(s.Seek(8190, kOxaSeekSet), 8190);
    // 8190 + 3 = 8193 passes the limit, so the whole write is refused rather than cut short, and
    // the length stays 3.
    EXPECT_EQ(s.Write("xyz", 3), 0); // beyond the limit: nothing written
    EXPECT_EQ(s.GetLength(), 3);
    // 8190 + 2 = 8192 ends exactly at the limit, which is allowed, and the length becomes 8192.
    EXPECT_EQ(s.Write("xy", 2), 2);
    EXPECT_EQ(s.GetLength(), 8192);

    OxaBlockMemoryStream block;
    block.Write("abc", 3);
    EXPECT_EQ(block.Seek(int64_t(1) << 30, kOxaSeekSet), int64_t(1) << 30);
    EXPECT_EQ(block.Read(&byte, 1), 0);
    // The block stream follows the same rule: the write at 5000 makes the length 5001, and offset
    // 4000 lies in the gap.
    block.Seek(5000, kOxaSeekSet);
    EXPECT_EQ(block.Write("z", 1), 1);
    EXPECT_EQ(block.GetLength(), 5001);
    block.Seek(4000, kOxaSeekSet);
    EXPECT_EQ(block.Get(), 0); // the gap reads as zeros
}

// Many small writes grow the buffer by half each time, so that writing an
// image of many megabytes does not copy it thousands of times.
TEST(OxaMemoryStream, SmallWritesGrowTheBufferGeometrically)
{
    OxaMemoryStream s;
    const std::vector<uint8_t> chunk(16, 0xA5);
    int growths = 0;
    int64_t capacity = s.GetCapacity();
    // 1,048,576 writes of 16 bytes make 16 MiB. Growing by half from about 1 KiB needs about 24
    // growths (1.5 to the 24th is about 16384), far below 40; a fixed 1024-byte step would need
    // about 16,000.
    for (int i = 0; i < (16 << 20) / 16; ++i) {
        ASSERT_EQ(s.Write(chunk.data(), 16), 16);
        if (s.GetCapacity() != capacity) {
            capacity = s.GetCapacity();
            ++growths;
        }
    }
    EXPECT_EQ(s.GetLength(), 16 << 20);
    EXPECT_LT(growths, 40);
    EXPECT_EQ(s.GetData()[(16 << 20) - 1], 0xA5);
}

TEST(OxaMemoryStream, WriteGrowsReadLineAndClear)
{
    OxaMemoryStream s;
    // WriteString returns the stream, so Put chains after it.
    s.WriteString("first line\nsecond").Put('!');
    EXPECT_EQ(s.GetText(), "first line\nsecond!");
    s.Rewind();
    char line[64];
    // The count is the 10 stored bytes. The line feed is consumed but not counted, so the next
    // read starts at "second".
    EXPECT_EQ(s.ReadLine(line, sizeof line), 10);
    EXPECT_STREQ(line, "first line");
    // With room for only 3 bytes the buffer is filled and left unterminated, so it is compared as
    // a length-bounded string, not with STREQ.
    EXPECT_EQ(s.ReadLine(line, 3), 3); // full: not terminated
    EXPECT_EQ(std::string(line, 3), "sec");
    s.Clear();
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.Tell(), 0);
}

TEST(OxaMemoryStream, RefusesToGrowPastItsLimit)
{
    OxaMemoryStream s;
    s.SetMaxSize(100);
    std::vector<char> big(101, 'x');
    // 101 bytes exceed the limit of 100, so nothing is written and the stream is marked failed.
    EXPECT_EQ(s.Write(big.data(), 101), 0);
    EXPECT_FALSE(s.IsGood());
    s.Rewind();
    // After Rewind, a write of exactly the limit fits.
    EXPECT_EQ(s.Write(big.data(), 100), 100);
}

TEST(OxaMemoryStream, ReadAllFromSeekableAndPlainSources)
{
    OxaMemoryStream source("headerBODY", 10);
    // The source stands at 6, so only "BODY" is the rest to copy, and it is appended after the "<"
    // already in the target.
    source.Seek(6, kOxaSeekSet);
    OxaMemoryStream target;
    target.WriteString("<");
    EXPECT_EQ(target.ReadAllFrom(source), 4);
    EXPECT_EQ(target.GetText(), "<BODY");

    const std::string text(5000, 'q');
    OxaBlockMemoryStream block;
    // 5000 bytes spread over five 1024-byte blocks, the last one holding 904, so ReadAllFrom has
    // to read across block boundaries from a source that is not one buffer.
    block.Write(text.data(), static_cast<int64_t>(text.size()));
    block.Rewind();
    OxaMemoryStream fromBlock;
    EXPECT_EQ(fromBlock.ReadAllFrom(block), 5000);
    EXPECT_EQ(fromBlock.GetText(), text);
}

TEST(OxaBlockMemoryStream, CrossesBlocksAndCopiesWhole)
{
    OxaBlockMemoryStream s;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    // The first write fills part of block 0; the second spans into blocks 1 and 2 (3000 bytes need
    // three 1024-byte blocks).
    EXPECT_EQ(s.Write(text.data(), 1000), 1000);
    EXPECT_EQ(s.Write(text.data() + 1000, 2000), 2000);
    EXPECT_EQ(s.GetLength(), 3000);
    // Byte 1023 is the last of block 0 and 1024 the first of block 1, so these two Gets cross a
    // boundary.
    EXPECT_EQ(s.Seek(1023, kOxaSeekSet), 1023);
    EXPECT_EQ(s.Get(), text[1023]);
    EXPECT_EQ(s.Get(), text[1024]);
    s.Unget();
    EXPECT_EQ(s.Peek(), text[1024]);
    std::string back(3000, '\0');
    s.Rewind();
    // Asking for 5000 returns 3000: a short read, not an error.
    EXPECT_EQ(s.Read(back.data(), 5000), 3000);
    EXPECT_EQ(back, text);
    EXPECT_EQ(s.Get(), -1);
    // Unlike OxaMemoryStream, which answers -1 for an unknown origin, the block stream answers its
    // unchanged position.
    EXPECT_EQ(s.Seek(5, 9), 3000); // an unknown origin leaves the position

    OxaMemoryStream copy;
    s.Seek(100, kOxaSeekSet);
    // The block stream's own CopyTo starts from byte 0, so 3000 bytes are copied, not the 2900
    // after position 100.
    EXPECT_EQ(s.CopyTo(copy), 3000); // whatever the position
    EXPECT_EQ(copy.GetText(), text);
}

// A read-only view of bytes the caller keeps: reads, seeks that stop at
// the end, and the byte-wise calls.
TEST(OxaViewInStream, ReadsSeeksAndStopsAtTheEnd)
{
    const std::string text = "0123456789";
    OxaViewInStream s(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(s.IsSeekable());
    EXPECT_EQ(s.GetSize(), 10);
    struct Case {
        int64_t offset;
        int origin;
        int64_t answer; // the new position, or -1
        int64_t position; // where the stream stands after it
    };
    // Every case starts where the one before left off, so the order matters: 4, then 4 + 2 = 6,
    // then 10 - 3 = 7, then clamped to 10. The three refused cases leave 10 in place before the
    // last case returns to 0.
    const Case cases[] = {
        {4, kOxaSeekSet, 4, 4},
        {2, kOxaSeekCurrent, 6, 6},
        {-3, kOxaSeekEnd, 7, 7},
        {100, kOxaSeekSet, 10, 10}, // past the end: stops at the end
        {-11, kOxaSeekEnd, -1, 10}, // before the start: refused
        {0, 9, -1, 10}, // an unknown origin
        {INT64_MAX, kOxaSeekCurrent, -1, 10}, // no wrap-around
        {0, kOxaSeekSet, 0, 0},
    };
    for (const Case& c : cases) {
        // Printing the offset and origin names the failing case.
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.answer) << c.offset << " " << c.origin;
        EXPECT_EQ(s.Tell(), c.position) << c.offset << " " << c.origin;
    }
    char buffer[8] = {};
    EXPECT_EQ(s.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(s.Get(), '4');
    s.Unget();
    EXPECT_EQ(s.Peek(), '4');
    s.Seek(-2, kOxaSeekEnd);
    // From position 8 only two bytes remain.
    EXPECT_EQ(s.Read(buffer, 8), 2); // a short read at the end
    EXPECT_EQ(s.Read(buffer, 8), 0);
    EXPECT_TRUE(s.IsEnd());
    EXPECT_EQ(s.Get(), -1);
    s.Seek(5, kOxaSeekSet);
    OxaMemoryStream copy;
    // The base CopyTo copies only the rest, from 5 to 10.
    EXPECT_EQ(s.CopyTo(copy), 5);
    EXPECT_EQ(copy.GetText(), "56789");
    EXPECT_EQ(s.GetBytes().size(), 10u); // the bytes stay the caller's
}

// Without a size of its own, a stream that seeks tells its size by seeking
// to the end and back; one that cannot seek cannot tell.
TEST(OxaStreams, GetSizeKeepsThePosition)
{
    class SeekOnly final : public OxaInStream {
    public:
        // SeekOnly does not override GetSize, so the base version runs against a Seek whose end
        // lies at 42 and whose start position is 7.
        int64_t Read(void*, int64_t) override { return 0; }
        bool IsSeekable() const override { return seekable; }
        int64_t Seek(int64_t offset, int origin) override
        {
            const int64_t base = origin == kOxaSeekEnd ? 42 : (origin == kOxaSeekCurrent ? position : 0);
            position = base + offset;
            return position;
        }
        int64_t Tell() override { return position; }
        int Get() override { return -1; }
        int Peek() override { return -1; }
        void Unget() override { }
        bool IsEnd() override { return true; }
        bool IsGood() override { return true; }
        bool seekable = true;
        int64_t position = 7;
    };
    SeekOnly stream;
    // The base GetSize finds 42 through Seek and then restores the position, as Tell shows.
    EXPECT_EQ(stream.GetSize(), 42);
    EXPECT_EQ(stream.Tell(), 7);
    stream.seekable = false;
    // Once the stream says it cannot seek, GetSize answers -1.
    EXPECT_EQ(stream.GetSize(), -1);

    // A file whose name is not ASCII: its UTF-16 path reaches the system as
    // UTF-8.
    TempDir dir;
    const std::string name = "Bild \xC3\xA4\xE2\x82\xAC.bin"; // "Bild ä€.bin"
    std::ofstream(dir.Path() / name, std::ios::binary) << "12345";
    OxaWString path;
    ASSERT_TRUE(path.FromUtf8((dir.Path() / name).string()));
    // Confirms that the wide path really holds the two non-ASCII code points before Open is tried,
    // so a success shows the conversion back for the system.
    ASSERT_NE(path.View().find(u"\u00E4\u20AC"), std::u16string_view::npos);
    OxaFileInStream file;
    EXPECT_EQ(file.GetSize(), -1); // nothing open
    ASSERT_TRUE(file.Open(path));
    file.Seek(2, kOxaSeekSet);
    // The size is the whole file of five bytes, whatever the position, and the position 2 is kept.
    EXPECT_EQ(file.GetSize(), 5);
    EXPECT_EQ(file.Tell(), 2);
}

// A copy ends at the first short write and answers what was written.
TEST(OxaStreams, CopyStopsAtAShortWrite)
{
    class SmallTarget final : public OxaOutStream {
    public:
        int64_t Write(const void*, int64_t n) override
        {
            // The target accepts 5000 bytes in all and then takes no more.
            const int64_t taken = std::min(n, 5000 - total);
            total += taken;
            return taken;
        }
        bool IsGood() override { return total < 5000; }
        int64_t total = 0;
    };
    const std::string text(20000, 'c');
    OxaMemoryStream source(text.data(), static_cast<int64_t>(text.size()));
    SmallTarget target;
    EXPECT_FALSE(target.IsSeekable()); // an output seeks only when it says so
    EXPECT_EQ(target.Seek(0, kOxaSeekSet), -1);
    EXPECT_EQ(target.Tell(), -1);
    EXPECT_EQ(source.CopyTo(target), 5000);
    // The first chunk of 4096 is written whole; of the second, only 904 bytes are taken (4096 +
    // 904 = 5000), and the copy stops there.
    EXPECT_EQ(source.Tell(), 8192); // two chunks read, the second written in part
}

TEST(OxaStreams, CopyToUsesTheRestOfTheStream)
{
    OxaMemoryStream s("skip:rest", 9);
    s.Seek(5, kOxaSeekSet);
    OxaMemoryStream out;
    EXPECT_EQ(s.CopyTo(out), 4);
    EXPECT_EQ(out.GetText(), "rest");
}

// ---------------------------------------------------------------------------

TEST(OxaCompression, RoundTripAndPythonReadsOurOutput)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        // A 21-byte line repeated 2000 times (42,000 bytes) compresses well and contains the CR LF
        // that Base64 must carry unchanged.
        text += "<line x0=\"1.0,mm\"/>\r\n";
    }
    OxaMemoryStream s(text.data(), static_cast<int64_t>(text.size()));
    // Each transform replaces the contents and leaves the position at 0, so the next one reads the
    // whole result.
    ASSERT_TRUE(s.Compress());
    ASSERT_TRUE(s.EncodeBase64());
    EXPECT_EQ(s.Tell(), 0);

    TempDir dir;
    {
        std::ofstream out(dir.Path() / "packed.b64", std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
    }
    // The line breaks the encoder inserts are removed before base64.b64decode, and zlib.decompress
    // then shows that the output is a standard zlib stream.
    const tesstest::RunResult python = tesstest::RunProgram({tesstest::FindProgram("python3"), "-c",
        "import base64, zlib, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "open(sys.argv[2], 'wb').write(zlib.decompress(base64.b64decode(d.replace(b'\\r\\n', b''))))\n",
        (dir.Path() / "packed.b64").string(), (dir.Path() / "plain").string()});
    ASSERT_TRUE(python.Ok()) << python.err;
    EXPECT_EQ(ReadFile(dir.Path() / "plain"), text);

    // Undoing goes in reverse order: decode first, then inflate.
    ASSERT_TRUE(s.DecodeBase64());
    ASSERT_TRUE(s.Uncompress());
    EXPECT_EQ(s.GetText(), text);
}

TEST(OxaCompression, HighlyPackedDocumentLoadsWhole)
{
    // Made by Python's zlib at level 9: 1260031 bytes packed 335 times.
    const std::string packed = ReadFile(fs::path(TESS_SOURCE_DIR) / "testdata/repeated_boxes.zlib");
    ASSERT_FALSE(packed.empty());
    OxaMemoryStream s(packed.data(), static_cast<int64_t>(packed.size()));
    // 1,260,031 bytes lie well within the default limit of 256 MiB, so the document inflates
    // whole.
    ASSERT_TRUE(s.Uncompress());
    EXPECT_EQ(s.GetLength(), 1260031);
    // A CRC-32 of the inflated bytes must match the expected content exactly.
    EXPECT_EQ(crc32(0, s.GetData(), static_cast<uInt>(s.GetLength())), 1267210862u);
    EXPECT_EQ(s.GetText().substr(0, 6), "<s-oxa");
}

TEST(OxaCompression, BombStopsAtTheLimit)
{
    std::vector<uint8_t> zeros(4 << 20, 0);
    OxaMemoryStream s(zeros.data(), static_cast<int64_t>(zeros.size()));
    ASSERT_TRUE(s.Compress());
    EXPECT_LT(s.GetLength(), 10000);
    OxaMemoryStream copy;
    // Assign gives a second stream with the same packed bytes, so both limits can be tried on the
    // same input.
    copy.Assign(s);
    // A limit of 1 MiB is below the 4 MiB the data inflates to, so the call fails and the stream
    // is cleared.
    EXPECT_FALSE(s.Uncompress(1 << 20));
    EXPECT_EQ(s.GetLength(), 0);
    // 4 << 20 = 4,194,304 equals the inflated size exactly and passes.
    EXPECT_TRUE(copy.Uncompress(4 << 20)); // exactly at the limit is fine
    EXPECT_EQ(copy.GetLength(), 4 << 20);
    EXPECT_EQ(kOxaMaxInflatedSize, 256 << 20);
}

TEST(OxaCompression, CorruptTruncatedAndEmptyInputFailEmpty)
{
    const std::string text(10000, 'z');
    OxaMemoryStream packed(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_TRUE(packed.Compress());

    // Dropping the last 5 bytes removes zlib's 4-byte Adler-32 trailer and one data byte.
    OxaMemoryStream truncated(packed.GetData(), packed.GetLength() - 5);
    EXPECT_FALSE(truncated.Uncompress());
    EXPECT_EQ(truncated.GetLength(), 0);

    std::vector<uint8_t> corrupt(packed.GetData(), packed.GetData() + packed.GetLength());
    corrupt[corrupt.size() / 2] ^= 0x55;
    // Flipping a middle byte alone might still inflate, but flipping the last byte as well changes
    // the stored checksum.
    corrupt[corrupt.size() - 1] ^= 0x55; // the checksum at least is wrong
    OxaMemoryStream bad(corrupt.data(), static_cast<int64_t>(corrupt.size()));
    EXPECT_FALSE(bad.Uncompress());

    OxaMemoryStream garbage("not zlib at all", 15);
    EXPECT_FALSE(garbage.Uncompress());
    OxaMemoryStream empty;
    // An empty stream makes every transform fail.
    EXPECT_FALSE(empty.Uncompress());
    EXPECT_FALSE(empty.Compress());
    EXPECT_FALSE(empty.EncodeBase64());
}

// ---------------------------------------------------------------------------

TEST(OxaBase64, LineLayout)
{
    // 3 bytes give one 4-character group, preceded by the leading CR LF.
    EXPECT_EQ(OxaBase64Encode(Bytes("abc")), "\r\nYWJj");
    std::vector<uint8_t> data(58);
    for (int i = 0; i < 58; ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    // Python's base64.b64encode(bytes(range(58))), broken after 76 characters.
    const std::string python = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OQ==";
    // 58 bytes need 20 groups, which is 80 characters. A line of 76 characters holds 57 bytes, so
    // the last 4 characters go on a second line after CR LF.
    EXPECT_EQ(OxaBase64Encode(data), "\r\n" + python.substr(0, 76) + "\r\n" + python.substr(76));
    // 57 bytes fill exactly one line, and no break follows it.
    const std::string full = OxaBase64Encode(std::span<const uint8_t>(data.data(), 57));
    EXPECT_EQ(full, "\r\n" + python.substr(0, 76));
    // 2 for the leading CR LF plus 76 characters gives 78, the exact length.
    EXPECT_EQ(OxaBase64EncodedSize(57), full.size());
}

TEST(OxaBase64, DecodeSkipsForeignCharactersAndTrailingSingles)
{
    // The space and the CR LF pairs are skipped, and "ZA==" yields the single byte 'd'.
    EXPECT_EQ(OxaBase64Decode("\r\nYW Jj\r\nZA=="), Bytes("abcd"));
    EXPECT_EQ(OxaBase64Decode("YWJjZ"), Bytes("abc")); // one leftover character gives nothing
    // Without padding, two leftover characters still carry 12 bits, enough for one byte.
    EXPECT_EQ(OxaBase64Decode("YWJjZA"), Bytes("abcd"));
    EXPECT_TRUE(OxaBase64Decode("!!!").empty());
    // Sizes 1, 8, 15 and so on up to 197 cover every remainder modulo 3 and outputs that run over
    // several lines.
    for (size_t n = 1; n < 200; n += 7) {
        std::vector<uint8_t> data(n);
        for (size_t i = 0; i < n; ++i) {
            data[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        EXPECT_EQ(OxaBase64Decode(OxaBase64Encode(data)), data) << n;
    }
}

TEST(OxaBase64, BufferFormsRefuseTooSmallOutput)
{
    const uint8_t data[] = {1, 2, 3, 4};
    char out[9];
    size_t length = sizeof out;
    // 4 bytes need two groups (8 characters) plus the leading CR LF, 10 in all, and only 9 are
    // offered.
    EXPECT_FALSE(OxaBase64Encode(data, 4, out, length)); // needs 10
    length = 0;
    EXPECT_FALSE(OxaBase64Encode(data, 4, out, length));
    uint8_t bytes[2];
    size_t n = sizeof bytes;
    // "YWJj" decodes to 3 bytes, which do not fit in 2.
    EXPECT_FALSE(OxaBase64Decode("YWJj", 4, bytes, n));
    EXPECT_FALSE(OxaBase64Decode(nullptr, 4, bytes, n));
}

// ---------------------------------------------------------------------------

// A file stream replaces its file whole, or not at all.
TEST(OxaFileStreams, ReplacesTheFileOnlyWhenEveryWriteSucceeded)
{
    TempDir dir;
    const OxaWString path = dir.Wide("layout.oxa");
    {
        std::ofstream(dir.Path() / "layout.oxa", std::ios::binary) << "old";
    }
    const std::string big(200000, 'n');
    {
        OxaFileOutStream out;
        ASSERT_TRUE(out.Open(path));
        EXPECT_EQ(out.Write("x", 1), 1);
        EXPECT_EQ(out.Write(big.data(), static_cast<int64_t>(big.size())), static_cast<int64_t>(big.size()));
        // Until Close, the bytes go to the new file beside the target, so the target still reads
        // "old".
        EXPECT_EQ(ReadFile(dir.Path() / "layout.oxa"), "old"); // not before Close
        EXPECT_TRUE(out.Close());
    }
    EXPECT_EQ(ReadFile(dir.Path() / "layout.oxa"), "x" + big);
    {
        // A disk that fills half way.
        tesstest::ScopedFileSizeLimit limit(4096);
        OxaFileOutStream out;
        ASSERT_TRUE(out.Open(path));
        out.Write(big.data(), static_cast<int64_t>(big.size()));
        EXPECT_FALSE(out.IsGood());
        EXPECT_FALSE(out.Close());
    }
    EXPECT_EQ(ReadFile(dir.Path() / "layout.oxa"), "x" + big);
    // The only entry left in the directory is the target: the partly written new file was not left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(OxaFileStreams, WriteThenReadBinaryBytes)
{
    TempDir dir;
    const OxaWString path = dir.Wide("data.bin");
    // The explicit length keeps the leading NUL. The bytes mix NUL, space, tab, CR, LF and 0xFF,
    // none of which may be changed or skipped.
    const std::string bytes("\x00 \t\r\n\xff end", 10);
    {
        OxaFileOutStream out;
        ASSERT_TRUE(out.Open(path));
        EXPECT_EQ(out.Write(bytes.data(), static_cast<int64_t>(bytes.size())), 10);
        EXPECT_TRUE(out.Close());
    }
    OxaFileInStream in;
    ASSERT_TRUE(in.Open(path));
    std::string back;
    uint8_t byte = 0;
    while (in.ReadByte(byte)) { // white space bytes come through
        back += static_cast<char>(byte);
    }
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(in.IsEnd());
    in.Rewind();
    // Peek gives 0 for the NUL byte, which is different from the -1 that marks the end.
    EXPECT_EQ(in.Peek(), 0);
    EXPECT_EQ(in.Get(), 0);
    EXPECT_EQ(in.Get(), ' ');
    in.Unget();
    EXPECT_EQ(in.Get(), ' ');
    EXPECT_EQ(in.Tell(), 2);
    // The file has 10 bytes, so 10 - 3 = 7.
    EXPECT_EQ(in.Seek(-3, kOxaSeekEnd), 7);
    OxaMemoryStream rest;
    // ReadAllFrom reads from position 7 to the end, the 3 bytes "end".
    EXPECT_EQ(rest.ReadAllFrom(in), 3);
    EXPECT_EQ(rest.GetText(), "end");
}

// A folder, a pipe or a device is no file to read: a reader of a pipe would
// wait for a writer that never comes.
TEST(OxaFileStreams, OnlyRegularFilesOpenForReading)
{
    TempDir dir;
    // mkfifo makes a named pipe; with the folder, it gives two non-regular paths that Open must
    // refuse and log.
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir.Path() / "folder");
    for (const char* name : {"pipe", "folder"}) {
        CapturedLog log;
        OxaFileInStream in;
        EXPECT_FALSE(in.Open(dir.Wide(name))) << name;
        EXPECT_FALSE(in.IsOpen());
        EXPECT_EQ(log.Text(), "Failed to open " + (dir.Path() / name).string() + "\r\n");
    }
    OxaFileInStream device;
    // /dev/zero is a device that never ends, so it is refused as no regular file.
    EXPECT_FALSE(device.Open(OxaWString(u"/dev/zero")));
}

// A file written and then given up leaves the old one as it was.
TEST(OxaFileStreams, DiscardKeepsTheOldFile)
{
    TempDir dir;
    std::ofstream(dir.Path() / "layout.oxa", std::ios::binary) << "old";
    {
        OxaFileOutStream out;
        ASSERT_TRUE(out.Open(dir.Wide("layout.oxa")));
        EXPECT_EQ(out.Write("new", 3), 3);
        out.Discard();
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_EQ(ReadFile(dir.Path() / "layout.oxa"), "old");
    // Discard also removes the new file, so the directory holds only the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(OxaFileStreams, BackslashPathsAndFailuresAreLogged)
{
    TempDir dir;
    {
        std::ofstream(dir.Path() / "x.txt") << "hi";
    }
    // The file name follows a backslash, and the open succeeds on that path.
    std::string windowsShaped = dir.Path().string() + "\\x.txt";
    OxaFileInStream in;
    EXPECT_TRUE(in.Open(OxaWString(std::u16string(windowsShaped.begin(), windowsShaped.end()))));

    CapturedLog log;
    // A caller that reports its own failure opens quietly.
    EXPECT_FALSE(in.OpenQuietly(dir.Wide("missing.oxa")));
    EXPECT_FALSE(in.OpenQuietly(OxaWString()));
    EXPECT_EQ(log.Text(), "");
    // Opening an existing file quietly succeeds, and the log stays empty until the loud Open of a
    // missing file.
    EXPECT_TRUE(in.OpenQuietly(dir.Wide("x.txt")));
    EXPECT_FALSE(in.Open(dir.Wide("missing.oxa")));
    EXPECT_EQ(log.Text(), "Failed to open " + (dir.Path() / "missing.oxa").string() + "\r\n");
    OxaFileOutStream out;
    EXPECT_FALSE(out.Open(OxaWString()));
    // A file output stream given an empty path fails, and the log contains this message.
    EXPECT_NE(log.Text().find("open::Filename parameter missing!\r\n"), std::string::npos);
}

} // namespace
