/*
 * Checks the stream classes with gtest, each test building its own streams. It covers
 * MemoryStream's sparse seeks, block-spanning writes, size cap and Detach, and the chunk sizes
 * CopyFrom and CopyTo ask for, seen through RecordingSource. SmallTarget shows the copy stopping
 * at a short write. It also covers MemoryStreamBuffer's seek, growth and view rules, FileStreamIn
 * on UTF-8 and UTF-16 paths inside a TempDir, and the Oxa adapters over an OxaMemoryStream.
 * ReadAll drains a stream from its current position, so the tests seek to 0 before comparing.
 */
#include "render/graphics/stream.h"

#include "render/graphics/oxa_stream_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

using namespace KelvGraphics;
namespace fs = std::filesystem;

namespace {

// Byte i is seed + 7i + i / 251, truncated to 8 bits. 7i alone repeats every 256 bytes, but the i
// / 251 term makes bytes 256 apart differ by 1 or 2 and bytes 4096 apart by 16 or 17. A chunk
// copied to the wrong offset therefore fails the comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

// Reads in 777-byte pieces, a size that does not divide 4096, so reads straddle MemoryStream block
// boundaries; it stops at the first read that answers 0 or less.
std::vector<uint8_t> ReadAll(IStream& stream)
{
    std::vector<uint8_t> all;
    uint8_t buffer[777];
    for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) {
        all.insert(all.end(), buffer, buffer + n);
    }
    return all;
}

// A source that hands out its bytes and records the size of every read.
class RecordingSource final : public StreamBase {
public:
    // m_buffer is declared before m_stream, so the vector already holds the bytes when the
    // read-only view over it is made, and the view stays valid for the source's life.
    explicit RecordingSource(std::vector<uint8_t> bytes)
        : m_buffer(std::move(bytes))
        , m_stream(m_buffer)
    {
    }
    bool IsSeekable() override { return true; }
    int64_t Seek(int64_t offset, int origin) override { return m_stream.Seek(offset, origin); }
    int64_t Tell() override { return m_stream.Tell(); }
    bool Flush() override { return true; }
    // Records the pair (asked, answered) for every call, including the final read that answers 0,
    // which is what the StreamCopy cases compare.
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = m_stream.Read(buffer, count);
        reads.push_back({count, n});
        return n;
    }
    // Takes nothing; only the read side of this source is used.
    int64_t Write(const void*, int64_t) override { return 0; }

    std::vector<std::pair<int64_t, int64_t>> reads; // asked, answered

private:
    std::vector<uint8_t> m_buffer;
    MemoryStreamBuffer m_stream;
};

// A target that takes at most `room` bytes.
class SmallTarget final : public StreamBase {
public:
    // Write takes min(count, room - taken), so once `room` bytes are in, it answers short and then
    // 0.
    explicit SmallTarget(int64_t room)
        : m_room(room)
    {
    }
    bool IsSeekable() override { return false; }
    int64_t Seek(int64_t, int) override { return -1; }
    int64_t Tell() override { return -1; }
    bool Flush() override { return true; }
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override
    {
        const int64_t n = std::min(count, m_room - taken);
        taken += n;
        return n;
    }
    int64_t taken = 0;

private:
    int64_t m_room;
};

class TempDir {
public:
    // mkdtemp replaces the XXXXXX in `name` in place and creates the folder; when it fails, the
    // path stays empty.
    TempDir()
    {
        char name[] = "/tmp/graphics-test-XXXXXX";
        m_path = ::mkdtemp(name) ? name : "";
    }
    // Removes the folder with everything the test wrote; the error_code overload keeps a failure
    // from throwing in the destructor.
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// --- MemoryStream -----------------------------------------------------------

TEST(MemoryStream, SeekPastTheEndAllocatesNothingUntilAWriteAndTheGapReadsZero)
{
    // The seek alone allocates no block (capacity 0) and leaves the size at 0. The 5-byte write
    // then makes the size 10000 + 5, and the 10000-byte gap reads back as zeros.
    MemoryStream stream;
    EXPECT_EQ(stream.Seek(10000, kStreamBegin), 10000);
    EXPECT_EQ(stream.Tell(), 10000);
    EXPECT_EQ(stream.GetCapacity(), 0);
    EXPECT_EQ(stream.GetSize(), 0);
    const std::vector<uint8_t> tail = {1, 2, 3, 4, 5};
    EXPECT_EQ(stream.Write(tail.data(), 5), 5);
    EXPECT_EQ(stream.GetSize(), 10005);
    stream.Seek(0, kStreamBegin);
    const std::vector<uint8_t> all = ReadAll(stream);
    ASSERT_EQ(all.size(), 10005u);
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 10000, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 10000, all.end()), tail);
}

