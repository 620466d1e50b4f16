// The container: file layout, objects and the index, lists, the schema, and
// a round trip of every value kind.
#include "render/document/kvdf/kvsdf.h"
#include "render/document/kvdf/kvsdf_test_encoder.h"
#include "render/document/kvdf/kvsdf_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kvtest;

namespace {

// Checks the KvSdf container by writing files through WriteFile and reading them back through
// OpenBytes, or by building files with the File encoder in layouts the writer does not produce.
// The file layout being checked is a 64-byte header, then the object records, then an index of
// 12-byte entries that starts with an all-zero entry 0, then the schema, then a 12-byte trailer
// holding the class count, the index offset and the entry count. Word reads one big-endian 32-bit
// field at a byte offset, as the header, index and trailer store them. Writers must be committed
// before the bytes are read back; readers open those bytes afresh.
uint32_t Word(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

} // namespace

TEST(KvSdf, AnEmptyContainerIs88Bytes)
{
    // Even with nothing written, a newly created container reports itself dirty, because the
    // header, index and trailer still have to be written.
    Bytes file = WriteFile([](KvSdf& sdf) { EXPECT_TRUE(sdf.IsDirty()); });
    // 88 is the 64-byte header, plus the 12-byte zero index entry at 64, plus the 12-byte trailer
    // at 76.
    ASSERT_EQ(file.size(), 88u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes {'K', 'v', 'D', 'F'}));
    // The version word sits right after the four magic bytes, and the page capacity sits at 16,
    // the same places where File::Build writes them.
    EXPECT_EQ(Word(file, 4), 0x60002u);
    EXPECT_EQ(Word(file, 16), 64u);
    EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 76), Bytes(56, 0)); // reserved and the zero entry
    // The trailer here reads 0 classes, the index at 64, and 1 entry (the zero entry only).
    EXPECT_EQ(Word(file, 76), 0u);
    EXPECT_EQ(Word(file, 80), 64u);
    EXPECT_EQ(Word(file, 84), 1u);
    OxaMemoryStream in(file.data(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(KvSdf::ProbeVersion(&in), 0x60002u);
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    // The object count includes entry 0, so an empty file counts 1.
    EXPECT_EQ(reader->GetObjectCount(), 1);
    EXPECT_EQ(reader->GetVersion(), 0x60002u);
    EXPECT_EQ(reader->GetPageCapacity(), 64u);
    EXPECT_FALSE(reader->IsDirty());
    // A reader with no pending writes commits successfully.
    EXPECT_TRUE(reader->Commit()); // nothing written
}

TEST(KvSdf, ProbeAcceptsOnlyAValidHeaderAndTrailer)
{
    const Bytes good = WriteFile([](KvSdf&) {});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        uint32_t expect;
    };
    // The version is 0x00060002, so byte 4 is already 0 and only bytes 5 to 7 need changing. These
    // two cases show that 0x40000 is the lowest version accepted. Byte 87 is the low byte of the
    // trailer's entry count.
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
    // Each damaged copy is probed twice, once through a memory stream and once through
    // NoTellStream, and both must give the same answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.change(b);
        OxaMemoryStream in(b.data(), static_cast<int64_t>(b.size()));
        EXPECT_EQ(KvSdf::ProbeVersion(&in), c.expect);
        NoTellStream noTell(b);
        EXPECT_EQ(KvSdf::ProbeVersion(&noTell), c.expect);
    }
    // A null stream and a path that cannot be opened both probe as 0 rather than failing.
    EXPECT_EQ(KvSdf::ProbeVersion(static_cast<OxaInStream*>(nullptr)), 0u);
    EXPECT_EQ(KvSdf::ProbeVersion(u"/nonexistent/file.kvdf"), 0u);
}

