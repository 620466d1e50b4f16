// Value encodings: the bytes the writer produces, what the reader makes of
// them, and what it makes of values that only other writers produce.
#include "render/document/kvdf/kvsdf.h"
#include "render/document/kvdf/kvsdf_test_encoder.h"
#include "render/document/kvdf/kvsdf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kvtest;

namespace {

// The property bytes of the first object of a file that one element wrote
// (without the class number and the closing 0).
Bytes PropertyBytes(const std::function<void(KvSdfPropTable&, KvSdf&)>& write)
{
    ScriptElement element;
    element.write = write;
    // The first object written into an empty file is expected to get number 1, which is the number
    // looked up below.
    Bytes file = WriteFile([&](KvSdf& sdf) { EXPECT_EQ(sdf.WriteObject(&element, 0), 1); });
    auto reader = OpenBytes(file);
    EXPECT_TRUE(reader);
    uint32_t length = 0;
    // GetObjectLocation returns the object's byte offset and fills `length` with its size. With a
    // single object, the object is expected to start at byte 64.
    uint32_t offset = reader->GetObjectLocation(1, length);
    EXPECT_EQ(offset, 64u);
    // 109 is also the one-byte form of the integer 1 (see the integer cases below), so class and
    // property numbers share that encoding.
    EXPECT_EQ(file[offset], 109); // class number 1
    EXPECT_EQ(file[offset + length - 1], 0);
    // Strips the leading class byte and the closing 0, so callers compare bytes that begin with
    // the property key.
    return Bytes(file.begin() + offset + 1, file.begin() + offset + length - 1);
}

// Reads property `name` of the only object of class "thing" in `file`.
void ReadBack(const Bytes& file, const std::function<bool(KvSdf&, int, KvSdfProperty*)>& read,
    std::map<std::string, int32_t> keys = {{"v", 1}})
{
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    ScriptElement element;
    element.keys = std::move(keys);
    // Only key 1 with a real type reaches the test's reader. Calls with kTypeDefault, or for other
    // keys, answer false without touching the target.
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* converter) {
        return key == 1 && type != kTypeDefault ? read(sdf, type, converter) : false;
    };
    // ASSERT inside a void helper only ends this helper, so the calling test still runs its own
    // EXPECTs. GetLastError supplies the reason when the object cannot be read.
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
}

// Same write path as PropertyBytes but with no checks, returning the whole file so tests can open
// it with a reader.
Bytes FileWith(const std::function<void(KvSdfPropTable&, KvSdf&)>& write)
{
    ScriptElement element;
    element.write = write;
    return WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&element, 0); });
}

} // namespace

TEST(KvSdfValues, IntegersTakeTheShortestFormAndReadBack)
{
    // The expected length grows from one byte up to 107, to two bytes from 108 through 1131, three
    // bytes from 1132 up to 32767 and down to -32767, and five bytes for -32768 and beyond. Each
    // pair sits on one side of such a step.
    const std::vector<std::pair<int32_t, Bytes>> cases = {
        {0, {0}},
        {1, {109}},
        {-1, {107}},
        {107, {215}},
        {108, {216, 0}},
        {-108, {220, 0}},
        {1131, {219, 255}},
        {1132, {224, 4, 108}},
        {32767, {224, 127, 255}},
        {-32767, {224, 128, 1}},
        {-32768, {225, 255, 255, 128, 0}},
        {2147483647, {225, 127, 255, 255, 255}},
        {INT32_MIN, {225, 128, 0, 0, 0}},
    };
    for (const auto& [value, bytes] : cases) {
        SCOPED_TRACE(value);
        // The default 424242 matches no case value, so the writer never drops a value for
        // equalling its default.
        auto write = [v = value](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteInt(t, "v", 1, v, 424242); };
        // The property key 1 comes first as 109, followed by exactly the bytes of the case.
        EXPECT_EQ(PropertyBytes(write), Cat({{109}, bytes}));
        // Starts at the default rather than 0, so a read that did nothing cannot pass the 0 case
        // by accident.
        int32_t got = 424242;
        ReadBack(FileWith(write), [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            sdf.ReadInt(got, type, c);
            return true;
        });
        EXPECT_EQ(got, value);
    }
}

