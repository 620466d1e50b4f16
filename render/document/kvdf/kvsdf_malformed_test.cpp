// Damaged and hostile files: every one must fail cleanly, with a message,
// and never read or write out of bounds (the tests run under the
// sanitizers).
#include "render/document/kvdf/kvsdf.h"
#include "render/document/kvdf/kvsdf_test_encoder.h"
#include "render/document/kvdf/kvsdf_test_support.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

// Everything a document load does with a file, on whatever opens.
void ReadEverything(const Bytes& bytes)
{
    // A file refused at opening leaves nothing more to exercise here.
    auto reader = OpenBytes(bytes);
    if (!reader) {
        return;
    }
    KindsElement kinds;
    // Every result is ignored: each call only has to return without a fault, which the sanitizers
    // would catch.
    reader->ReadNamedObject("kinds", 40, kinds);
    const int32_t count = reader->GetListCount("pagetree", 3);
    // The loops are capped at 200 list positions and 300 objects, so a damaged count cannot make
    // one run of the test take long.
    for (int32_t k = 0; k < std::min(count, 200); ++k) {
        reader->GetListItem("pagetree", 3, k);
        KindsElement item;
        reader->ReadListObject(k, "pagetree", 3, item);
    }
    for (int32_t n = 0; n < std::min(reader->GetObjectCount(), 300); ++n) {
        std::vector<uint8_t> data;
        int32_t length = 0;
        // Every object number, from 0 and including objects of other classes, is read as a blob,
        // so the blob reader meets arbitrary object bytes.
        reader->ReadBlobObject(n, data, length);
    }
}

// A small document: a rich element with children and a blob object, and a
// list long enough to need an inner page.
Bytes SmallDocument()
{
    auto element = RichElement(1);
    element->blob.assign(120, 'b'); // packed with zlib
    return WriteFile([&](KvSdf& sdf) {
        const int32_t page = sdf.WriteObject(element->kids[1].get(), 0);
        // All 66 list entries name the same object, the element's second child; only their number
        // matters, as it makes the page tree grow.
        for (int k = 0; k < 66; ++k) {
            sdf.SetListItem("pagetree", 3, page, -1);
        }
        sdf.WriteObject(element.get(), 0);
    });
}

// A file with one object of class "thing" holding `records`.
std::unique_ptr<KvSdf> OneObject(std::vector<Prop> props, const Bytes& records, uint32_t capacity = 64)
{
    File f;
    f.pageCapacity = capacity;
    f.classes.push_back(Class {"thing", 0, 0, std::move(props), {}});
    // Recording the object as the class's last one is what lets ReadNamedObject("thing", ...) find
    // it.
    f.classes[0].lastObject = f.AddObject(1, records);
    return OpenBytes(f.Build());
}

} // namespace

TEST(KvSdfMalformed, TruncationAtEveryLengthFailsCleanly)
{
    const Bytes file = SmallDocument();
    ASSERT_GT(file.size(), 500u);
    {
        // The intact file must read fully first, so every failure below comes from the cut alone.
        auto reader = OpenBytes(file);
        ASSERT_TRUE(reader);
        KindsElement kinds;
        ASSERT_TRUE(reader->ReadNamedObject("kinds", 40, kinds)) << reader->GetLastError();
        ASSERT_EQ(reader->GetListCount("pagetree", 3), 66);
    }
    // Every proper prefix is tried, from the empty one up to one byte short of the whole file.
    for (size_t length = 0; length < file.size(); ++length) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        OxaMemoryStream in(cut.data(), static_cast<int64_t>(cut.size()));
        // ProbeVersion gets its own stream over the cut bytes; its answer is not checked, only
        // that it returns without a fault.
        KvSdf::ProbeVersion(&in);
        KvSdf sdf;
        // A fresh stream is used because ProbeVersion leaves its stream wherever its reads
        // stopped.
        OxaMemoryStream again(cut.data(), static_cast<int64_t>(cut.size()));
        // Cut before the trailer, the file has no valid trailer any more.
        EXPECT_FALSE(sdf.OpenOnStream(&again)) << length;
        // A refused open must also explain itself through GetLastError.
        EXPECT_FALSE(sdf.GetLastError().empty());
    }
}

