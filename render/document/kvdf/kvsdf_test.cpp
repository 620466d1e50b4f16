// The container: file layout, objects and the index, lists, the schema, and
// a round trip of every value kind.
#include "kvdf/kvsdf.h"
#include "kvdf/kvsdf_test_encoder.h"
#include "kvdf/kvsdf_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kvtest;

namespace {

uint32_t Word(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// An element with a property of every kind, children of its own class
// written one by one and as a list, and a blob object.
class KindsElement : public KvPersistClass {
public:
    int32_t i = 0;
    int32_t b = 0;
    int32_t e = 0;
    int32_t f = 0;
    double d = 0;
    OxaString s;
    OxaWString w;
    OxaPoint p;
    OxaRect r;
    KvSdfMatrix m;
    KvSdfColorRef c;
    int32_t ia[3] = {0, 0, 0};
    OxaUnit ua[3];
    std::vector<double> numbers;
    std::vector<OxaPoint> points;
    std::vector<KvSdfNode> nodes;
    std::vector<uint8_t> blob;
    std::vector<uint8_t> bits;  // stored as a blob object
    int32_t bitsObject = 0;
    std::vector<std::unique_ptr<KindsElement>> kids;
    std::vector<std::unique_ptr<KindsElement>> listKids;
    int32_t readingInto = 0;

    static constexpr const char* kEnumNames[] = {"left", "centre", "right", nullptr};
    static constexpr int32_t kEnumValues[] = {0, 1, 2};
    static constexpr const char* kFlagNames[] = {"bold", "italic", "under", nullptr};
    static constexpr int32_t kFlagValues[] = {1, 2, 4};

    const char* GetClassName() const override { return "kinds"; }
    int32_t GetClassNumber() const override { return 40; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override
    {
        static const std::map<std::string, int32_t> keys = {
            {"i", 1}, {"b", 2}, {"e", 3}, {"f", 4}, {"d", 5}, {"s", 6}, {"w", 7}, {"p", 8}, {"r", 9}, {"m", 10},
            {"c", 11}, {"ia", 12}, {"ua", 13}, {"nl", 14}, {"pl", 15}, {"nodes", 16}, {"blob", 17}, {"bits", 18},
            {"kid", 19}, {"lkid", 20}};
        static const std::map<std::string, int32_t> items = {{"left", 0}, {"centre", 1}, {"right", 2},
                                                             {"bold", 1}, {"italic", 2}, {"under", 4}};
        const auto& map = enumeration ? items : keys;
        auto it = map.find(name);
        return it == map.end() ? 0 : it->second;
    }
    int32_t GetChildClassNumber(const char* name) override { return std::string(name) == "kinds" ? 40 : 0; }
    bool CreateChildByClassNumber(int32_t key, KvPersistClass*& child) override
    {
        if (key != 40) {
            return false;
        }
        auto& target = readingInto == 20 ? listKids : kids;
        target.push_back(std::make_unique<KindsElement>());
        child = target.back().get();
        return true;
    }

    bool WriteProperties(KvSdfPropTable& t, KvSdf& sdf, int32_t flag) override
    {
        sdf.WriteInt(t, "i", 1, i, 0);
        sdf.WriteByte(t, "b", 2, b, 0);
        sdf.WriteEnum(t, "e", 3, e, 0, kEnumNames, kEnumValues, false);
        sdf.WriteEnum(t, "f", 4, f, 0, kFlagNames, kFlagValues, true);
        sdf.WriteDouble(t, "d", 5, d, 0);
        sdf.WriteString(t, "s", 6, s.Get(), nullptr);
        sdf.WriteWideString(t, "w", 7, w.Get(), nullptr);
        sdf.WritePoint(t, "p", 8, p, nullptr);
        sdf.WriteRect(t, "r", 9, r, nullptr);
        sdf.WriteMatrix(t, "m", 10, m);
        sdf.WriteColorRef(t, "c", 11, c, nullptr);
        sdf.WriteIntArray(t, "ia", 12, ia, 3, 0);
        sdf.WriteUnitArray(t, "ua", 13, ua, 3, OxaUnit());
        sdf.WriteNumberList(t, "nl", 14, numbers);
        sdf.WritePointList(t, "pl", 15, points);
        sdf.WriteNodeList(t, "nodes", 16, nodes);
        sdf.WriteBlob(&t, "blob", 17, blob.data(), static_cast<int32_t>(blob.size()), true);
        if (!bits.empty()) {
            bitsObject = sdf.WriteBlobObject("kindbits", 41, bits.data(), static_cast<int32_t>(bits.size()), true);
        }
        sdf.WriteInt(t, "bits", 18, bitsObject, 0);
        std::vector<KvPersistClass*> separate;
        for (auto& k : kids) {
            separate.push_back(k.get());
        }
        std::vector<KvPersistClass*> listed;
        for (auto& k : listKids) {
            listed.push_back(k.get());
        }
        sdf.WriteChildren(t, "kid", 19, separate, true, flag);
        sdf.WriteChildren(t, "lkid", 20, listed, false, flag);
        return true;
    }

    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) override
    {
        switch (key) {
        case 1: sdf.ReadInt(i, type, conv); break;
        case 2: {
            uint8_t byte = static_cast<uint8_t>(b);
            sdf.ReadByte(byte, type, conv);
            b = byte;
            break;
        }
        case 3: sdf.ReadInt(e, type, conv); break;
        case 4: sdf.ReadInt(f, type, conv); break;
        case 5: sdf.ReadDouble(d, type, conv); break;
        case 6: sdf.ReadString(s, type, conv); break;
        case 7: sdf.ReadWideString(w, type, conv); break;
        case 8: sdf.ReadPoint(p, type, conv); break;
        case 9: sdf.ReadRect(r, type, conv); break;
        case 10: sdf.ReadMatrix(m, type, conv); break;
        case 11: sdf.ReadColorRef(c, type, conv); break;
        case 12: sdf.ReadIntArray(ia, 3, type, conv); break;
        case 13: sdf.ReadUnitArray(ua, 3, type, conv); break;
        case 14: sdf.ReadNumberList(numbers, type, conv); break;
        case 15: sdf.ReadPointList(points, type, conv); break;
        case 16: sdf.ReadNodeList(nodes, type, conv); break;
        case 17: {
            int32_t length = 0;
            sdf.ReadBlob(blob, length, type, conv);
            break;
        }
        case 18:
            sdf.ReadInt(bitsObject, type, conv);
            if (type != kTypeDefault && bitsObject) {
                int32_t length = 0;
                EXPECT_TRUE(sdf.ReadBlobObject(bitsObject, bits, length));
                EXPECT_EQ(length, static_cast<int32_t>(bits.size()));
            }
            break;
        case 19:
        case 20:
            readingInto = key;
            sdf.ReadChildren(*this, type, conv);
            break;
        default: return false;
        }
        return true;
    }
};

void ExpectSame(const KindsElement& a, const KindsElement& b)
{
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.e, b.e);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.s.Str(), b.s.Str());
    EXPECT_EQ(a.w.Str(), b.w.Str());
    EXPECT_EQ(a.p.x.value, b.p.x.value);
    EXPECT_EQ(a.p.y.value, b.p.y.value);
    EXPECT_EQ(a.r.x0, b.r.x0);
    EXPECT_EQ(a.r.y0, b.r.y0);
    EXPECT_EQ(a.r.x1, b.r.x1);
    EXPECT_EQ(a.r.y1, b.r.y1);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a.m.m[k], b.m.m[k]);
    }
    EXPECT_EQ(a.c.id, b.c.id);
    EXPECT_EQ(a.c.overprint, b.c.overprint);
    EXPECT_EQ(a.c.allSeparations, b.c.allSeparations);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.ia[k], b.ia[k]);
        EXPECT_EQ(a.ua[k].value, b.ua[k].value);
    }
    EXPECT_EQ(a.numbers, b.numbers);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t k = 0; k < a.points.size(); ++k) {
        EXPECT_EQ(a.points[k].x.value, b.points[k].x.value);
        EXPECT_EQ(a.points[k].y.value, b.points[k].y.value);
    }
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t k = 0; k < a.nodes.size(); ++k) {
        EXPECT_EQ(a.nodes[k].kind, b.nodes[k].kind);
        EXPECT_EQ(a.nodes[k].x.value, b.nodes[k].x.value);
        EXPECT_EQ(a.nodes[k].y.value, b.nodes[k].y.value);
    }
    EXPECT_EQ(a.blob, b.blob);
    EXPECT_EQ(a.bits, b.bits);
    ASSERT_EQ(a.kids.size(), b.kids.size());
    for (size_t k = 0; k < a.kids.size(); ++k) {
        ExpectSame(*a.kids[k], *b.kids[k]);
    }
    ASSERT_EQ(a.listKids.size(), b.listKids.size());
    for (size_t k = 0; k < a.listKids.size(); ++k) {
        ExpectSame(*a.listKids[k], *b.listKids[k]);
    }
}