TEST(KvSdfValues, NumbersAreIntegersWhenTheyCanBe)
{
    // Whole numbers that fit int32 are expected in integer form: 3.0 gives 111 like the integer 3,
    // and -2147483648.0 gives the five bytes of INT32_MIN. 2147483648.0, one above INT32_MAX,
    // stays a double, as do fractions and tiny values.
    const std::vector<std::pair<double, Bytes>> cases = {
        {0.0, {0}},
        {-0.0, {0}},
        {3.0, {111}},
        {-2.0, {106}},
        {0.5, Dbl(0.5)},
        {1e12, Dbl(1e12)},
        {-2147483648.0, {225, 128, 0, 0, 0}},
        {2147483648.0, Dbl(2147483648.0)},
        {1e-300, Dbl(1e-300)},
    };
    for (const auto& [value, bytes] : cases) {
        SCOPED_TRACE(value);
        auto write = [v = value](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteDouble(t, "v", 1, v, 77.7); };
        EXPECT_EQ(PropertyBytes(write), Cat({{109}, bytes}));
        double got = 77.7;
        ReadBack(FileWith(write), [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            sdf.ReadDouble(got, type, c);
            return true;
        });
        // The double comparison is exact. For -0.0 it passes against a read-back 0.0 because the
        // two compare equal.
        EXPECT_EQ(got, value);
    }
}

TEST(KvSdfValues, StringsArePackedAsDocumented)
{
    // The expected bytes pin down the narrow string layout: type 235, a header, the characters,
    // and a terminating 0.
    EXPECT_EQ(PropertyBytes([](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "v", 1, "abc", nullptr); }),
        (Bytes {109, 235, 114, 0, 0, 'a', 'b', 'c', 0}));
    // An empty string differs from the default "x", so it is still written, as the single byte 0.
    EXPECT_EQ(
        PropertyBytes([](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "v", 1, "", "x"); }), (Bytes {109, 0}));
    // The expected bytes for u"ab" keep a zero high byte before each letter. Those for u"abcd"
    // below store the letters one byte each, so the two cases fix both wide layouts.
    EXPECT_EQ(PropertyBytes([](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteWideString(t, "v", 1, u"ab", nullptr); }),
        (Bytes {109, 236, 118, 3, 114, 0, 0, 0, 97, 0, 98, 0, 0}));
    EXPECT_EQ(PropertyBytes([](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteWideString(t, "v", 1, u"abcd", nullptr); }),
        (Bytes {109, 236, 117, 2, 113, 0, 0, 'a', 'b', 'c', 'd', 0}));
    // A character above U+00FF keeps all units, big-endian.
    EXPECT_EQ(
        PropertyBytes([](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteWideString(t, "v", 1, u"a\u20acbc", nullptr); }),
        (Bytes {109, 236, 122, 3, 118, 0, 0, 0, 'a', 0x20, 0xAC, 0, 'b', 0, 'c', 0, 0}));

    const std::string longText(200, 'q');
    Bytes packed
        = PropertyBytes([&](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "v", 1, longText.c_str(), nullptr); });
    ASSERT_GT(packed.size(), 8u);
    // packed[0] is the key, so packed[1] is the string type byte.
    EXPECT_EQ(packed[1], 235);
    // T, then kind 1 with 201 bytes before compression, then the end header.
    EXPECT_EQ(Bytes(packed.begin() + 3, packed.begin() + 8), (Bytes {1, 216, 93, 0, 0}));
    // 201 bytes of text fitting under 40 shows the compression actually took effect.
    EXPECT_LT(packed.size(), 40u);

    const std::string shortText(95, 'q');
    Bytes plain
        = PropertyBytes([&](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "v", 1, shortText.c_str(), nullptr); });
    // At 95 characters the header after 235 differs from the packed header above, showing this
    // text is stored without compression.
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 5), (Bytes {109, 235, 206, 0, 0}));
}