TEST(KvSdfMalformed, EveryDamagedByteFailsCleanly)
{
    const Bytes file = SmallDocument();
    // Each byte is overwritten in turn with each of five values, so the file is read in five times
    // its length damaged forms.
    for (size_t at = 0; at < file.size(); ++at) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0xE1), uint8_t(0xEF)}) {
            Bytes damaged = file;
            damaged[at] = value;
            ReadEverything(damaged);
        }
    }
}

TEST(KvSdfMalformed, HugeCountsAreRefusedBeforeAnythingIsAllocated)
{
    const Bytes good = SmallDocument();
    // The trailer is the last 12 bytes, read as three big-endian words: class count at +0, index
    // offset at +4, index count at +8.
    const size_t trailer = good.size() - 12;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    };
    // Putting 0x7F in a word's top byte makes it at least 0x7F000000, over two billion, which must
    // be refused before any vector of that size is allocated.
    const std::vector<Case> cases = {
        {"class count", [&](Bytes& b) { b[trailer] = 0x7F; }},
        {"index count", [&](Bytes& b) { b[trailer + 8] = 0x7F; }},
        {"index offset", [&](Bytes& b) { b[trailer + 4] = 0xFF; }},
        {"index offset in header",
            [&](Bytes& b) { b[trailer + 4] = b[trailer + 5] = b[trailer + 6] = 0, b[trailer + 7] = 8; }},
        {"page capacity 0", [](Bytes& b) { b[16] = b[17] = b[18] = b[19] = 0; }},
        {"page capacity huge", [](Bytes& b) { b[16] = 0x7F; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.change(b);
        OxaMemoryStream in(b.data(), static_cast<int64_t>(b.size()));
        KvSdf sdf;
        EXPECT_FALSE(sdf.OpenOnStream(&in));
        EXPECT_FALSE(sdf.GetLastError().empty());
    }

    // In the schema: a class that claims a billion properties, an
    // enumeration that claims a billion items.
    File f;
    f.classes.push_back(Class {"thing", 0, 0, {}, {{"LS", Int(1 << 30)}}});
    // The schema is read while opening, so both files must already fail to open.
    EXPECT_FALSE(OpenBytes(f.Build()));
    File g;
    g.classes.push_back(Class {"thing", 0, 0, {{"e", 7, Cat({Int(0), Int(1 << 30), Str("a"), Int(0)})}}, {}});
    EXPECT_FALSE(OpenBytes(g.Build()));

    // In an object: arrays, child lists, payloads and blocks that claim more
    // than their object holds.
    const std::vector<std::pair<const char*, Bytes>> values = {
        {"array count", Cat({{238}, Block(Cat({Int(1 << 30), Int(1), Int(2)}))})},
        {"array length", Cat({{238}, Int(1 << 30), Int(2), Int(1), Int(2)})},
        {"child list count", Cat({{240}, Block(Cat({Int(1 << 30), Block({109, 0})}))})},
        {"payload length", Cat({{235}, Int(1 << 30), {0, 0, 'a', 0}})},
        {"negative length", Cat({{237}, Int(-5), {0, 0, 'a', 0}})},
        {"unknown type length", Cat({{250}, Int(1 << 30)})},
        {"truncated double", Bytes {226, 1, 2, 3}},
    };
    for (const auto& [what, value] : values) {
        SCOPED_TRACE(what);
        // The record is property number 1 followed by the damaged value, with nothing after it.
        auto reader = OneObject({{"v", 1, {0}}}, Cat({Int(1), value}));
        ASSERT_TRUE(reader);
        ScriptElement element;
        element.keys = {{"v", 1}};
        // Child lists go to ReadChildren and every other type to ReadNumberList, which reads the
        // value or, for a type it does not accept, skips it; either way the bad count must raise
        // KvSdfError.
        element.read = [&element](KvSdf& sdf, int32_t, int type, KvSdfProperty* conv) {
            if (type == kTypeChildList) {
                sdf.ReadChildren(element, type, conv);
            } else {
                std::vector<double> list;
                sdf.ReadNumberList(list, type, conv);
            }
            return true;
        };
        // The error raised inside ReadProperty must come out as a false result with a message, not
        // escape the test.
        EXPECT_FALSE(reader->ReadNamedObject("thing", 7, element));
        EXPECT_FALSE(reader->GetLastError().empty());
    }
}

TEST(KvSdfMalformed, ListPagesOverCapacityOrInACycleAreRefused)
{
    // One class "pagetree" whose list pages the caller adds; in the entries of an inner page the
    // second number is the child's item count, as in the pages below.
    auto listFile = [](uint32_t capacity, const std::function<void(File&)>& pages) {
        File f;
        f.pageCapacity = capacity;
        f.classes.push_back(Class {"pagetree", 0, 0, {}, {}});
        pages(f);
        return f.Build();
    };
    // A leaf of five entries where pages hold four.
    Bytes over = listFile(4, [](File& f) {
        f.classes[0].listRoot = f.AddPage(1, 5, 0, {{11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}});
    });
    auto reader = OpenBytes(over);
    ASSERT_TRUE(reader);
    // A page holding more entries than the capacity makes the list unreadable: count 0 and a
    // message that names the capacity.
    EXPECT_EQ(reader->GetListCount("pagetree", 3), 0);
    EXPECT_NE(reader->GetLastError().find("capacity"), std::string::npos);
    // Later lookups on the refused list answer 0 instead of reading the fifth entry.
    EXPECT_EQ(reader->GetListItem("pagetree", 3, 2), 0);

    // An inner page that is its own child, and two pages that point at each
    // other.
    Bytes self = listFile(4, [](File& f) { f.classes[0].listRoot = f.AddPage(1, 8, 0, {{1, 4}, {1, 4}}); });
    reader = OpenBytes(self);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetListCount("pagetree", 3), 8);
    EXPECT_EQ(reader->GetListItem("pagetree", 3, 5), 0);
    EXPECT_NE(reader->GetLastError().find("cycle"), std::string::npos);
    ScriptElement e;
    // ReadListObject resolves its position by the same page walk, so it fails as well.
    EXPECT_FALSE(reader->ReadListObject(5, "pagetree", 3, e));

    Bytes pair = listFile(4, [](File& f) {
        f.classes[0].listRoot = f.AddPage(1, 8, 0, {{2, 4}, {2, 4}});
        f.AddPage(1, 8, 1, {{1, 4}, {1, 4}});
    });
    reader = OpenBytes(pair);
    ASSERT_TRUE(reader);
    // Position 7 passes the first entry's weight 4, enters the other page at its position 3, and
    // is sent back to the root, which the walk refuses.
    EXPECT_EQ(reader->GetListItem("pagetree", 3, 7), 0);

    // A weight that sends the search outside the page.
    Bytes wide = listFile(4, [](File& f) {
        f.classes[0].listRoot = f.AddPage(1, 8, 0, {{2, 1}});
        f.AddPage(1, 1, 1, {{50, 0}});
    });
    reader = OpenBytes(wide);
    EXPECT_EQ(reader->GetListItem("pagetree", 3, 0), 50);
    EXPECT_EQ(reader->GetListItem("pagetree", 3, 5), 0);
}