TEST(KvSdf, ObjectsAreNumberedFromOneAndIndexed)
{
    ScriptElement a;
    // ScriptElement's own class is the one registered as "thing" (see the schema test). Here it
    // writes one integer, 1, under key 5.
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
        // A null object is refused with 0 and takes no number, so the reader later counts 3
        // objects plus entry 0.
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
    // Traced through the encoder's Int (108 + v for small values): 109 is class 1, 109 is property
    // 1, and 113 is the value 5, followed by the end byte 0.
    EXPECT_EQ(Bytes(file.begin() + 64, file.begin() + 68), (Bytes {109, 109, 113, 0}));

    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetObjectCount(), 4);
    int32_t classNumber = -1;
    int32_t length = -1;
    // Object 2's record begins at 68, right after object 1's four bytes. SeekObject answers 69,
    // the position past the one-byte class number, and the length of 1 counts only what follows
    // it: the end byte of an object that wrote no properties.
    EXPECT_EQ(reader->SeekObject(2, classNumber, length), 69u);
    EXPECT_EQ(classNumber, 2);
    EXPECT_EQ(length, 1);
    // Asking for a number past the last one answers 0 and also clears the class number that was
    // passed in.
    EXPECT_EQ(reader->SeekObject(4, classNumber, length), 0u);
    // The cleared class number shows the out-parameters are reset on failure, not left with the
    // values of the earlier seek.
    EXPECT_EQ(classNumber, 0);
    uint32_t entryLength = 9;
    // A negative number answers 0 and clears the length that was passed in.
    EXPECT_EQ(reader->GetObjectLocation(-1, entryLength), 0u);
    EXPECT_EQ(entryLength, 0u);
    // The last object of a class is the one that ReadNamedObject reads.
    ScriptElement target;
    // The reader maps the stored property "v" to its own key 1.
    target.keys = {{"v", 1}};
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, target));
    ASSERT_FALSE(reader->ReadNamedObject("THING", 8, target)); // names are case-sensitive
    ASSERT_FALSE(reader->ReadNamedObject("missing", 99, target));
}

TEST(KvSdf, EveryValueKindSurvivesARoundTrip)
{
    // RichElement builds an element that writes every kind of value. Its argument selects the
    // variant used here.
    auto original = RichElement(2);
    Bytes file = WriteFile([&](KvSdf& sdf) { EXPECT_GT(sdf.WriteObject(original.get(), 0), 0); });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    KindsElement copy;
    ASSERT_TRUE(reader->ReadNamedObject("kinds", 40, copy)) << reader->GetLastError();
    // bitsRead checks that the flag-set property actually reached the element through a read,
    // rather than being skipped.
    EXPECT_TRUE(copy.bitsRead);
    ExpectSame(*original, copy);

    // Defaults come back as defaults.
    KindsElement plain;
    Bytes plainFile = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&plain, 0); });
    auto plainReader = OpenBytes(plainFile);
    KindsElement plainCopy;
    // These fields are first set away from their defaults, so ExpectSame can pass only if the read
    // puts the defaults back.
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
        // Each Write call registers one property of kinds 1 to 8, in call order, so the property
        // numbers and the kinds line up as 1 to 8. The last argument of the WriteInt, WriteDouble
        // and WriteString calls here is the default stored in the schema.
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
        // Adding a list item to "pagetree" registers a second class that has a list root but no
        // properties.
        sdf.SetListItem("pagetree", 3, 1, -1);
    });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    KvSdfClassTable& classes = reader->GetClassTable();
    ASSERT_EQ(classes.GetCount(), 2);
    EXPECT_STREQ(classes.GetClass(1)->GetName().Get(), "thing");
    // "thing" has no list, so its list root is 0, and its last object is the only one written.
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
    // A string default can be read in the other width too: the narrow "dflt" reads as wide, and
    // the wide euro sign reads as narrow, where it comes back as the single byte 0x80.
    EXPECT_EQ(t.GetProperty(3)->GetDefaultWideString().Str(), u"dflt");
    EXPECT_EQ(t.GetProperty(4)->GetDefaultWideString().Str(), u"\u20ac");
    EXPECT_STREQ(t.GetProperty(4)->GetDefaultString().Get(), "\x80");
    EXPECT_EQ(t.GetProperty(5)->GetDefaultPoint().x.value, 1.5);
    EXPECT_EQ(t.GetProperty(5)->GetDefaultPoint().y.value, -2);
    // The rectangle default was built from 1, 2, 3, 4. Its x1 and y1 read back as 3 and 4, and its
    // point form gives back the first pair, so y is 2.
    EXPECT_EQ(t.GetProperty(6)->GetDefaultRect().x1, 3);
    EXPECT_EQ(t.GetProperty(6)->GetDefaultRect().y1, 4);
    EXPECT_EQ(t.GetProperty(6)->GetDefaultPoint().y.value, 2);
    EXPECT_EQ(t.GetProperty(7)->GetDefaultInt(), 9);
    ASSERT_EQ(t.GetProperty(8)->GetItemCount(), 2);
    OxaString item;
    // Items are numbered from 0. Item 1 is "b" with value 9, and item 2 lies past the last item,
    // so it answers 0.
    EXPECT_EQ(t.GetProperty(8)->GetItem(1, &item), 9);
    EXPECT_STREQ(item.Get(), "b");
    EXPECT_EQ(t.GetProperty(8)->GetItem(2, &item), 0);
}