TEST(KvSdfValues, StringsReadBackInEitherWidth)
{
    const std::string longText(300, 'z');
    const std::u16string wideLong(150, u'\u0416'); // compressed after the big-endian step
    struct Case {
        const char* narrow;
        const char16_t* wide;
        std::string expectNarrow;
        std::u16string expectWide;
    };
    // Each value is written once in its own width and read in both. From the expectations: narrow
    // byte 0xE9 widens to U+00E9, the euro sign narrows to byte 0x80, and U+0416, which has no
    // narrow form here, narrows to '?'.
    const std::vector<Case> cases = {
        {"abc", nullptr, "abc", u"abc"},
        {"caf\xe9", nullptr, "caf\xe9", u"caf\u00e9"},
        {longText.c_str(), nullptr, longText, std::u16string(300, u'z')},
        {nullptr, u"ab", "ab", u"ab"},
        {nullptr, u"\u00e9t\u00e9s", "\xe9t\xe9s", u"\u00e9t\u00e9s"},
        {nullptr, u"\u20ac 5", "\x80 5", u"\u20ac 5"},
        {nullptr, wideLong.c_str(), std::string(150, '?'), wideLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectNarrow);
        Bytes file = FileWith([&](KvSdfPropTable& t, KvSdf& sdf) {
            if (c.narrow) {
                sdf.WriteString(t, "v", 1, c.narrow, nullptr);
            } else {
                sdf.WriteWideString(t, "v", 1, c.wide, nullptr);
            }
        });
        OxaString narrow;
        OxaWString wide;
        // Two separate ReadBack calls are needed because each one opens the file afresh and reads
        // the property into a single target.
        ReadBack(file, [&](KvSdf& sdf, int type, KvSdfProperty* conv) {
            sdf.ReadString(narrow, type, conv);
            return true;
        });
        ReadBack(file, [&](KvSdf& sdf, int type, KvSdfProperty* conv) {
            sdf.ReadWideString(wide, type, conv);
            return true;
        });
        EXPECT_EQ(narrow.Str(), c.expectNarrow);
        EXPECT_EQ(wide.Str(), c.expectWide);
    }
}