std::unique_ptr<KindsElement> RichElement(int depth)
{
    auto e = std::make_unique<KindsElement>();
    e->i = -70000 + depth;
    e->b = 200;
    e->e = 2;
    e->f = 5;
    e->d = 3.25;
    e->s = "caf\xe9 au lait";
    e->w = u"\u0416\u20ac and text";
    e->p = OxaPoint(10.5, -3);
    e->r = OxaRect(1, 2, 300.5, 400);
    e->m.m[0] = 0.5;
    e->m.m[5] = 9;
    e->c = KvSdfColorRef{12, false, true};
    e->ia[0] = 1;
    e->ia[1] = -2000;
    e->ia[2] = 3;
    e->ua[0] = OxaUnit(0.25);
    e->ua[1] = OxaUnit(72);
    e->ua[2] = OxaUnit(-1e-3);
    e->numbers = {1, 2.5, -1e20};
    e->points = {OxaPoint(), OxaPoint(1, 2), OxaPoint(0.1, 0)};
    e->nodes.resize(3);
    e->nodes[0].kind = 4;
    e->nodes[1].x = OxaUnit(5);
    e->nodes[2].kind = 3;
    e->nodes[2].y = OxaUnit(2.5);
    e->blob.assign(1000, 0x5A);
    e->blob[17] = 1;
    e->bits = {1, 2, 3, 4, 5};
    if (depth > 0) {
        e->kids.push_back(RichElement(depth - 1));
        e->kids.push_back(std::make_unique<KindsElement>());
        e->listKids.push_back(RichElement(depth - 1));
        e->listKids.push_back(std::make_unique<KindsElement>());
    }
    return e;
}

}  // namespace

