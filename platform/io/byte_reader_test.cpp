#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace pio {
namespace {

TEST(ByteReader, ReadsBothByteOrders)
{
    const uint8_t bytes[]
        = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ByteReader le(bytes, sizeof bytes);
    EXPECT_EQ(le.U16LE(), 0x0201);
    EXPECT_EQ(le.U16LE(), 0x0403);
    EXPECT_EQ(le.U32LE(), 0x08070605u);
    EXPECT_EQ(le.U64LE(), 0x0807060504030201ull);
    EXPECT_TRUE(le.Ok());
    EXPECT_EQ(le.Remaining(), 0u);

    ByteReader be(bytes, sizeof bytes);
    EXPECT_EQ(be.U16BE(), 0x0102);
    EXPECT_EQ(be.U16BE(), 0x0304);
    EXPECT_EQ(be.U32BE(), 0x05060708u);
    EXPECT_EQ(be.U64BE(), 0x0102030405060708ull);
    EXPECT_TRUE(be.Ok());

    const uint8_t negative[] = {0xFE, 0xFF, 0xFF, 0xFF};
    ByteReader s(negative, sizeof negative);
    EXPECT_EQ(s.I32LE(), -2);
}

TEST(ByteReader, StoresWriteWhatTheReadsRead)
{
    uint8_t bytes[12] = {};
    StoreU16LE(bytes, 0x0102);
    StoreU32LE(bytes + 2, 0x03040506u);
    StoreU16BE(bytes + 6, 0x0708);
    StoreU32BE(bytes + 8, 0x090A0B0Cu);
    const uint8_t expected[12] = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), std::vector<uint8_t>(expected, expected + 12));
    EXPECT_EQ(LoadU64LE(bytes + 2), 0x0A09080703040506ull);
    EXPECT_EQ(LoadU64BE(bytes + 2), 0x060504030708090Aull);
}

// Every read that does not fit yields zero and makes the failure stick, so a
// record read field by field is checked once.
TEST(ByteReader, ReadsPastTheEndFailAndStayFailed)
{
    const uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
    struct Case {
        const char* what;
        size_t skipFirst;
        int width; // 1, 2, 4 or 8 bytes
    } cases[] = {
        {"u16 at the last byte", 2, 2},
        {"u32 over three bytes", 0, 4},
        {"u64 over three bytes", 0, 8},
        {"u8 at the end", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteReader r(bytes, sizeof bytes);
        ASSERT_TRUE(r.Skip(c.skipFirst));
        uint64_t v = c.width == 1 ? r.U8() : c.width == 2 ? r.U16LE() : c.width == 4 ? r.U32LE() : r.U64LE();
        EXPECT_EQ(v, 0u);
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.Position(), c.skipFirst); // nothing consumed by the failed read
        // A read that would fit on its own still fails once the reader has failed.
        EXPECT_FALSE(r.Seek(0));
        EXPECT_EQ(r.U8(), 0);
        EXPECT_FALSE(r.Ok());
    }
}

TEST(ByteReader, BytesAndCopyAreBounded)
{
    std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    ByteReader r(data);
    auto head = r.Bytes(2);
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[1], 2);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.Copy(out, 4)); // three remain
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_TRUE(r.Bytes(1).empty());
    // A huge count cannot wrap around the bound.
    ByteReader big(data);
    EXPECT_FALSE(big.Skip(SIZE_MAX));
    EXPECT_TRUE(ByteReader(data).Has(5));
    EXPECT_FALSE(ByteReader(data).Has(6));
    // An empty span reads nothing and fails on the first read.
    ByteReader empty;
    EXPECT_TRUE(empty.Skip(0));
    EXPECT_EQ(empty.U8(), 0);
    EXPECT_FALSE(empty.Ok());
}

} // namespace
} // namespace pio