TEST(KvSdfValues, CompositeValuesEncodeAsDocumented)
{
    struct Case {
        const char* what;
        std::function<void(KvSdfPropTable&, KvSdf&)> write;
        Bytes expect; // empty: nothing written
    };
    const int32_t repeated[3] = {4, 4, 4};
    const int32_t zeros[2] = {0, 0};
    const int32_t pair[2] = {1, 2};
    // The "identity" case expects no bytes, so a default-constructed KvSdfMatrix must equal what
    // WriteMatrix treats as nothing to store.
    KvSdfMatrix identity;
    KvSdfMatrix shift;
    // Only two entries move away from the default. The "shift" case then expects just 5 and 6 in
    // integer form (113, 114) behind type 228.
    shift.m[4] = 5;
    shift.m[5] = 6;
    KvSdfMatrix full;
    // One changed entry elsewhere switches to the 230 form, which carries six values.
    full.m[1] = 2;
    // Int arrays: all-equal values collapse to one value (4 gives 112); all zeros give a single 0
    // even with default 9; all equal to the default 4 write nothing; mixed values take the 238
    // form.
    const std::vector<Case> cases = {
        {"colour plain",
            [](auto& t, auto& s) {
                s.WriteColorRef(t, "v", 1, KvSdfColorRef {5, true, false}, nullptr);
            },
            {109, 113}},
        {"colour flags",
            [](auto& t, auto& s) {
                // Setting the second flag switches from the bare colour number to the 231 form
                // with extra values.
                s.WriteColorRef(t, "v", 1, KvSdfColorRef {5, true, true}, nullptr);
            },
            {109, 231, 113, 109, 109}},
        {"colour default",
            [](auto& t, auto& s) {
                KvSdfColorRef d {5, false, false};
                // The case expects nothing written even though the value's second field differs
                // from the default's, so that field plays no part in the comparison.
                s.WriteColorRef(t, "v", 1, KvSdfColorRef {5, true, false}, &d);
            },
            {}},
        {"equal ints", [&](auto& t, auto& s) { s.WriteIntArray(t, "v", 1, repeated, 3, 0); }, {109, 112}},
        {"zero ints", [&](auto& t, auto& s) { s.WriteIntArray(t, "v", 1, zeros, 2, 9); }, {109, 0}},
        {"default ints", [&](auto& t, auto& s) { s.WriteIntArray(t, "v", 1, repeated, 3, 4); }, {}},
        {"int array", [&](auto& t, auto& s) { s.WriteIntArray(t, "v", 1, pair, 2, 0); },
            {109, 238, 111, 110, 109, 110}},
        {"identity", [&](auto& t, auto& s) { s.WriteMatrix(t, "v", 1, identity); }, {}},
        {"shift", [&](auto& t, auto& s) { s.WriteMatrix(t, "v", 1, shift); }, {109, 228, 113, 114}},
        {"matrix", [&](auto& t, auto& s) { s.WriteMatrix(t, "v", 1, full); }, {109, 230, 109, 110, 0, 109, 0, 0}},
        {"zero point",
            [](auto& t, auto& s) {
                OxaPoint d(1, 1);
                // A zero point against default (1,1) is still written, as the single byte 0.
                s.WritePoint(t, "v", 1, OxaPoint(), &d);
            },
            {109, 0}},
        {"point", [](auto& t, auto& s) { s.WritePoint(t, "v", 1, OxaPoint(3, -4), nullptr); }, {109, 228, 111, 104}},
        {"rect", [](auto& t, auto& s) { s.WriteRect(t, "v", 1, OxaRect(1, 2, 3, 4), nullptr); },
            {109, 229, 109, 110, 111, 112}},
        {"nodes",
            [](auto& t, auto& s) {
                // Nodes 1 and 2 differ from a default node in different fields, and each node's
                // expected bytes depend on which of its fields are set.
                std::vector<KvSdfNode> nodes(3);
                nodes[0].kind = 4;
                nodes[1].x = OxaUnit(1);
                nodes[2].kind = 2;
                nodes[2].y = OxaUnit(-1);
                s.WriteNodeList(t, "v", 1, nodes);
            },
            {109, 238, 117, 111, 0, 228, 109, 0, 232, 110, 0, 107}},
        {"blob",
            [](auto& t, auto& s) {
                const uint8_t b[2] = {7, 8};
                // With packing requested, a two-byte payload is expected in the same bytes as the
                // unpacked case below.
                s.WriteBlob(&t, "v", 1, b, 2, true);
            },
            {109, 237, 112, 0, 0, 7, 8}},
        {"unpacked blob",
            [](auto& t, auto& s) {
                const uint8_t b[2] = {7, 8};
                s.WriteBlob(&t, "v", 1, b, 2, false);
            },
            {109, 237, 112, 0, 0, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty `expect` means the property wrote nothing, so PropertyBytes returns no bytes at
        // all.
        EXPECT_EQ(PropertyBytes(c.write), c.expect);
    }
}

TEST(KvSdfValues, MeasureArraysFillFromTheLastStoredValue)
{
    const OxaUnit two[2] = {OxaUnit(1.5), OxaUnit(2.5)};
    Bytes file = FileWith([&](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteUnitArray(t, "v", 1, two, 2, OxaUnit()); });
    // Preset to 9 (and millimetres for the first), so every slot the read fills is visible
    // afterwards.
    OxaUnit four[4] = {OxaUnit(9, kOxaUnitMm), OxaUnit(9), OxaUnit(9), OxaUnit(9)};
    ReadBack(file, [&](KvSdf& sdf, int type, KvSdfProperty* c) {
        sdf.ReadUnitArray(four, 4, type, c);
        return true;
    });
    EXPECT_EQ(four[0].value, 1.5);
    // The unit is reset as well as the value, so the read replaces the whole measure.
    EXPECT_EQ(four[0].unit, kOxaUnitNone);
    EXPECT_EQ(four[1].value, 2.5);
    // Only two measures are stored. Slots 2 and 3 take the last stored value, 2.5, rather than
    // keeping 9.
    EXPECT_EQ(four[2].value, 2.5);
    EXPECT_EQ(four[3].value, 2.5);

    // Fewer measures than stored: the rest is read past.
    OxaUnit one[1];
    int32_t after = 0;
    Bytes two_props = FileWith([&](KvSdfPropTable& t, KvSdf& sdf) {
        sdf.WriteUnitArray(t, "v", 1, two, 2, OxaUnit());
        sdf.WriteInt(t, "w", 2, 33, 0);
    });
    auto reader = OpenBytes(two_props);
    ScriptElement element;
    element.keys = {{"v", 1}, {"w", 2}};
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* c) {
        if (key == 1) {
            sdf.ReadUnitArray(one, 1, type, c);
        } else if (key == 2) {
            sdf.ReadInt(after, type, c);
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
    EXPECT_EQ(one[0].value, 1.5);
    // Reading 33 for "w" shows the second stored measure was read past, leaving the reader at the
    // next property.
    EXPECT_EQ(after, 33);
}

// --- Values only other writers produce -----------------------------------------

namespace {

// A file with one object of class "thing" whose properties are the given
// records, under a schema of the given properties.
Bytes EncodedObject(std::vector<Prop> props, const Bytes& records)
{
    // Builds the file by hand through the test encoder, so the records can hold forms that KvSdf's
    // own writer never emits.
    File f;
    f.classes.push_back(Class {"thing", 0, 0, std::move(props), {}});
    // The object's number is kept as the class's last object.
    f.classes[0].lastObject = f.AddObject(1, records);
    return f.Build();
}

} // namespace

TEST(KvSdfValues, DecimalNumbersReadAsTheirText)
{
    // Each case is mantissa × 10^-scale: 12345 with scale 2 gives 123.45, and a negative scale
    // multiplies, so 7 with scale -2 gives 700. Exact equality means each read must yield the same
    // double as the literal, down to 1e-125.
    const std::vector<std::tuple<int32_t, int32_t, double>> cases = {
        {12345, 2, 123.45},
        {-5, 3, -0.005},
        {7, -2, 700.0},
        {0, 0, 0.0},
        {123, 0, 123.0},
        {5, 1, 0.5},
        {INT32_MIN, 5, -21474.83648},
        {1, 125, 1e-125},
        {-1, 124, -1e-124},
    };
    for (const auto& [mantissa, scale, expect] : cases) {
        SCOPED_TRACE(std::to_string(mantissa) + "e-" + std::to_string(scale));
        double got = -1;
        ReadBack(EncodedObject({{"v", 2, {0}}}, Cat({Int(1), Decimal(mantissa, scale)})),
            [&](KvSdf& sdf, int type, KvSdfProperty* c) {
                sdf.ReadDouble(got, type, c);
                return true;
            });
        EXPECT_EQ(got, expect);
    }
    // Decimals also serve integer, measure and colour reads.
    int32_t integer = 0;
    ReadBack(
        EncodedObject({{"v", 1, {0}}}, Cat({Int(1), Decimal(-12345, 2)})), [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            sdf.ReadInt(integer, type, c);
            return true;
        });
    // -123.45 read as an integer gives -123, truncating toward zero.
    EXPECT_EQ(integer, -123);
}

TEST(KvSdfValues, CodeUnitStringsAndRectanglesFromAnotherWriter)
{
    OxaWString wide;
    // Here the wide string is stored as integer code units, and all three characters, two of them
    // above U+00FF, come back unchanged.
    ReadBack(EncodedObject({{"v", 4, {0}}}, Cat({Int(1), WideAsInts(u"\u0416x\u20ac")})),
        [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            sdf.ReadWideString(wide, type, c);
            return true;
        });
    EXPECT_EQ(wide.Str(), u"\u0416x\u20ac");

    // The four numbers land in the fields in the order they are stored.
    OxaRect rect;
    // The four values use four different numeric forms: integer, double, integer and the decimal
    // 45 with scale 1, which is 4.5.
    ReadBack(EncodedObject({{"v", 6, {0}}}, Cat({Int(1), {229}, Int(1), Dbl(2.5), Int(3), Decimal(45, 1)})),
        [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            sdf.ReadRect(rect, type, c);
            return true;
        });
    EXPECT_EQ(rect.x0, 1);
    EXPECT_EQ(rect.y0, 2.5);
    EXPECT_EQ(rect.x1, 3);
    EXPECT_EQ(rect.y1, 4.5);
}

TEST(KvSdfValues, UnknownTypeBytesAreSkippedWhole)
{
    // Property 1 carries each type byte no writer stores; property 2 follows.
    for (int type : {233, 234, 241, 250, 254, 255}) {
        SCOPED_TRACE(type);
        Bytes file = EncodedObject({{"v", 1, {0}}, {"w", 1, {0}}},
            Cat({Int(1), {static_cast<uint8_t>(type)}, Block({1, 2, 3, 0, 0}), Int(2), Int(-77)}));
        auto reader = OpenBytes(file);
        ASSERT_TRUE(reader);
        ScriptElement element;
        element.keys = {{"v", 1}, {"w", 2}};
        int32_t v = 5;
        int32_t w = 0;
        element.read = [&](KvSdf& sdf, int32_t key, int t, KvSdfProperty* c) {
            // Answering false on kTypeDefault keeps ReadInt from running for a default.
            if (t == kTypeDefault) {
                return false;
            }
            sdf.ReadInt(key == 1 ? v : w, t, c);
            return true;
        };
        ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
        // v keeps 5 because ReadInt takes none of the unknown types.
        EXPECT_EQ(v, 5);
        EXPECT_EQ(w, -77);
    }
}

TEST(KvSdfValues, EveryReadSkipsTypesItDoesNotTake)
{
    // A string where an integer is read and an integer where a string is
    // read: both targets stay, and the next property is intact.
    Bytes file = EncodedObject(
        {{"a", 1, {0}}, {"b", 3, {0}}, {"c", 1, {0}}}, Cat({Int(1), Str("text"), Int(2), Int(900), Int(3), Int(42)}));
    auto reader = OpenBytes(file);
    ScriptElement element;
    element.keys = {{"a", 1}, {"b", 2}, {"c", 3}};
    int32_t a = -1;
    OxaString b("keep");
    int32_t c = 0;
    element.read = [&](KvSdf& sdf, int32_t key, int t, KvSdfProperty* conv) {
        if (key == 1) {
            sdf.ReadInt(a, t, conv);
        } else if (key == 2) {
            sdf.ReadString(b, t, conv);
        } else {
            sdf.ReadInt(c, t, conv);
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element));
    EXPECT_EQ(a, -1);
    // The mismatched reads leave both targets as they were, and c reading 42 proves each
    // mismatched value was skipped in full.
    EXPECT_STREQ(b.Get(), "keep");
    EXPECT_EQ(c, 42);
}

TEST(KvSdfValues, ANumberTooLargeForAnIntegerIsRefused)
{
    int32_t target = 17;
    ReadBack(EncodedObject({{"v", 1, {0}}}, Cat({Int(1), Dbl(3e10)})), [&](KvSdf& sdf, int type, KvSdfProperty* c) {
        sdf.ReadInt(target, type, c);
        return true;
    });
    // 3e10 is outside int32, so the target keeps 17 rather than receiving a clipped value.
    EXPECT_EQ(target, 17);
    ReadBack(
        EncodedObject({{"v", 1, {0}}}, Cat({Int(1), Dbl(std::nan(""))})), [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            sdf.ReadInt(target, type, c);
            return true;
        });
    // NaN is also refused and leaves the target at 17.
    EXPECT_EQ(target, 17);
    ReadBack(EncodedObject({{"v", 1, {0}}}, Cat({Int(1), Dbl(-7.9)})), [&](KvSdf& sdf, int type, KvSdfProperty* c) {
        sdf.ReadInt(target, type, c);
        return true;
    });
    // An in-range double truncates toward zero: -7.9 gives -7.
    EXPECT_EQ(target, -7);
}

TEST(KvSdfValues, UnpackedPayloadsReadBack)
{
    // Written without packing, as a property and as a blob object of its
    // own; both read back byte for byte, also above the compression size.
    std::vector<uint8_t> bytes(300);
    for (size_t k = 0; k < bytes.size(); ++k) {
        // k * 7 wraps modulo 256, giving a varied pattern across all 300 bytes.
        bytes[k] = static_cast<uint8_t>(k * 7);
    }
    int32_t objectNumber = 0;
    Bytes file = FileWith([&](KvSdfPropTable& t, KvSdf& sdf) {
        sdf.WriteBlob(&t, "v", 1, bytes.data(), static_cast<int32_t>(bytes.size()), false);
        // The same bytes are also written as a separate blob object. Its returned number is the
        // handle that ReadBlobObject needs below.
        objectNumber = sdf.WriteBlobObject("bits", 14, bytes.data(), static_cast<int32_t>(bytes.size()), false);
    });
    std::vector<uint8_t> got;
    int32_t length = 0;
    ReadBack(file, [&](KvSdf& sdf, int type, KvSdfProperty* c) {
        // This ReadBlob overload resizes the vector and reports the stored length.
        sdf.ReadBlob(got, length, type, c);
        return true;
    });
    EXPECT_EQ(length, 300);
    EXPECT_EQ(got, bytes);
    auto reader = OpenBytes(file);
    std::vector<uint8_t> object;
    ASSERT_TRUE(reader->ReadBlobObject(objectNumber, object, length));
    EXPECT_EQ(object, bytes);
    // An empty blob object is the single byte 0 and reads as no data.
    int32_t empty = 0;
    // A null pointer with length 0 is accepted and still yields an object number.
    Bytes emptyFile = WriteFile([&](KvSdf& sdf) { empty = sdf.WriteBlobObject("bits", 14, nullptr, 0, true); });
    reader = OpenBytes(emptyFile);
    ASSERT_TRUE(reader->ReadBlobObject(empty, object, length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(object.empty());
    // A caller's buffer takes what fits and zeros after it.
    uint8_t small[4] = {9, 9, 9, 9};
    ReadBack(FileWith([&](KvSdfPropTable& t, KvSdf& sdf) {
        const uint8_t two[2] = {5, 6};
        sdf.WriteBlob(&t, "v", 1, two, 2, false);
    }),
        [&](KvSdf& sdf, int type, KvSdfProperty* c) {
            // This overload fills a caller buffer of the given capacity: 2 stored bytes go in, the
            // remaining 2 slots are zeroed, and length reports 2.
            sdf.ReadBlob(small, 4, length, type, c);
            return true;
        });
    EXPECT_EQ(length, 2);
    EXPECT_EQ(Bytes(small, small + 4), (Bytes {5, 6, 0, 0}));
}