TEST(KvSdf, AnEmptyContainerIs88Bytes)
{
    Bytes file = WriteFile([](KvSdf& sdf) { EXPECT_TRUE(sdf.IsDirty()); });
    ASSERT_EQ(file.size(), 88u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'K', 'v', 'D', 'F'}));
    EXPECT_EQ(Word(file, 4), 0x60002u);
    EXPECT_EQ(Word(file, 16), 64u);
    EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 76), Bytes(56, 0));  // reserved and the zero entry
    EXPECT_EQ(Word(file, 76), 0u);
    EXPECT_EQ(Word(file, 80), 64u);
    EXPECT_EQ(Word(file, 84), 1u);
    OxaMemoryStream in(file.data(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(KvSdf::ProbeVersion(&in), 0x60002u);
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetObjectCount(), 1);
    EXPECT_EQ(reader->GetVersion(), 0x60002u);
    EXPECT_EQ(reader->GetPageCapacity(), 64u);
    EXPECT_FALSE(reader->IsDirty());
    EXPECT_TRUE(reader->Commit());  // nothing written
}

TEST(KvSdf, ProbeAcceptsOnlyAValidHeaderAndTrailer)
{
    const Bytes good = WriteFile([](KvSdf&) {});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        uint32_t expect;
    };
    const std::vector<Case> cases = {
        {"valid", [](Bytes&) {}, 0x60002},
        {"version 0x0003FFFF", [](Bytes& b) { b[5] = 0x03, b[6] = 0xFF, b[7] = 0xFF; }, 0},
        {"version 0x00040000", [](Bytes& b) { b[5] = 0x04, b[6] = 0, b[7] = 0; }, 0x40000},
        {"magic case", [](Bytes& b) { b[0] = 'k'; }, 0},
        {"magic letter", [](Bytes& b) { b[3] = 'G'; }, 0},
        {"index offset 0", [](Bytes& b) { b[80] = b[81] = b[82] = b[83] = 0; }, 0},
        {"index count 0", [](Bytes& b) { b[87] = 0; }, 0},
        {"63 bytes", [](Bytes& b) { b.resize(63); }, 0},
        {"empty", [](Bytes& b) { b.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.change(b);
        OxaMemoryStream in(b.data(), static_cast<int64_t>(b.size()));
        EXPECT_EQ(KvSdf::ProbeVersion(&in), c.expect);
        NoTellStream noTell(b);
        EXPECT_EQ(KvSdf::ProbeVersion(&noTell), c.expect);
    }
    EXPECT_EQ(KvSdf::ProbeVersion(static_cast<OxaInStream*>(nullptr)), 0u);
    EXPECT_EQ(KvSdf::ProbeVersion(u"/nonexistent/file.kvdf"), 0u);
}

TEST(KvSdf, ObjectsAreNumberedFromOneAndIndexed)
{
    ScriptElement a;
    a.write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteInt(t, "v", 1, 5, 0); };
    ScriptElement other;
    other.className = "other";
    other.classNumber = 9;
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    Bytes file = WriteFile([&](KvSdf& sdf) {
        first = sdf.WriteObject(&a, 0);
        second = sdf.WriteObject(&other, 0);
        third = sdf.WriteObject(&a, 0);
        EXPECT_EQ(sdf.WriteObject(nullptr, 0), 0);
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);
    // Entry 1 of the index: set, 4 bytes (class, property, value, end), at 64.
    const uint32_t indexOffset = Word(file, file.size() - 8);
    EXPECT_EQ(Word(file, indexOffset + 12), 0x80000000u);
    EXPECT_EQ(Word(file, indexOffset + 16), 4u);
    EXPECT_EQ(Word(file, indexOffset + 20), 64u);
    EXPECT_EQ(Bytes(file.begin() + 64, file.begin() + 68), (Bytes{109, 109, 113, 0}));

    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetObjectCount(), 4);
    int32_t classNumber = -1;
    int32_t length = -1;
    EXPECT_EQ(reader->SeekObject(2, classNumber, length), 69u);
    EXPECT_EQ(classNumber, 2);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(reader->SeekObject(4, classNumber, length), 0u);
    EXPECT_EQ(classNumber, 0);
    uint32_t entryLength = 9;
    EXPECT_EQ(reader->GetObjectLocation(-1, entryLength), 0u);
    EXPECT_EQ(entryLength, 0u);
    // The last object of a class is the one that ReadNamedObject reads.
    ScriptElement target;
    target.keys = {{"v", 1}};
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, target));
    ASSERT_FALSE(reader->ReadNamedObject("THING", 8, target));  // names are case-sensitive
    ASSERT_FALSE(reader->ReadNamedObject("missing", 99, target));
}