TEST(KvSdf, LeftOutPropertiesTakeTheWritersDefault)
{
    ScriptElement writer;
    writer.write = [](KvSdfPropTable& t, KvSdf& sdf) {
        // The two values in each call are the value and the default. "one" and "three" equal their
        // defaults, so they are left out of the record, while "two" (20 against 0) is stored.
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
    // Stored properties are delivered first. The left-out ones follow with kTypeDefault, in schema
    // order.
    ASSERT_EQ(element.calls.size(), 3u);
    EXPECT_EQ(element.calls[0].key, 12);
    // The type passed is the first byte of the stored integer: Int(20) encodes as 108 + 20 = 128.
    EXPECT_EQ(element.calls[0].type, 20 + 108);
    EXPECT_EQ(element.calls[1].key, 11);
    EXPECT_EQ(element.calls[1].type, kTypeDefault);
    EXPECT_EQ(element.calls[2].key, 13);
    EXPECT_EQ(element.calls[2].type, kTypeDefault);
    // The left-out properties are filled with the writer's defaults from the schema, not with the
    // reader's own initial values.
    EXPECT_EQ(one, 10);
    EXPECT_EQ(two, 20);
    EXPECT_STREQ(three.Get(), "x");
}

TEST(KvSdf, ASchemaInAnotherOrderMapsByName)
{
    // The file knows "gamma", "alpha", "gone" and "beta" in that order; the
    // reader numbers alpha 1, beta 2, gamma 3 and has no "gone".
    File f;
    f.classes.push_back(
        Class {"thing", 0, 0, {{"gamma", 1, Int(0)}, {"alpha", 3, {0}}, {"gone", 1, {0}}, {"beta", 2, Int(7)}}, {}});
    // Property 1 (gamma) is 333, property 3 (gone) is a string, and property 2 (alpha) is "first".
    // Beta is absent, so it falls back to the file's default Int(7).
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
    // The integer default 7 is read through ReadDouble, so it arrives as 7.0.
    EXPECT_EQ(beta, 7.0);
    EXPECT_EQ(gamma, 333);
    for (const ReadCall& call : element.calls) {
        EXPECT_NE(call.key, 0); // "gone" never reaches the element
    }
}

TEST(KvSdf, EnumerationValuesAreTranslatedAndConsumed)
{
    // Items a, b, c stored as 0, 1, 2; the reader gives them 2, 0, 1. A flag
    // set stores bits 1 and 4 for x and y; the reader uses 8 and 16. Each
    // property is read by a different kind of read, and each is followed by
    // a plain integer that must still be read from the right place.
    File f;
    f.classes.push_back(Class {"thing", 0, 0,
        {{"e1", 7, EnumDefault(0, {{"a", 0}, {"b", 1}, {"c", 2}})}, {"n1", 1, {0}},
            {"fl", 8, EnumDefault(0, {{"x", 1}, {"y", 4}})}, {"n2", 1, {0}},
            {"e2", 7, EnumDefault(0, {{"a", 0}, {"b", 1}, {"c", 2}})}, {"n3", 1, {0}},
            {"e3", 7, EnumDefault(1, {{"a", 0}, {"b", 1}, {"c", 2}})}, {"n4", 1, {0}},
            {"e4", 7, EnumDefault(0, {{"a", 0}, {"b", 1}, {"c", 2}, {"z", 1000}})}, {"n5", 1, {0}}},
        {}});
    f.classes[0].lastObject = f.AddObject(1,
        Cat({Int(1), Int(2), Int(2), Int(1001), Int(3), Int(5), Int(4), Int(1002), Int(5), Int(1), Int(6), Int(1003),
            Int(7), {220, 0} /* -108 */, Int(8), Int(1004), Int(9), Int(1000), Int(10), Int(1005)}));
    auto reader = OpenBytes(f.Build());
    ASSERT_TRUE(reader);
    ScriptElement element;
    element.keys = {
        {"e1", 1}, {"n1", 2}, {"fl", 3}, {"n2", 4}, {"e2", 5}, {"n3", 6}, {"e3", 7}, {"n4", 8}, {"e4", 9}, {"n5", 10}};
    element.itemValues = {{"a", 2}, {"b", 0}, {"c", 1}, {"x", 8}, {"y", 16}, {"z", 2000}};
    int16_t e1 = -1;
    uint8_t fl = 0;
    double e2 = -1;
    int32_t e3 = -1;
    OxaUnit e4;
    int32_t n[6] = {};
    element.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        switch (key) {
        case 1:
            sdf.ReadShort(e1, type, conv);
            break;
        case 3:
            sdf.ReadByte(fl, type, conv);
            break;
        case 5:
            sdf.ReadDouble(e2, type, conv);
            break;
        case 7:
            sdf.ReadInt(e3, type, conv);
            break;
        case 9:
            sdf.ReadUnit(e4, type, conv);
            break;
        default:
            // Keys 2, 4, 6, 8 and 10 land in n[1] to n[5].
            sdf.ReadInt(n[key / 2], type, conv);
            break;
        }
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("thing", 7, element)) << reader->GetLastError();
    EXPECT_EQ(e1, 1); // stored 2 (c) -> 1
    EXPECT_EQ(fl, 24); // stored 5 (x|y) -> 8|16
    EXPECT_EQ(e2, 0.0); // stored 1 (b) -> 0
    EXPECT_EQ(e3, -108); // a stored value without item passes unchanged
    // The stored 1000 is item z, which the reader values at 2000, read here as a unit.
    EXPECT_EQ(e4.value, 2000.0);
    EXPECT_EQ(n[1], 1001);
    EXPECT_EQ(n[2], 1002);
    EXPECT_EQ(n[3], 1003);
    EXPECT_EQ(n[4], 1004);
    EXPECT_EQ(n[5], 1005);
    for (const ReadCall& call : element.calls) {
        if (call.key % 2 == 1) {
            // Every enumeration or flag property is read with a converter, while the plain
            // integers may come without one.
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
    // MapToReader answers the reader's key for the property and hands back its converter.
    EXPECT_EQ(table.MapToReader(element, number, &converter), 1);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->MapValue(5), 24);
    // Bit 2 has no item, so it is dropped: 2 maps to 0.
    EXPECT_EQ(converter->MapValue(2), 0);
    // 7 is 1 | 2 | 4. Bit 2 is dropped and the other two map to 8 | 16, which is 24.
    EXPECT_EQ(converter->MapValue(7), 24);
    // Registering again by key changes nothing; a key that comes with
    // another name does not take over the first name's property.
    EXPECT_EQ(table.RegisterEnum("fl", 3, 1, nullptr, nullptr, false), number);
    EXPECT_EQ(table.RegisterInt("other", 5, 1), number + 1);
    EXPECT_EQ(table.RegisterEnum("fl", 3, 1, nullptr, nullptr, false), number);
    // Two properties in all: "fl", registered three times, and "other".
    EXPECT_EQ(table.GetCount(), 2);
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
        // The list mixes a class the reader knows ("known") with one it does not ("stranger"),
        // each appearing twice.
        KvPersistClass* list[] = {stranger.get(), kid.get(), stranger.get(), kid.get()};
        sdf.WriteChildren(t, "child", 1, list, true, 0);
        sdf.WriteInt(t, "after", 2, 99, 0);
    };
    Bytes file = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&parent, 0); });
    auto reader = OpenBytes(file);
    ScriptElement copy;
    copy.keys = {{"child", 1}, {"after", 2}};
    // Only "known" is given a child key, so "stranger" children are unknown to this reader.
    copy.childKeys = {{"known", 5}};
    int32_t after = 0;
    int32_t kidValue = 0;
    copy.childTemplate.keys = {{"k", 1}};
    // Each known child is read with childTemplate's keys and read function. All of them write 41
    // under "k".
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
    // Only the two known children are created. "after" still reads 99, which shows that skipping
    // the stranger records left the stream at the right place.
    EXPECT_EQ(copy.children.size(), 2u);
    EXPECT_EQ(copy.reserved, 2);
    EXPECT_EQ(kidValue, 41);
    EXPECT_EQ(after, 99);
}