TEST(KvSdfMalformed, SmallListPagesFromAnotherWriterAreSearched)
{
    // Ten items in pages of three: leaves {0,1,2} {3,4,5} {6,7,8} {9}, inner
    // pages over the first three leaves and over the last, and a root.
    File f;
    f.pageCapacity = 3;
    f.classes.push_back(Class {"pagetree", 0, 0, {}, {}});
    // Leaf l holds positions 3l to 3l + 2 with values 500 plus the position; the last leaf stops
    // at position 9, so it holds only one.
    int32_t leaves[4];
    for (int l = 0; l < 4; ++l) {
        std::vector<std::pair<int32_t, int32_t>> entries;
        for (int k = l * 3; k < std::min(10, l * 3 + 3); ++k) {
            entries.push_back({500 + k, 0});
        }
        leaves[l] = f.AddPage(1, static_cast<int32_t>(entries.size()), 0, entries);
    }
    // Each inner entry weighs the items beneath it: 3 per full leaf, 1 for the last; the root's
    // entries weigh 9 and 1.
    int32_t inner1 = f.AddPage(1, 9, 0, {{leaves[0], 3}, {leaves[1], 3}, {leaves[2], 3}});
    int32_t inner2 = f.AddPage(1, 1, 0, {{leaves[3], 1}});
    f.classes[0].listRoot = f.AddPage(1, 10, 0, {{inner1, 9}, {inner2, 1}});
    auto reader = OpenBytes(f.Build());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetPageCapacity(), 3u);
    ASSERT_EQ(reader->GetListCount("pagetree", 3), 10);
    // Positions are looked up out of order and repeated, so no lookup relies on the one before;
    // position 4 passes nothing in the root (weight 9), passes leaf 0 in inner1 (weight 3), and
    // reads index 1 of leaves[1], which is 504.
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 0, 9, 8}) {
        EXPECT_EQ(reader->GetListItem("pagetree", 3, k), 500 + k) << k;
    }
}