TEST(KvSdf, EveryValueKindSurvivesARoundTrip)
{
    auto original = RichElement(2);
    Bytes file = WriteFile([&](KvSdf& sdf) { EXPECT_GT(sdf.WriteObject(original.get(), 0), 0); });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    KindsElement copy;
    ASSERT_TRUE(reader->ReadNamedObject("kinds", 40, copy)) << reader->GetLastError();
    ExpectSame(*original, copy);

    // Defaults come back as defaults.
    KindsElement plain;
    Bytes plainFile = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&plain, 0); });
    auto plainReader = OpenBytes(plainFile);
    KindsElement plainCopy;
    plainCopy.i = 5;
    plainCopy.s = "x";
    plainCopy.d = 1;
    ASSERT_TRUE(plainReader->ReadNamedObject("kinds", 40, plainCopy));
    ExpectSame(plain, plainCopy);
}

TEST(KvSdf, TheSchemaSurvivesARoundTrip)
{
    ScriptElement e;
    e.write = [](KvSdfPropTable& t, KvSdf& sdf) {
        static const char* names[] = {"a", "b", nullptr};
        static const int32_t values[] = {3, 9};
        OxaPoint dp(1.5, -2);
        OxaRect dr(1, 2, 3, 4);
        sdf.WriteInt(t, "int", 1, 0, -5);
        sdf.WriteDouble(t, "num", 2, 0, 2.5);
        sdf.WriteString(t, "str", 3, nullptr, "dflt");
        sdf.WriteWideString(t, "wide", 4, nullptr, u"\u20ac");
        sdf.WritePoint(t, "pt", 5, OxaPoint(), &dp);
        sdf.WriteRect(t, "rc", 6, OxaRect(), &dr);
        sdf.WriteEnum(t, "en", 7, 0, 9, names, values, false);
        sdf.WriteEnum(t, "fl", 8, 0, 3, names, values, true);
    };
    Bytes file = WriteFile([&](KvSdf& sdf) {
        sdf.WriteObject(&e, 0);
        sdf.SetListItem("pagetree", 3, 1, -1);
    });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    KvSdfClassTable& classes = reader->GetClassTable();
    ASSERT_EQ(classes.GetCount(), 2);
    EXPECT_STREQ(classes.GetClass(1)->GetName().Get(), "thing");
    EXPECT_EQ(classes.GetClass(1)->GetLastObject(), 1);
    EXPECT_EQ(classes.GetClass(1)->GetListRoot(), 0);
    EXPECT_STREQ(classes.GetClass(2)->GetName().Get(), "pagetree");
    EXPECT_GT(classes.GetClass(2)->GetListRoot(), 0);
    EXPECT_EQ(classes.GetClass(2)->GetPropTable().GetCount(), 0);
    KvSdfPropTable& t = classes.GetClass(1)->GetPropTable();
    ASSERT_EQ(t.GetCount(), 8);
    const char* names[] = {"int", "num", "str", "wide", "pt", "rc", "en", "fl"};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_STREQ(t.GetProperty(n)->GetName().Get(), names[n - 1]);
        EXPECT_EQ(t.GetProperty(n)->GetKind(), n);
    }
    EXPECT_EQ(t.GetProperty(1)->GetDefaultInt(), -5);
    EXPECT_EQ(t.GetProperty(2)->GetDefaultDouble(), 2.5);
    EXPECT_STREQ(t.GetProperty(3)->GetDefaultString().Get(), "dflt");
    EXPECT_EQ(t.GetProperty(3)->GetDefaultWideString().Str(), u"dflt");
    EXPECT_EQ(t.GetProperty(4)->GetDefaultWideString().Str(), u"\u20ac");
    EXPECT_STREQ(t.GetProperty(4)->GetDefaultString().Get(), "\x80");
    EXPECT_EQ(t.GetProperty(5)->GetDefaultPoint().x.value, 1.5);
    EXPECT_EQ(t.GetProperty(5)->GetDefaultPoint().y.value, -2);
    EXPECT_EQ(t.GetProperty(6)->GetDefaultRect().x1, 3);
    EXPECT_EQ(t.GetProperty(6)->GetDefaultRect().y1, 4);
    EXPECT_EQ(t.GetProperty(6)->GetDefaultPoint().y.value, 2);
    EXPECT_EQ(t.GetProperty(7)->GetDefaultInt(), 9);
    ASSERT_EQ(t.GetProperty(8)->GetItemCount(), 2);
    OxaString item;
    EXPECT_EQ(t.GetProperty(8)->GetItem(1, &item), 9);
    EXPECT_STREQ(item.Get(), "b");
    EXPECT_EQ(t.GetProperty(8)->GetItem(2, &item), 0);
}