TEST(KvSdf, ListsGrowIntoATreeOfPages)
{
    // The counts straddle the page capacity of 64 and 64 × 64 = 4096, which is where the tree
    // gains a second and then a third level.
    for (int count : {1, 63, 64, 65, 66, 200, 4096, 4097, 4200}) {
        SCOPED_TRACE(count);
        std::vector<int32_t> positions;
        Bytes file = WriteFile([&](KvSdf& sdf) {
            for (int k = 0; k < count; ++k) {
                // Position -1 appends, and each append answers the index the item received.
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
        // An index past the end, or a negative index, answers 0.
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
        // SeekObject leaves the stream past the page's class number, so body starts at the page
        // total.
        reader->SeekObject(root, classNumber, length);
        Bytes body(static_cast<size_t>(length));
        reader->ReadBytes(body.data(), length);
        return body;
    };
    // total 65, no parent, two entries {first leaf, 64} {second leaf, 1}
    Bytes r65 = rootOf(65);
    // Traced through Int: 173 is the total 65, 0 is no parent, and 110 is two entries. Byte 3 is
    // the first leaf's number, 172 is its weight 64, and after the second leaf's number, 109 is
    // the weight 1.
    EXPECT_EQ(Bytes(r65.begin(), r65.begin() + 3), (Bytes {173, 0, 110}));
    EXPECT_EQ(r65[4], 172);
    EXPECT_EQ(r65[6], 109);
    Bytes r66 = rootOf(66);
    EXPECT_EQ(r66[0], 174);
    // With 66 items the total is 174, and the second leaf's weight is 110, i.e. 2.
    EXPECT_EQ(r66[6], 110);
    // 4097: {inner, 4096} {inner, 1}
    Bytes r4097 = rootOf(4097);
    // 4097 is too large for the one- and two-byte forms, so it uses the three-byte form 224, 0x10,
    // 0x01. It is followed by parent 0 and two entries.
    EXPECT_EQ(Bytes(r4097.begin(), r4097.begin() + 3), (Bytes {224, 0x10, 0x01}));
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
            // Each page object's number goes into the list. 70 items need two leaf pages and one
            // root, and these are written as objects before the document.
            sdf.SetListItem("pagetree", 3, sdf.WriteObject(&page, 0), -1);
        }
        documentNumber = sdf.WriteObject(&document, 0);
    });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(documentNumber, 70 + 3 + 1); // 70 pages and three list pages made before it
    // The object count includes entry 0, so it is one more than the highest number.
    EXPECT_EQ(reader->GetObjectCount(), documentNumber + 1);
    EXPECT_EQ(reader->GetListCount("pagetree", 3), 70);
    ScriptElement d;
    EXPECT_TRUE(reader->ReadNamedObject("document", 1, d));
    for (int k = 0; k < 70; ++k) {
        ScriptElement p;
        ASSERT_TRUE(reader->ReadListObject(k, "pagetree", 3, p)) << k;
    }
    ScriptElement none;
    // Position 70 is past the last page, so the read fails.
    EXPECT_FALSE(reader->ReadListObject(70, "pagetree", 3, none));
}