TEST(KvSdfMalformed, DeepNestingIsRefused)
{
    // Child objects inside child objects, n deep, in a class that accepts
    // itself as a child.
    auto nested = [](int depth) {
        Bytes inner = Cat({Int(1), {0}});
        for (int k = 0; k < depth; ++k) {
            // Each level is 1, 1, the type byte 239, the previous level as a block, and a closing
            // 0; the innermost level is only 1 and its closing 0.
            inner = Cat({Int(1), Int(1), {239}, Block(inner), {0}});
        }
        File f;
        f.classes.push_back(Class {"thing", 0, 0, {{"child", 1, {0}}}, {}});
        f.classes[0].lastObject = f.Add(inner);
        return f.Build();
    };
    // A recursive element that reads children of children.
    class Deep : public KvPersistClass {
    public:
        std::vector<std::unique_ptr<Deep>> kids;
        int32_t GetPropertyNumber(const char* name, bool e) override
        {
            // Only the name "child", asked with e false, maps to key 1; everything else answers 0.
            return !e && std::string(name) == "child" ? 1 : 0;
        }
        int32_t GetChildClassNumber(const char*) override { return 1; }
        bool CreateChildByClassNumber(int32_t, KvPersistClass*& child) override
        {
            // Each child is kept in kids, so the element tree can grow as deep as the file goes.
            kids.push_back(std::make_unique<Deep>());
            child = kids.back().get();
            return true;
        }
        bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) override
        {
            if (key == 1) {
                // The child's own ReadProperty calls ReadChildren again, so reading recurses once
                // per level of the file.
                sdf.ReadChildren(*this, type, conv);
            }
            return key == 1;
        }
    };
    // The depths are checked against kMaxNesting, 5000 among them; a file that deep must fail with
    // a message rather than exhaust the stack.
    for (int depth : {1, 10, 60, 70, 5000}) {
        SCOPED_TRACE(depth);
        auto reader = OpenBytes(nested(depth));
        ASSERT_TRUE(reader);
        Deep root;
        const bool ok = reader->ReadNamedObject("thing", 7, root);
        // Success is expected only for depths below kMaxNesting; a file exactly at the limit
        // fails.
        EXPECT_EQ(ok, depth < kMaxNesting);
        if (!ok) {
            EXPECT_NE(reader->GetLastError().find("nest"), std::string::npos);
        }
    }

    // The writer refuses to nest deeper as well.
    class DeepWriter : public KvPersistClass {
    public:
        int remaining;
        explicit DeepWriter(int n)
            : remaining(n)
        {
        }
        const char* GetClassName() const override { return "thing"; }
        int32_t GetClassNumber() const override { return 7; }
        bool WriteProperties(KvSdfPropTable& t, KvSdf& sdf, int32_t flag) override
        {
            if (remaining > 0) {
                // Each level writes a child one level shallower, held on the stack, until
                // remaining reaches 0.
                DeepWriter child(remaining - 1);
                sdf.WriteChild(t, "child", 1, &child, flag);
            }
            return true;
        }
    };
    for (int depth : {20, 100}) {
        OxaMemoryStream out;
        KvSdf sdf;
        ASSERT_TRUE(sdf.CreateOnStream(&out, 0x60002));
        DeepWriter top(depth);
        sdf.WriteObject(&top, 0);
        // WriteObject's answer is not checked; the refusal shows at Commit, which answers false
        // once any write has failed.
        EXPECT_EQ(sdf.Commit(), depth < kMaxNesting) << depth;
    }
}