TEST(KvSdf, LeftOutPropertiesTakeTheWritersDefault)
{
    ScriptElement writer;
    writer.write = [](KvSdfPropTable& t, KvSdf& sdf) {
        sdf.WriteInt(t, "one", 1, 10, 10);
        sdf.WriteInt(t, "two", 2, 20, 0);
        sdf.WriteString(t, "three", 3, "x", "x");
    };
    Bytes file = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&writer, 0); });
    auto reader = OpenBytes(file);
    ScriptElement element;
    element.keys = {{"one", 11}, {"two", 12}, {"three", 13}};
    int32_t one = 0;
    int32_t two = 0;
    OxaString three;
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        if (key == 11) {
            sdf.ReadInt(one, type, conv);
        } else if (key == 12) {
            sdf.ReadInt(two, type, conv);
        } else {
            sdf.ReadString(three, type, conv);
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element));
    ASSERT_EQ(element.calls.size(), 3u);
    EXPECT_EQ(element.calls[0].key, 12);
    EXPECT_EQ(element.calls[0].type, 20 + 108);
    EXPECT_EQ(element.calls[1].key, 11);
    EXPECT_EQ(element.calls[1].type, kTypeDefault);
    EXPECT_EQ(element.calls[2].key, 13);
    EXPECT_EQ(element.calls[2].type, kTypeDefault);
    EXPECT_EQ(one, 10);
    EXPECT_EQ(two, 20);
    EXPECT_STREQ(three.Get(), "x");
}