TEST(KvSdf, AStreamThatCannotTellItsPositionIsReadAlike)
{
    auto original = RichElement(1);
    Bytes file = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(original.get(), 0); });
    auto stream = std::make_unique<NoTellStream>(file);
    KvSdf reader;
    ASSERT_TRUE(reader.OpenOnStream(stream.get()));
    // The stream is destroyed before any object is read, so the container must already hold
    // everything it needs from it.
    stream.reset(); // the container does not need the stream any more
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
    // Mode 2 is refused, as are a null path and an empty one.
    EXPECT_FALSE(sdf.Open(u"/tmp/whatever", 2, 0));
    EXPECT_FALSE(sdf.CreateOnStream(nullptr, 1));
    ASSERT_TRUE(sdf.CreateOnStream(&out, 0x50000));
    // After CreateOnStream, the mode reads 1. A second create, or an open on a stream, is refused
    // while this one is open.
    EXPECT_EQ(sdf.GetMode(), 1);
    EXPECT_FALSE(sdf.CreateOnStream(&out, 1));
    OxaMemoryStream in;
    EXPECT_FALSE(sdf.OpenOnStream(&in));
    sdf.Close();
    EXPECT_FALSE(sdf.IsOpen());
    // A closed container that has nothing pending commits successfully.
    EXPECT_TRUE(sdf.Commit()); // closed and clean
    Bytes file = WriteFile([](KvSdf&) {});
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    // A reader that is written to refuses to commit.
    ScriptElement e;
    // On a container opened for reading, writes are refused: WriteObject answers 0, SetListItem
    // answers -1, and Commit then fails.
    EXPECT_EQ(reader->WriteObject(&e, 0), 0);
    EXPECT_EQ(reader->SetListItem("pagetree", 3, 1, -1), -1);
    EXPECT_FALSE(reader->Commit());
    // Positions other than the end are refused.
    OxaMemoryStream out2; // outlives the writer, which flushes it when closing
    KvSdf writer;
    ASSERT_TRUE(writer.CreateOnStream(&out2, 0x60002));
    // On an empty list, position 0 is refused, while -1 appends and answers 0.
    EXPECT_EQ(writer.SetListItem("pagetree", 3, 1, 0), -1);
    EXPECT_EQ(writer.SetListItem("pagetree", 3, 1, -1), 0);
}