TEST(KvSdfMalformed, CompressedPayloadsAreBoundedByTheInflateLimit)
{
    const Bytes zeros(100000, 0);
    // 100,000 zeros deflate to fewer than 200 bytes, which serve as the data for both the
    // oversized and the overflowing claims.
    const Bytes packed = Zlib(zeros);
    ASSERT_LT(packed.size(), 200u);
    struct Case {
        const char* what;
        Bytes payload;
        std::string expect;
    };
    Bytes text(300, 'k');
    // 300 letters and a terminating 0 make the 301 bytes that the honest payload's step claims.
    text.push_back(0);
    const std::vector<Case> cases = {
        // What another writer compressed properly reads back.
        {"honest", Cat({{235}, Payload({{1, 301}}, Zlib(text))}), std::string(300, 'k')},
        // A claim far beyond what deflate can expand to: refused unread.
        {"bomb claim", Cat({{235}, Payload({{1, 200 << 20}}, packed)}), ""},
        // A small claim that the data exceeds: refused, not overrun.
        {"overflowing", Cat({{235}, Payload({{1, 1000}}, packed)}), ""},
        // Data that is not zlib at all.
        {"garbage", Cat({{235}, Payload({{1, 50}}, Bytes {1, 2, 3, 4, 5})}), ""},
        // Steps beyond the limit of headers.
        {"many steps",
            Cat({{235},
                Payload({{3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}}, Bytes {'a', 0})}),
            "!"},
        // A payload of headers only (no terminator, no data).
        {"no data", Cat({{235}, Payload({}, Bytes {})}), ""},
        {"no data after a step", Cat({{235}, Payload({{3, 0}}, Bytes {})}), ""},
        // An unknown step yields an empty value.
        {"unknown step", Cat({{235}, Payload({{9, 2}}, Bytes {'a', 0})}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The string property is followed by property 2 holding 321, so a string read that does
        // not stop at the end of its own value would misread the integer after it.
        auto reader = OneObject({{"v", 3, {0}}, {"w", 1, {0}}}, Cat({Int(1), c.payload, Int(2), Int(321)}));
        ASSERT_TRUE(reader);
        ScriptElement element;
        element.keys = {{"v", 1}, {"w", 2}};
        OxaString value("old");
        int32_t after = 0;
        element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
            if (key == 1) {
                sdf.ReadString(value, type, conv);
            } else {
                sdf.ReadInt(after, type, conv);
            }
            return true;
        };
        const bool ok = reader->ReadNamedObject("thing", 7, element);
        // An expectation of "!" requires the whole read to fail; every other case must succeed,
        // leave the expected text (a payload that does not unpack empties "old" rather than
        // keeping it) and still read 321.
        if (c.expect == "!") {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok) << reader->GetLastError();
        EXPECT_EQ(value.Str(), c.expect);
        EXPECT_EQ(after, 321);
    }

    // A blob that does not unpack has the length -1.
    auto reader = OneObject({{"v", 1, {0}}}, Cat({Int(1), {237}, Payload({{1, 1000}}, packed)}));
    ScriptElement element;
    element.keys = {{"v", 1}};
    int32_t length = 0;
    // The vector and the buffer start out non-empty, so the test can see a failed unpack clear the
    // one and zero the other.
    std::vector<uint8_t> data {1};
    uint8_t buffer[4] = {9, 9, 9, 9};
    int32_t bufferLength = 0;
    element.read = [&](KvSdf& sdf, int32_t, int type, KvSdfProperty* conv) {
        sdf.ReadBlob(data, length, type, conv);
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element));
    EXPECT_EQ(length, -1);
    EXPECT_TRUE(data.empty());
    element.read = [&](KvSdf& sdf, int32_t, int type, KvSdfProperty* conv) {
        sdf.ReadBlob(buffer, 4, bufferLength, type, conv);
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element));
    EXPECT_EQ(bufferLength, -1);
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(4, 0));
}

