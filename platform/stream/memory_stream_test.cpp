/*
 * Tests MemoryStream through the IStream calls: reads in chunks with their short-read codes, seeks
 * from each origin and their refusals, a write past the end that leaves zeros, SetSize cutting the
 * data, and the size cap.
 */
#include "platform/stream/memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pstream;

std::string ReadAll(IStream& s)
{
    std::string out;
    char buf[3];
    uint32_t got = 0;
    // Reads three bytes at a time and stops at the first empty read or at a failure.
    while (Succeeded(s.Read(buf, sizeof buf, &got)) && got > 0) {
        out.append(buf, got);
    }
    return out;
}

TEST(MemoryStream, ReadsCopyInChunksAndReportsShortRead)
{
    const std::string text = "layout";
    auto s = CreateStreamOnMemory(text.data(), text.size());
    char buf[4];
    uint32_t got = 0;
    EXPECT_EQ(s->Read(buf, 4, &got), kOk);
    EXPECT_EQ(got, 4u);
    // Of the six bytes only two remain after the first four, so the read is short and gives
    // kFalse.
    EXPECT_EQ(s->Read(buf, 4, &got), kFalse);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf, 2), "ut");
    EXPECT_EQ(s->Read(buf, 4, &got), kFalse);
    EXPECT_EQ(got, 0u);
}

TEST(MemoryStream, SeekFromEachOriginAndRefuseBeforeStart)
{
    MemoryStream s(std::vector<std::byte>(10));
    uint64_t pos = 99;
    EXPECT_EQ(s.Seek(4, SeekOrigin::Set, &pos), kOk);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(s.Seek(-1, SeekOrigin::Current, &pos), kOk);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(s.Seek(-2, SeekOrigin::End, &pos), kOk);
    EXPECT_EQ(pos, 8u);
    // Position 8 minus 9 would be -1, so the seek fails and the position stays at 8.
    EXPECT_TRUE(Failed(s.Seek(-9, SeekOrigin::Current, &pos)));
    EXPECT_EQ(s.Position(), 8u);
    // An origin outside Set, Current and End takes the default case and is refused as an invalid
    // argument.
    EXPECT_TRUE(Failed(s.Seek(0, static_cast<SeekOrigin>(7), nullptr)));
}

TEST(MemoryStream, WritePastEndFillsGapWithZerosAndStatGivesSize)
{
    MemoryStream s;
    uint32_t written = 0;
    EXPECT_EQ(s.Write("ab", 2, &written), kOk);
    // This moves the position from 2 to 4, so writing "c" there makes the size 5 with bytes 2 and
    // 3 left as zeros.
    EXPECT_EQ(s.Seek(2, SeekOrigin::Current, nullptr), kOk);
    EXPECT_EQ(s.Write("c", 1, &written), kOk);
    StreamStat st;
    EXPECT_EQ(s.Stat(&st), kOk);
    EXPECT_EQ(st.size, 5u);
    s.Seek(0, SeekOrigin::Set, nullptr);
    EXPECT_EQ(ReadAll(s), std::string("ab\0\0c", 5));
    EXPECT_EQ(s.SetSize(1), kOk);
    s.Seek(0, SeekOrigin::Set, nullptr);
    EXPECT_EQ(ReadAll(s), "a");
}

TEST(MemoryStream, RefusesGrowthBeyondItsCap)
{
    MemoryStream s(std::vector<std::byte> {}, 4);
    uint32_t written = 7;
    // Five bytes exceed the cap of 4, so the write is refused and written is reset from 7 to 0;
    // exactly four bytes fit.
    EXPECT_EQ(s.Write("abcde", 5, &written), kErrorOutOfMemory);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(s.Write("abcd", 4, &written), kOk);
    EXPECT_EQ(s.SetSize(5), kErrorOutOfMemory);
}

} // namespace