TEST(KvSdf, ASchemaInAnotherOrderMapsByName)
{
    // The file knows "gamma", "alpha", "gone" and "beta" in that order; the
    // reader numbers alpha 1, beta 2, gamma 3 and has no "gone".
    File f;
    f.classes.push_back(Class{"thing", 0, 0, {{"gamma", 1, Int(0)}, {"alpha", 3, {0}}, {"gone", 1, {0}}, {"beta", 2, Int(7)}}, {}});
    f.classes[0].lastObject = f.AddObject(1, Cat({Int(1), Int(333), Int(3), Str("gone"), Int(2), Str("first")}));
    auto reader = OpenBytes(f.Build());
    ASSERT_TRUE(reader);
    ScriptElement element;
    element.keys = {{"alpha", 1}, {"beta", 2}, {"gamma", 3}};
    OxaString alpha;
    double beta = 0;
    int32_t gamma = 0;
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        if (key == 1) {
            sdf.ReadString(alpha, type, conv);
        } else if (key == 2) {
            sdf.ReadDouble(beta, type, conv);
        } else if (key == 3) {
            sdf.ReadInt(gamma, type, conv);
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
    EXPECT_STREQ(alpha.Get(), "first");
    EXPECT_EQ(beta, 7.0);
    EXPECT_EQ(gamma, 333);
    for (const ReadCall& call : element.calls) {
        EXPECT_NE(call.key, 0);  // "gone" never reaches the element
    }
}

TEST(KvSdf, EnumerationValuesAreTranslatedAndConsumed)
{
    // Items a, b, c stored as 0, 1, 2; the reader gives them 2, 0, 1. A flag
    // set stores bits 1 and 4 for x and y; the reader uses 8 and 16. Each
    // property is read by a different kind of read, and each is followed by
    // a plain integer that must still be read from the right place.
    File f;
    f.classes.push_back(Class{"thing", 0, 0,
                              {{"e1", 7, EnumDefault(0, {{"a", 0}, {"b", 1}, {"c", 2}})},
                               {"n1", 1, {0}},
                               {"fl", 8, EnumDefault(0, {{"x", 1}, {"y", 4}})},
                               {"n2", 1, {0}},
                               {"e2", 7, EnumDefault(0, {{"a", 0}, {"b", 1}, {"c", 2}})},
                               {"n3", 1, {0}},
                               {"e3", 7, EnumDefault(1, {{"a", 0}, {"b", 1}, {"c", 2}})},
                               {"n4", 1, {0}},
                               {"e4", 7, EnumDefault(0, {{"a", 0}, {"b", 1}, {"c", 2}, {"z", 1000}})},
                               {"n5", 1, {0}}},
                              {}});
    f.classes[0].lastObject = f.AddObject(
        1, Cat({Int(1), Int(2), Int(2), Int(1001), Int(3), Int(5), Int(4), Int(1002), Int(5), Int(1), Int(6),
                Int(1003), Int(7), {220, 0} /* -108 */, Int(8), Int(1004), Int(9), Int(1000), Int(10), Int(1005)}));
    auto reader = OpenBytes(f.Build());
    ASSERT_TRUE(reader);
    ScriptElement element;
    element.keys = {{"e1", 1}, {"n1", 2}, {"fl", 3}, {"n2", 4}, {"e2", 5}, {"n3", 6}, {"e3", 7}, {"n4", 8}, {"e4", 9}, {"n5", 10}};
    element.itemValues = {{"a", 2}, {"b", 0}, {"c", 1}, {"x", 8}, {"y", 16}, {"z", 2000}};
    int16_t e1 = -1;
    uint8_t fl = 0;
    double e2 = -1;
    int32_t e3 = -1;
    OxaUnit e4;
    int32_t n[6] = {};
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        switch (key) {
        case 1: sdf.ReadShort(e1, type, conv); break;
        case 3: sdf.ReadByte(fl, type, conv); break;
        case 5: sdf.ReadDouble(e2, type, conv); break;
        case 7: sdf.ReadInt(e3, type, conv); break;
        case 9: sdf.ReadUnit(e4, type, conv); break;
        default: sdf.ReadInt(n[key / 2], type, conv); break;
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
    EXPECT_EQ(e1, 1);       // stored 2 (c) -> 1
    EXPECT_EQ(fl, 24);      // stored 5 (x|y) -> 8|16
    EXPECT_EQ(e2, 0.0);     // stored 1 (b) -> 0
    EXPECT_EQ(e3, -108);    // a stored value without item passes unchanged
    EXPECT_EQ(e4.value, 2000.0);
    EXPECT_EQ(n[1], 1001);
    EXPECT_EQ(n[2], 1002);
    EXPECT_EQ(n[3], 1003);
    EXPECT_EQ(n[4], 1004);
    EXPECT_EQ(n[5], 1005);
    for (const ReadCall& call : element.calls) {
        if (call.key % 2 == 1) {
            EXPECT_NE(call.converter, nullptr) << call.key;
        }
    }
}

TEST(KvSdf, AFlagSetDropsBitsWithoutItems)
{
    KvSdfPropTable table;
    static const char* names[] = {"x", "y", nullptr};
    static const int32_t values[] = {1, 4};
    int32_t number = table.RegisterEnum("fl", 0, 1, names, values, true);
    ScriptElement element;
    element.keys = {{"fl", 1}};
    element.itemValues = {{"x", 8}, {"y", 16}};
    KvSdfProperty* converter = nullptr;
    EXPECT_EQ(table.MapToReader(element, number, &converter), 1);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->MapValue(5), 24);
    EXPECT_EQ(converter->MapValue(2), 0);
    EXPECT_EQ(converter->MapValue(7), 24);
    // Registering again by key changes nothing.
    EXPECT_EQ(table.RegisterInt("other", 5, 1), number);
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(KvSdf, ChildObjectsOfUnknownClassesAreSkipped)
{
    ScriptElement parent;
    parent.className = "parent";
    parent.classNumber = 1;
    auto kid = std::make_unique<ScriptElement>();
    kid->className = "known";
    kid->classNumber = 2;
    kid->write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteInt(t, "k", 1, 41, 0); };
    auto stranger = std::make_unique<ScriptElement>();
    stranger->className = "stranger";
    stranger->classNumber = 3;
    stranger->write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "s", 1, "zzz", nullptr); };
    parent.write = [&](KvSdfPropTable& t, KvSdf& sdf) {
        KvPersistClass* list[] = {stranger.get(), kid.get(), stranger.get(), kid.get()};
        sdf.WriteChildren(t, "child", 1, list, true, 0);
        sdf.WriteInt(t, "after", 2, 99, 0);
    };
    Bytes file = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&parent, 0); });
    auto reader = OpenBytes(file);
    ScriptElement copy;
    copy.keys = {{"child", 1}, {"after", 2}};
    copy.childKeys = {{"known", 5}};
    int32_t after = 0;
    int32_t kidValue = 0;
    copy.childTemplate.keys = {{"k", 1}};
    copy.childTemplate.read = [&](KvSdf& sdf, int32_t, int type, KvSdfProperty* conv) {
        sdf.ReadInt(kidValue, type, conv);
        return true;
    };
    copy.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        if (key == 1) {
            sdf.ReadChildren(copy, type, conv);
        } else {
            sdf.ReadInt(after, type, conv);
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("parent", 1, copy)) << reader->GetLastError();
    EXPECT_EQ(copy.children.size(), 2u);
    EXPECT_EQ(copy.reserved, 2);
    EXPECT_EQ(kidValue, 41);
    EXPECT_EQ(after, 99);
}