TEST(MemoryStream, WritesAcrossBlocksReadBackWhole)
{
    MemoryStream stream;
    // Writes 3 blocks and 123 bytes (12411) in 333-byte pieces, the last one 90 bytes, so several
    // pieces cross a block boundary.
    const std::vector<uint8_t> data = Bytes(3 * MemoryStream::kBlockSize + 123);
    for (size_t at = 0; at < data.size(); at += 333) {
        const auto n = static_cast<int64_t>(std::min<size_t>(333, data.size() - at));
        ASSERT_EQ(stream.Write(data.data() + at, n), n);
    }
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(data.size()));
    // End plus -123 lands on 12288, the start of the fourth block; -5 from there gives 12283.
    EXPECT_EQ(stream.Seek(-123, kStreamEnd), static_cast<int64_t>(data.size()) - 123);
    EXPECT_EQ(stream.Seek(-5, kStreamCurrent), static_cast<int64_t>(data.size()) - 128);
    stream.Seek(0, kStreamBegin);
    EXPECT_EQ(ReadAll(stream), data);
    uint8_t byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0); // at the end, the position stays
    EXPECT_EQ(stream.Tell(), static_cast<int64_t>(data.size()));
}

TEST(MemoryStream, NegativeTargetsBecomeZeroAndTheCapIsNeverPassed)
{
    MemoryStream stream;
    const std::vector<uint8_t> data = Bytes(100);
    stream.Write(data.data(), 100);
    // Targets below 0 become 0 from either origin; origin 7 is none of the three and is refused.
    EXPECT_EQ(stream.Seek(-5, kStreamBegin), 0);
    EXPECT_EQ(stream.Seek(-500, kStreamEnd), 0);
    EXPECT_EQ(stream.Seek(1, 7), -1);

    stream.SetMaxSize(8192);
    stream.Seek(50, kStreamBegin);
    // With the cap at 8192, a target of 8193 is refused. So is 50 + INT64_MAX, whose sum would
    // overflow, and the position stays 50.
    EXPECT_EQ(stream.Seek(8193, kStreamBegin), -1);
    EXPECT_EQ(stream.Seek(INT64_MAX, kStreamCurrent), -1); // no wrap-around
    EXPECT_EQ(stream.Tell(), 50);
    EXPECT_EQ(stream.Seek(8190, kStreamBegin), 8190);
    // 8190 + 3 ends past the cap, so nothing is written and the size stays 100. 8190 + 2 ends
    // exactly at the cap, and the size jumps to 8192.
    EXPECT_EQ(stream.Write(data.data(), 3), 0); // all or nothing
    EXPECT_EQ(stream.GetSize(), 100);
    EXPECT_EQ(stream.Write(data.data(), 2), 2);
    EXPECT_EQ(stream.GetSize(), 8192);
    // Reserve is refused only beyond the cap; exactly the cap is allowed.
    EXPECT_FALSE(stream.Reserve(9000));
    EXPECT_TRUE(stream.Reserve(8192));
}