TEST(KvSdf, AFailedWriteIsReported)
{
    ScriptElement e;
    // A 500-character string makes the file larger than every room tried below, so each stream
    // runs out during the commit.
    e.write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteString(t, "v", 1, std::string(500, 'x').c_str(), nullptr); };
    for (int64_t room : {0, 10, 64, 100, 120}) {
        SCOPED_TRACE(room);
        // FailingStream accepts only the given number of bytes, so the commit fails at a different
        // point for each room.
        FailingStream out(room);
        KvSdf sdf;
        ASSERT_TRUE(sdf.CreateOnStream(&out, 0x60002));
        sdf.WriteObject(&e, 0);
        EXPECT_FALSE(sdf.Commit());
        // The failed commit leaves a message in GetLastError.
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
        // The old file is 12 bytes, which is the size checked after the uncommitted save.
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
    // Without a commit, the target keeps its 12 bytes and the directory still holds one entry.
    EXPECT_EQ(fs::file_size(target), 12u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    {
        KvSdf sdf;
        ASSERT_TRUE(sdf.Open(path.c_str(), 1, 0x60002));
        sdf.WriteObject(&e, 0);
        ASSERT_TRUE(sdf.Commit()) << sdf.GetLastError();
        sdf.Close();
    }
    // After the commit, the directory again holds one entry: the target has been replaced and
    // nothing else is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(KvSdf::ProbeVersion(path.c_str()), 0x60002u);
    KvSdf reader;
    ASSERT_TRUE(reader.Open(path.c_str(), 0, 0));
    // GetPath answers the path that was passed to Open.
    EXPECT_EQ(reader.GetPath().Str(), path);
    ScriptElement copy;
    EXPECT_TRUE(reader.ReadNamedObject("thing", 7, copy));
    reader.Close();
    KvSdf nowhere;
    // Creating in a folder that does not exist fails, and so does opening a missing file for
    // reading.
    EXPECT_FALSE(nowhere.Open((dir / "missing" / "x.kvdf").u16string().c_str(), 1, 1));
    EXPECT_FALSE(nowhere.Open((dir / "missing.kvdf").u16string().c_str(), 0, 1));
    fs::remove_all(dir);
}

TEST(KvSdf, AListOnlyClassHasANameAndARootInTheSchema)
{
    Bytes file = WriteFile([](KvSdf& sdf) { EXPECT_EQ(sdf.SetListItem("pagetree", 3, 42, -1), 0); });
    // Header, the list page {class 1, total 1, parent 0, count 1, {42, 0}},
    // the index of two entries, the schema, the trailer.
    EXPECT_EQ(Bytes(file.begin() + 64, file.begin() + 70), (Bytes {109, 109, 0, 109, 150, 0}));
    const uint32_t indexOffset = Word(file, file.size() - 8);
    // The index follows the six-byte page, at 64 + 6 = 70.
    EXPECT_EQ(indexOffset, 70u);
    // The schema lies between the index's two 12-byte entries and the 12-byte trailer.
    const Bytes schema(file.begin() + indexOffset + 24, file.end() - 12);
    // With no objects and no properties, the record carries only SN and LR, and no LO or LS tag,
    // matching File::Build's layout.
    EXPECT_EQ(schema, Cat({Str("SN"), Str("pagetree"), Str("LR"), Int(1), {0}}));
}

TEST(KvSdf, AChildListCarriesTheFirstChildsClassInEveryItem)
{
    ScriptElement first;
    first.className = "alpha";
    first.classNumber = 20;
    first.write = [](KvSdfPropTable& t, KvSdf& sdf) { sdf.WriteInt(t, "n", 1, 1, 0); };
    ScriptElement second;
    second.className = "beta";
    second.classNumber = 21;
    second.write = first.write;
    ScriptElement parent;
    parent.write = [&](KvSdfPropTable& t, KvSdf& sdf) {
        KvPersistClass* list[] = {&first, &second, &first};
        sdf.WriteChildren(t, "kids", 1, list, false, 0);
    };
    Bytes file = WriteFile([&](KvSdf& sdf) { sdf.WriteObject(&parent, 0); });
    // Class "thing" is 1 and "alpha" 2; "beta" is never registered.
    const Bytes item = {112, 110, 109, 109, 0}; // length 4: class 2, property 1 = 1, end
    EXPECT_EQ(
        Bytes(file.begin() + 64, file.begin() + 64 + 21), Cat({{109, 109, 240, 124, 111}, item, item, item, {0}}));
    auto reader = OpenBytes(file);
    EXPECT_EQ(reader->GetClassTable().GetCount(), 2);
}

TEST(KvSdf, AKeyUsedForTwoNamesDoesNotMergeThem)
{
    ScriptElement a;
    a.className = "alpha";
    a.classNumber = 5;
    a.write = [](KvSdfPropTable& t, KvSdf& sdf) {
        sdf.WriteInt(t, "x", 1, 10, 0);
        // "y" gets its own property even though it uses key 1, and both "z" writes find the same
        // property by name, so "alpha" ends with 3 properties.
        sdf.WriteInt(t, "y", 1, 20, 0); // the same key for another name
        sdf.WriteInt(t, "z", 0, 30, 0); // no key: found again by name
        sdf.WriteInt(t, "z", 0, 31, 0);
    };
    ScriptElement b;
    b.className = "beta";
    // "beta" shares class number 5 with "alpha", yet it becomes a class of its own.
    b.classNumber = 5;
    Bytes file = WriteFile([&](KvSdf& sdf) {
        sdf.WriteObject(&a, 0);
        sdf.WriteObject(&b, 0);
        sdf.WriteObject(&a, 0);
    });
    auto reader = OpenBytes(file);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->GetClassTable().GetCount(), 2);
    EXPECT_EQ(reader->GetClassTable().GetClass(1)->GetPropTable().GetCount(), 3);
    // Objects 1 and 3 are "alpha", so its last object is 3.
    EXPECT_EQ(reader->GetClassTable().GetClass(1)->GetLastObject(), 3);
    ScriptElement copy;
    copy.keys = {{"x", 1}, {"y", 2}, {"z", 3}};
    std::map<int32_t, int32_t> got;
    copy.read = [&](KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) {
        sdf.ReadInt(got[key], type, conv);
        return true;
    };
    ASSERT_TRUE(reader->ReadNamedObject("alpha", 5, copy));
    // Reading "beta" with the same element succeeds. It adds no values, since the checks below
    // still hold: got[3] is 31, the second "z" value, taken from object 3.
    EXPECT_TRUE(reader->ReadNamedObject("beta", 5, copy));
    EXPECT_EQ(got[1], 10);
    EXPECT_EQ(got[2], 20);
    EXPECT_EQ(got[3], 31);
}