TEST(KvSdf, ListsGrowIntoATreeOfPages)
{
    for (int count : {1, 63, 64, 65, 66, 200, 4096, 4097, 4200}) {
        SCOPED_TRACE(count);
        std::vector<int32_t> positions;
        Bytes file = WriteFile([&](KvSdf& sdf) {
            for (int k = 0; k < count; ++k) {
                positions.push_back(sdf.SetListItem("pagetree", 3, 1000 + k, -1));
            }
            EXPECT_EQ(sdf.GetListCount("pagetree", 3), count);
            EXPECT_EQ(sdf.GetListItem("pagetree", 3, count - 1), 1000 + count - 1);
        });
        for (int k = 0; k < count; ++k) {
            ASSERT_EQ(positions[k], k);
        }
        auto reader = OpenBytes(file);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->GetListCount("pagetree", 3), count);
        for (int k = 0; k < count; ++k) {
            ASSERT_EQ(reader->GetListItem("pagetree", 3, k), 1000 + k) << k;
        }
        // Backwards as well, so that the cached page does not always help.
        for (int k = count - 1; k >= 0; k -= 7) {
            ASSERT_EQ(reader->GetListItem("pagetree", 3, k), 1000 + k) << k;
        }
        EXPECT_EQ(reader->GetListItem("pagetree", 3, count), 0);
        EXPECT_EQ(reader->GetListItem("pagetree", 3, -1), 0);
    }
}

TEST(KvSdf, ListRootsHaveTheDocumentedShape)
{
    auto rootOf = [](int count) {
        Bytes file = WriteFile([&](KvSdf& sdf) {
            for (int k = 0; k < count; ++k) {
                sdf.SetListItem("pagetree", 3, k + 1, -1);
            }
        });
        auto reader = OpenBytes(file);
        int32_t root = reader->GetClassTable().GetClass(1)->GetListRoot();
        int32_t classNumber = 0;
        int32_t length = 0;
        reader->SeekObject(root, classNumber, length);
        Bytes body(static_cast<size_t>(length));
        reader->ReadBytes(body.data(), length);
        return body;
    };
    // total 65, no parent, two entries {first leaf, 64} {second leaf, 1}
    Bytes r65 = rootOf(65);
    EXPECT_EQ(Bytes(r65.begin(), r65.begin() + 3), (Bytes{173, 0, 110}));
    EXPECT_EQ(r65[4], 172);
    EXPECT_EQ(r65[6], 109);
    Bytes r66 = rootOf(66);
    EXPECT_EQ(r66[0], 174);
    EXPECT_EQ(r66[6], 110);
    // 4097: {inner, 4096} {inner, 1}
    Bytes r4097 = rootOf(4097);
    EXPECT_EQ(Bytes(r4097.begin(), r4097.begin() + 3), (Bytes{224, 0x10, 0x01}));
    EXPECT_EQ(r4097[3], 0);
    EXPECT_EQ(r4097[4], 110);
}

TEST(KvSdf, ADocumentWrittenLastHasTheHighestNumber)
{
    ScriptElement page;
    page.className = "page";
    page.classNumber = 2;
    ScriptElement document;
    document.className = "document";
    document.classNumber = 1;
    int32_t documentNumber = 0;
    Bytes file = WriteFile([&](KvSdf& sdf) {
        for (int k = 0; k < 70; ++k) {
            sdf.SetListItem("pagetree", 3, sdf.WriteObject(&page, 0), -1);
        }
        documentNumber = sdf.WriteObject(&document, 0);
    });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(documentNumber, 70 + 3 + 1);  // 70 pages and three list pages made before it
    EXPECT_EQ(reader->GetObjectCount(), documentNumber + 1);
    EXPECT_EQ(reader->GetListCount("pagetree", 3), 70);
    ScriptElement d;
    EXPECT_TRUE(reader->ReadNamedObject("document", 1, d));
    for (int k = 0; k < 70; ++k) {
        ScriptElement p;
        ASSERT_TRUE(reader->ReadListObject(k, "pagetree", 3, p)) << k;
    }
    ScriptElement none;
    EXPECT_FALSE(reader->ReadListObject(70, "pagetree", 3, none));
}