TEST(MemoryStream, DetachHandsTheBytesOutAndTheStreamIsReusable)
{
    MemoryStream stream;
    std::vector<uint8_t> out = {9};
    // Detach on an empty stream answers false and still empties `out`, which held one byte.
    EXPECT_FALSE(stream.Detach(out));
    EXPECT_TRUE(out.empty());

    // The 4113 bytes span two blocks. Detach joins them into one vector, frees the blocks
    // (capacity 0) and resets size and position, so the next write starts again at 0.
    const std::vector<uint8_t> data = Bytes(MemoryStream::kBlockSize + 17);
    stream.Write(data.data(), static_cast<int64_t>(data.size()));
    ASSERT_TRUE(stream.Detach(out));
    EXPECT_EQ(out, data);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.GetCapacity(), 0);

    const std::vector<uint8_t> again = Bytes(10, 5);
    EXPECT_EQ(stream.Write(again.data(), 10), 10);
    ASSERT_TRUE(stream.Detach(out));
    EXPECT_EQ(out, again);
}

// --- Copies -----------------------------------------------------------------

TEST(StreamCopy, ChunksFollowTheSourceSize)
{
    // Each case gives a source size and the (asked, answered) pairs RecordingSource must record.
    struct Case {
        size_t size;
        std::vector<std::pair<int64_t, int64_t>> reads;
    };
    // Sizes 10 and 4095 are below 4096, so the chunk is the whole size, and the full first read is
    // followed by one more read that answers 0. 10000 takes 4096 + 4096 + 1808, and the short last
    // read ends the copy without a further read. 8192 fills two chunks exactly and needs a third
    // read answering 0 to find the end.
    const Case cases[] = {
        {10, {{10, 10}, {10, 0}}},
        {4095, {{4095, 4095}, {4095, 0}}},
        {10000, {{4096, 4096}, {4096, 4096}, {4096, 1808}}},
        {8192, {{4096, 4096}, {4096, 4096}, {4096, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = Bytes(c.size);
        RecordingSource source(data);
        MemoryStream target;
        EXPECT_EQ(target.CopyFrom(source), static_cast<int64_t>(c.size));
        EXPECT_EQ(source.reads, c.reads) << c.size;
        target.Seek(0, kStreamBegin);
        EXPECT_EQ(ReadAll(target), data);

        // CopyTo takes the chunk from its own size.
        MemoryStream from;
        from.Write(data.data(), static_cast<int64_t>(data.size()));
        from.Seek(0, kStreamBegin);
        MemoryStreamBuffer to;
        EXPECT_EQ(from.CopyTo(to), static_cast<int64_t>(c.size));
        EXPECT_EQ(std::vector<uint8_t>(to.GetBytes().begin(), to.GetBytes().end()), data);
    }
}

// The first 4096-byte chunk is taken whole. Of the second, SmallTarget takes only 904, which makes
// 5000, and that short write ends the copy after two reads.
TEST(StreamCopy, StopsAtAShortWrite)
{
    RecordingSource source(Bytes(20000));
    SmallTarget target(5000);
    EXPECT_EQ(source.CopyTo(target), 5000);
    EXPECT_EQ(source.reads.size(), 2u);
}

// --- MemoryStreamBuffer -----------------------------------------------------

TEST(MemoryStreamBuffer, SeekRules)
{
    // While the buffer holds no bytes, Seek answers -1 and the position stays 0.
    MemoryStreamBuffer buffer;
    EXPECT_EQ(buffer.Seek(5, kStreamBegin), -1); // nothing held yet
    EXPECT_EQ(buffer.Tell(), 0);

    const std::string text = "abcdefgh";
    ASSERT_EQ(buffer.Write(text.data(), 8), 8);
    // Origin end subtracts the offset, unlike MemoryStream: 8 - 4 = 4, where the byte is 'e'.
    EXPECT_EQ(buffer.Seek(4, kStreamEnd), 4); // counts back from the end
    char c = 0;
    EXPECT_EQ(buffer.Read(&c, 1), 1);
    EXPECT_EQ(c, 'e');
    // -3 from the start clamps to 0; +2 from there gives 2.
    EXPECT_EQ(buffer.Seek(-3, kStreamBegin), 0);
    EXPECT_EQ(buffer.Seek(2, kStreamCurrent), 2);

    // Past the end: the position moves, the bytes come with the next write.
    const int64_t capacity = buffer.GetCapacity();
    // Moving to 4000, past the 8-byte end, leaves the capacity alone. The one-byte write then
    // grows the size to 4001, with bytes 8 through 3999 zeroed.
    EXPECT_EQ(buffer.Seek(4000, kStreamBegin), 4000);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    EXPECT_EQ(buffer.GetSize(), 8);
    ASSERT_EQ(buffer.Write("Z", 1), 1);
    EXPECT_EQ(buffer.GetSize(), 4001);
    EXPECT_EQ(buffer.GetBytes()[3999], 0);
    EXPECT_EQ(buffer.GetBytes()[8], 0);
    EXPECT_EQ(buffer.GetBytes()[4000], 'Z');
}

TEST(MemoryStreamBuffer, AViewClampsAndTakesNoBytes)
{
    const std::vector<uint8_t> data = Bytes(16);
    // A view over 16 bytes clamps Seek(100) to 16 and answers Write with 0, yet its bytes still
    // read back whole.
    MemoryStreamBuffer view(data);
    EXPECT_EQ(view.GetSize(), 16);
    EXPECT_EQ(view.Seek(100, kStreamBegin), 16);
    EXPECT_EQ(view.Write(data.data(), 1), 0);
    view.Seek(0, kStreamBegin);
    EXPECT_EQ(ReadAll(view), data);
}

TEST(MemoryStreamBuffer, GrowsByHalfAtLeastAndStopsAtTheCap)
{
    // The first write needs 1000 bytes from nothing and gets exactly that. The next needs 1010,
    // and growing by half gives 1500. With the cap at 2000, 1010 + 991 = 2001 is refused whole,
    // while 1010 + 990 = 2000 fits.
    MemoryStreamBuffer buffer;
    const std::vector<uint8_t> data = Bytes(1000);
    buffer.Write(data.data(), 1000);
    EXPECT_EQ(buffer.GetCapacity(), 1000);
    buffer.Write(data.data(), 10);
    EXPECT_EQ(buffer.GetCapacity(), 1500);
    buffer.SetMaxSize(2000);
    EXPECT_EQ(buffer.Write(data.data(), 991), 0);
    EXPECT_EQ(buffer.Write(data.data(), 990), 990);
    EXPECT_FALSE(buffer.Reserve(2001));
}

// --- Files ------------------------------------------------------------------

TEST(FileStreamIn, WithoutAFileEverythingFails)
{
    // An unopened file fails every call with the results the header lists, and an empty path does
    // not open.
    FileStreamIn file;
    uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.Seek(0, kStreamBegin), -1);
    EXPECT_FALSE(file.IsSeekable());
    EXPECT_FALSE(file.Open(u""));
}

TEST(FileStreamIn, OpensUtf8AndUtf16PathsOfRegularFilesOnly)
{
    TempDir dir;
    const std::string utf8Name = "Bild \xC3\xA4\xE2\x82\xAC.raw"; // "Bild ä€.raw"
    // Paths on Linux are bytes: the UTF-8 name as it stands.
    const std::string narrow = dir.Path().string() + "/" + utf8Name;
    const fs::path path(narrow);
    const std::vector<uint8_t> data = Bytes(5000);
    {
        // The ofstream lives in its own block, so the file is closed and written out before
        // FileStreamIn opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    FileStreamIn file;
    // The UTF-8 path opens as it stands: size 5000, position 0, and a full read returns the bytes.
    ASSERT_TRUE(file.OpenNarrow(narrow));
    EXPECT_EQ(file.GetSize(), 5000);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(ReadAll(file), data);
    EXPECT_EQ(file.Write(data.data(), 1), 0);
    // End minus 10 gives 4990, and the ten bytes read from there end with data[4999].
    EXPECT_EQ(file.Seek(-10, kStreamEnd), 4990);
    uint8_t tail[10];
    EXPECT_EQ(file.Read(tail, 10), 10);
    EXPECT_EQ(tail[9], data[4999]);
    EXPECT_TRUE(file.Flush());

    FileStreamIn wide;
    // The same path converted to UTF-16. The check makes sure both non-ASCII characters survived
    // the conversion before Open is tried, and GetFileName then answers the path as given.
    const std::u16string widePath = path.u16string();
    ASSERT_NE(widePath.find(u"\u00E4\u20AC"), std::u16string::npos);
    ASSERT_TRUE(wide.Open(widePath));
    EXPECT_EQ(wide.GetFileName(), widePath);
    EXPECT_EQ(ReadAll(wide), data);

    FileStreamIn other;
    // A folder and /dev/zero exist but are not regular files, so both are refused. A missing file
    // is refused too, though its name stays stored and the stream stays closed.
    EXPECT_FALSE(other.OpenNarrow(dir.Path().string())); // a folder
    EXPECT_FALSE(other.OpenNarrow("/dev/zero")); // endless
    EXPECT_FALSE(other.Open((dir.Path() / "missing").u16string()));
    EXPECT_EQ(other.GetFileName(), (dir.Path() / "missing").u16string());
    EXPECT_FALSE(other.IsOpen());
}

// --- Adapters ---------------------------------------------------------------

TEST(OxaStreamAdapters, InputOverAMemoryStream)
{
    const std::vector<uint8_t> data = Bytes(6000);
    // The input adapter over an OxaMemoryStream of 6000 bytes is seekable and reports size and
    // position, and Flush and Reserve answer true. CopyTo from position 0 moves all 6000 bytes,
    // and the wrapped stream's length stays 6000.
    OxaMemoryStream memory(data.data(), static_cast<int64_t>(data.size()));
    OxaStreamIn in(memory);
    EXPECT_TRUE(in.IsSeekable());
    EXPECT_EQ(in.GetSize(), 6000);
    EXPECT_EQ(in.Tell(), 0);
    EXPECT_EQ(in.Seek(100, kStreamBegin), 100);
    uint8_t buffer[4];
    EXPECT_EQ(in.Read(buffer, 4), 4);
    EXPECT_EQ(buffer[0], data[100]);
    EXPECT_EQ(in.Write(buffer, 4), 0);
    EXPECT_TRUE(in.Flush());
    EXPECT_TRUE(in.Reserve(10));
    in.Seek(0, kStreamBegin);
    MemoryStream copy;
    EXPECT_EQ(in.CopyTo(copy), 6000);
    copy.Seek(0, kStreamBegin);
    EXPECT_EQ(ReadAll(copy), data);
    EXPECT_EQ(memory.GetLength(), 6000); // the wrapped stream is left alone
}

TEST(OxaStreamAdapters, OutputOverAMemoryStream)
{
    // The output adapter can only write. Seek, Tell and GetSize answer -1, and Read answers 0. A
    // 9000-byte copy and two more bytes are checked in `memory` only after the block ends and the
    // adapter is destroyed: 9000 + 2 = 9002.
    OxaMemoryStream memory;
    {
        OxaStreamOut out(memory);
        EXPECT_FALSE(out.IsSeekable());
        EXPECT_EQ(out.Tell(), -1);
        EXPECT_EQ(out.GetSize(), -1);
        EXPECT_EQ(out.Seek(0, kStreamBegin), -1);
        uint8_t byte = 0;
        EXPECT_EQ(out.Read(&byte, 1), 0);
        const std::vector<uint8_t> data = Bytes(9000);
        MemoryStreamBuffer source(data);
        EXPECT_EQ(out.CopyFrom(source), 9000);
        EXPECT_EQ(out.Write("xy", 2), 2);
        EXPECT_TRUE(out.Flush());
        EXPECT_TRUE(out.Reserve(1));
    }
    ASSERT_EQ(memory.GetLength(), 9002);
    EXPECT_EQ(memory.GetBytes()[8999], Bytes(9000)[8999]);
    EXPECT_EQ(memory.GetText().substr(9000), "xy");
}

} // namespace