TEST(KvSdfMalformed, DecimalsTooLongForTheirTextAreRefused)
{
    for (auto [mantissa, scale] :
        {std::pair {1, 126}, {1, 200}, {-1, 125}, {12, -200}, {INT32_MAX, INT32_MAX}, {7, INT32_MIN}}) {
        SCOPED_TRACE(std::to_string(mantissa) + " " + std::to_string(scale));
        auto reader = OneObject({{"v", 2, {0}}}, Cat({Int(1), Decimal(mantissa, scale)}));
        ScriptElement element;
        element.keys = {{"v", 1}};
        double value = 0;
        element.read = [&](KvSdf& sdf, int32_t, int type, KvSdfProperty* conv) {
            sdf.ReadDouble(value, type, conv);
            return true;
        };
        EXPECT_FALSE(reader->ReadNamedObject("thing", 7, element));
        EXPECT_NE(reader->GetLastError().find("decimal"), std::string::npos);
    }
}

TEST(KvSdfMalformed, NumbersAndClassesThatNameNothingAreSkipped)
{
    // Property 9 of a class of two, and a child of class 99 in a file of
    // one class: both skipped; the property after them is read.
    auto reader = OneObject({{"child", 1, {0}}, {"w", 1, {0}}},
        Cat({Int(9), Str("stray"), Int(1), {239}, Block(Cat({Int(99), Int(1), Int(5), {0}})), Int(2), Int(64)}));
    ASSERT_TRUE(reader);
    ScriptElement element;
    element.keys = {{"child", 1}, {"w", 2}};
    element.childKeys = {{"thing", 1}};
    int32_t w = 0;
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        if (key == 1) {
            sdf.ReadChildren(element, type, conv);
        } else {
            sdf.ReadInt(w, type, conv);
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
    // The child of unknown class is skipped without creating an element.
    EXPECT_TRUE(element.children.empty());
    EXPECT_EQ(w, 64);

    // An object without its closing 0, and an index entry that points into
    // the header.
    ScriptElement e2;
    File f;
    f.classes.push_back(Class {"thing", 0, 0, {{"w", 1, {0}}}, {}});
    f.classes[0].lastObject = f.Add(Cat({Int(1), Int(1), Int(5)}));
    auto unterminated = OpenBytes(f.Build());
    ASSERT_TRUE(unterminated);
    EXPECT_FALSE(unterminated->ReadNamedObject("thing", 7, e2));
    Bytes pointing = f.Build();
    // The index offset is the trailer's middle word, 8 bytes from the end of the file.
    const uint32_t indexOffset = (uint32_t(pointing[pointing.size() - 8]) << 24)
        | (uint32_t(pointing[pointing.size() - 7]) << 16) | (uint32_t(pointing[pointing.size() - 6]) << 8)
        | pointing[pointing.size() - 5];
    // Index entries are 12 bytes (flags, length, offset, as in SdfAtEntry); entry 1 starts at 12
    // and its offset word at 12 + 8, rewritten here byte by byte to 8.
    pointing[indexOffset + 12 + 11] = 8; // object 1 at offset 8
    pointing[indexOffset + 12 + 10] = 0;
    pointing[indexOffset + 12 + 9] = 0;
    pointing[indexOffset + 12 + 8] = 0;
    auto header = OpenBytes(pointing);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->ReadNamedObject("thing", 7, e2));
    int32_t classNumber = 5;
    int32_t length = 5;
    // SeekObject reports the refusal as position 0 and also resets the caller's class number from
    // 5 to 0.
    EXPECT_EQ(header->SeekObject(1, classNumber, length), 0u);
    EXPECT_EQ(classNumber, 0);
}