TEST(KvSdf, AStreamThatCannotTellItsPositionIsReadAlike)
{
    auto original = RichElement(1);
    Bytes file = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(original.get(), 0); });
    auto stream = std::make_unique<NoTellStream>(file);
    KvSdf reader;
    ASSERT_TRUE(reader.OpenOnStream(stream.get()));
    stream.reset();  // the container does not need the stream any more
    KindsElement copy;
    ASSERT_TRUE(reader.ReadNamedObject("kinds", 40, copy)) << reader.GetLastError();
    ExpectSame(*original, copy);
}

TEST(KvSdf, OpeningRulesAndModes)
{
    OxaMemoryStream out;
    KvSdf sdf;
    EXPECT_FALSE(sdf.Open(nullptr, 0, 0));
    EXPECT_FALSE(sdf.Open(u"", 0, 0));
    EXPECT_FALSE(sdf.Open(u"/tmp/whatever", 2, 0));
    EXPECT_FALSE(sdf.CreateOnStream(nullptr, 1));
    ASSERT_TRUE(sdf.CreateOnStream(&out, 0x50000));
    EXPECT_EQ(sdf.GetMode(), 1);
    EXPECT_FALSE(sdf.CreateOnStream(&out, 1));
    OxaMemoryStream in;
    EXPECT_FALSE(sdf.OpenOnStream(&in));
    sdf.Close();
    EXPECT_FALSE(sdf.IsOpen());
    EXPECT_TRUE(sdf.Commit());  // closed and clean
    Bytes file = WriteFile([](KvSdf&) {});
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    // A reader that is written to refuses to commit.
    ScriptElement e;
    EXPECT_EQ(reader->WriteObject(&e, 0), 0);
    EXPECT_EQ(reader->SetListItem("pagetree", 3, 1, -1), -1);
    EXPECT_FALSE(reader->Commit());
    // Positions other than the end are refused.
    KvSdf writer;
    OxaMemoryStream out2;
    ASSERT_TRUE(writer.CreateOnStream(&out2, 0x60002));
    EXPECT_EQ(writer.SetListItem("pagetree", 3, 1, 0), -1);
    EXPECT_EQ(writer.SetListItem("pagetree", 3, 1, -1), 0);
}

TEST(KvSdf, AFailedWriteIsReported)
{
    ScriptElement e;
    e.write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "v", 1, std::string(500, 'x').c_str(), nullptr); };
    for (int64_t room : {0, 10, 64, 100, 120}) {
        SCOPED_TRACE(room);
        FailingStream out(room);
        KvSdf sdf;
        ASSERT_TRUE(sdf.CreateOnStream(&out, 0x60002));
        sdf.WriteObject(&e, 0);
        EXPECT_FALSE(sdf.Commit());
        EXPECT_FALSE(sdf.GetLastError().empty());
    }
}

TEST(KvSdf, SavingByPathReplacesTheFileOnlyWhenComplete)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kvsdf_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "doc.kvdf";
    {
        std::ofstream old(target, std::ios::binary);
        old << "the old file";
    }
    const std::u16string path = target.u16string();
    ScriptElement e;
    e.write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteInt(t, "v", 1, 5, 0); };
    {
        KvSdf sdf;
        ASSERT_TRUE(sdf.Open(path.c_str(), 1, 0x60002));
        sdf.WriteObject(&e, 0);
        // Closed without a commit: the old file stays, nothing is left over.
    }
    EXPECT_EQ(fs::file_size(target), 12u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    {
        KvSdf sdf;
        ASSERT_TRUE(sdf.Open(path.c_str(), 1, 0x60002));
        sdf.WriteObject(&e, 0);
        ASSERT_TRUE(sdf.Commit()) << sdf.GetLastError();
        sdf.Close();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(KvSdf::ProbeVersion(path.c_str()), 0x60002u);
    KvSdf reader;
    ASSERT_TRUE(reader.Open(path.c_str(), 0, 0));
    EXPECT_EQ(reader.GetPath().Str(), path);
    ScriptElement copy;
    EXPECT_TRUE(reader.ReadNamedObject("thing", 7, copy));
    reader.Close();
    KvSdf nowhere;
    EXPECT_FALSE(nowhere.Open((dir / "missing" / "x.kvdf").u16string().c_str(), 1, 1));
    EXPECT_FALSE(nowhere.Open((dir / "missing.kvdf").u16string().c_str(), 0, 1));
    fs::remove_all(dir);
}
