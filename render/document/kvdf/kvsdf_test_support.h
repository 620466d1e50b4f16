// Elements and streams for the container's tests.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/document/kvdf/kvsdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvtest {

using namespace KelvSdf;

// Writes a whole container into memory and answers the bytes.
inline std::vector<uint8_t> WriteFile(const std::function<void(KvSdf&)>& body, bool commit = true)
{
    // The container is built in an in-memory stream so the test can collect its bytes after Close.
    // A failed CreateOnStream is only recorded as a test failure, and the body still runs against
    // the KvSdf.
    OxaMemoryStream out;
    KvSdf sdf;
    EXPECT_TRUE(sdf.CreateOnStream(&out, 0x60002));
    body(sdf);
    // With commit false the answered bytes are whatever Close alone leaves in the stream. When
    // Commit fails, GetLastError is added to the test message.
    if (commit) {
        EXPECT_TRUE(sdf.Commit()) << sdf.GetLastError();
    }
    sdf.Close();
    // The bytes are copied into a plain vector, so the result no longer depends on `out`, which is
    // destroyed on return.
    auto bytes = out.GetBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A reader over bytes; the stream goes away right after opening.
inline std::unique_ptr<KvSdf> OpenBytes(const std::vector<uint8_t>& bytes)
{
    OxaMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    auto sdf = std::make_unique<KvSdf>();
    // A failed open answers nullptr, so callers check the pointer before they use the reader.
    if (!sdf->OpenOnStream(&in)) {
        return nullptr;
    }
    return sdf;
}

// One call of ReadProperty as the element saw it.
struct ReadCall {
    // The key exactly as ReadProperty received it.
    int32_t key;
    // Either a type byte read from the file or kTypeDefault.
    int type;
    // Only the pointer is kept and it is never dereferenced here; it may be null.
    const KvSdfProperty* converter;
};

// An element whose behaviour each test gives: what it writes, how it reads,
// which names it knows.
class ScriptElement : public KvPersistClass {
public:
    // GetClassName and GetClassNumber answer these, so a test can change the class a writer
    // registers.
    std::string className = "thing";
    int32_t classNumber = 7;
    // GetPropertyNumber answers 0 for any name missing from keys (or from itemValues when asked
    // about an enumeration item).
    std::map<std::string, int32_t> keys; // property name -> key
    std::map<std::string, int32_t> itemValues; // enumeration item -> value
    // This map is searched by name for GetChildClassNumber and by value for
    // CreateChildByClassNumber.
    std::map<std::string, int32_t> childKeys; // child class name -> factory key
    std::function<void(KvSdfPropTable&, KvSdf&)> write;
    std::function<bool(KvSdf&, int32_t, int, KvSdfProperty*)> read;
    // Holds every ReadProperty call in arrival order, including calls that the read callback
    // refused.
    std::vector<ReadCall> calls;
    // Owns every element made by CreateChildByClassNumber, so the raw child pointers handed to the
    // reader stay valid for as long as this element lives.
    std::vector<std::unique_ptr<ScriptElement>> children;
    // Counts calls to Reserved, which ReadChildObject makes once a created child's properties have
    // been read.
    int reserved = 0;

    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* converter) override
    {
        // The call is recorded before the callback runs, so calls is complete even when no read is
        // set. Without a read callback every property is refused with false.
        calls.push_back({key, type, converter});
        return read ? read(sdf, key, type, converter) : false;
    }
    bool WriteProperties(KvSdfPropTable& table, KvSdf& sdf, int32_t) override
    {
        if (write) {
            write(table, sdf);
        }
        // Always answers true, so a test can only make writing fail through the KvSdf it is given,
        // never through this result.
        return true;
    }
    const char* GetClassName() const override { return className.c_str(); }
    int32_t GetClassNumber() const override { return classNumber; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override
    {
        const auto& map = enumeration ? itemValues : keys;
        auto it = map.find(name);
        return it == map.end() ? 0 : it->second;
    }
    int32_t GetChildClassNumber(const char* name) override
    {
        auto it = childKeys.find(name);
        return it == childKeys.end() ? 0 : it->second;
    }
    bool CreateChildByClassNumber(int32_t key, KvPersistClass*& child) override
    {
        // This is a linear search by value. If two names share a key, the first name in std::map
        // order wins: with {"a",5} and {"b",5}, key 5 makes an "a".
        for (const auto& [name, k] : childKeys) {
            if (k == key) {
                auto made = std::make_unique<ScriptElement>();
                made->className = name;
                // Children take the template's keys and read callback instead of the parent's, so
                // a test can script each level separately. childKeys is copied so grandchildren of
                // the same names can be made. No write callback is given, so these children write
                // nothing.
                made->keys = childTemplate.keys;
                made->read = childTemplate.read;
                made->childKeys = childKeys;
                // The raw pointer refers into children, which keeps ownership. Moving a unique_ptr
                // into the vector does not move the element itself.
                child = made.get();
                children.push_back(std::move(made));
                return true;
            }
        }
        // The out-parameter is cleared on failure, so the caller never sees a stale child.
        child = nullptr;
        return false;
    }
    void Reserved(KvPersistClass*) override { ++reserved; }

    // What children created while reading know.
    struct {
        std::map<std::string, int32_t> keys;
        std::function<bool(KvSdf&, int32_t, int, KvSdfProperty*)> read;
    } childTemplate;
};

// A stream that reads memory but cannot tell its position, as the
// program's IStream adapter.
class NoTellStream final : public OxaInStream {
public:
    // The stream owns its bytes, so the caller's vector can go away after construction.
    explicit NoTellStream(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    int64_t Read(void* buffer, int64_t n) override
    {
        // The read is clamped to the bytes left. With 10 bytes at position 8, Read(…, 5) copies 2.
        // After a Seek past the end the remainder is negative, so count <= 0 and Read answers 0.
        int64_t count = std::min<int64_t>(n, static_cast<int64_t>(m_bytes.size()) - m_pos);
        if (count <= 0) {
            return 0;
        }
        std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<size_t>(count));
        m_pos += count;
        return count;
    }
    // The stream reports itself as seekable while Tell answers -1, so the code under test sees a
    // seekable stream that cannot give its position through Tell. Seek still answers the new
    // position.
    bool IsSeekable() const override { return true; }
    int64_t Seek(int64_t offset, int origin) override
    {
        // Any origin other than end or current is measured from the start.
        int64_t base = origin == kOxaSeekEnd ? static_cast<int64_t>(m_bytes.size())
            : origin == kOxaSeekCurrent      ? m_pos
                                             : 0;
        // A target before the start is refused with -1 and the position is left unchanged. Targets
        // past the end are accepted.
        if (base + offset < 0) {
            return -1;
        }
        m_pos = base + offset;
        return m_pos;
    }
    int64_t Tell() override { return -1; }
    int Get() override
    {
        uint8_t b;
        // Answers a byte as 0..255, or -1 once the data is used up.
        return Read(&b, 1) == 1 ? b : -1;
    }
    int Peek() override { return m_pos < static_cast<int64_t>(m_bytes.size()) ? m_bytes[m_pos] : -1; }
    // Steps back one byte and stops at 0 instead of going negative.
    void Unget() override { m_pos = m_pos > 0 ? m_pos - 1 : 0; }
    bool IsEnd() override { return m_pos >= static_cast<int64_t>(m_bytes.size()); }
    // The stream is always good. The end of the data shows only through IsEnd, short reads and -1
    // from Get or Peek.
    bool IsGood() override { return true; }

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_pos = 0;
};

// An output stream that accepts `room` bytes and then fails.
class FailingStream final : public OxaOutStream {
public:
    // room is the total number of bytes accepted over all writes.
    explicit FailingStream(int64_t room)
        : m_room(room)
    {
    }
    int64_t Write(const void*, int64_t n) override
    {
        // Writes are accepted partly until room runs out. With room 10, writes of 6 and 6 put 6
        // and then 4, and the second write turns the stream bad for good. Every later write puts
        // 0.
        int64_t put = std::min(n, m_room);
        m_room -= put;
        m_good = m_good && put == n;
        return put;
    }
    bool IsGood() override { return m_good; }

private:
    int64_t m_room;
    bool m_good = true;
};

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
    std::vector<uint8_t> bits; // stored as a blob object
    // Holds the number that WriteBlobObject answered. It is stored as property "bits" (key 18) so
    // that ReadProperty can fetch the blob object back.
    int32_t bitsObject = 0;
    // Set only when ReadBlobObject succeeds and the length it reports equals the number of bytes
    // it filled.
    bool bitsRead = false;
    std::vector<std::unique_ptr<KindsElement>> kids;
    std::vector<std::unique_ptr<KindsElement>> listKids;
    // ReadProperty sets this to 19 or 20 before ReadChildren, because CreateChildByClassNumber is
    // called from inside that read and must know which list the child joins.
    int32_t readingInto = 0;

    // Both name lists end with nullptr, and each value array runs parallel to its names. The flag
    // values are single bits, so they can be combined: RichElement sets f = 5, which is 1 plus 4.
    static constexpr const char* kEnumNames[] = {"left", "centre", "right", nullptr};
    static constexpr int32_t kEnumValues[] = {0, 1, 2};
    static constexpr const char* kFlagNames[] = {"bold", "italic", "under", nullptr};
    static constexpr int32_t kFlagValues[] = {1, 2, 4};

    const char* GetClassName() const override { return "kinds"; }
    int32_t GetClassNumber() const override { return 40; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override
    {
        // These keys must match the keys that WriteProperties passes and the cases in
        // ReadProperty. Names that are not listed answer 0.
        static const std::map<std::string, int32_t> keys = {{"i", 1}, {"b", 2}, {"e", 3}, {"f", 4}, {"d", 5}, {"s", 6},
            {"w", 7}, {"p", 8}, {"r", 9}, {"m", 10}, {"c", 11}, {"ia", 12}, {"ua", 13}, {"nl", 14}, {"pl", 15},
            {"nodes", 16}, {"blob", 17}, {"bits", 18}, {"kid", 19}, {"lkid", 20}};
        // One map holds the items of both enumerations. The lookup is by name, so overlapping
        // values such as "centre" and "bold" (both 1) do not clash.
        static const std::map<std::string, int32_t> items
            = {{"left", 0}, {"centre", 1}, {"right", 2}, {"bold", 1}, {"italic", 2}, {"under", 4}};
        const auto& map = enumeration ? items : keys;
        auto it = map.find(name);
        return it == map.end() ? 0 : it->second;
    }
    // Only this same class can be a child. Any other name answers 0, and ReadChildObject then
    // skips that child without making it.
    int32_t GetChildClassNumber(const char* name) override { return std::string(name) == "kinds" ? 40 : 0; }
    bool CreateChildByClassNumber(int32_t key, KvPersistClass*& child) override
    {
        if (key != 40) {
            return false;
        }
        // readingInto is 20 only while the "lkid" list is being read; every other value puts the
        // child into kids.
        auto& target = readingInto == 20 ? listKids : kids;
        target.push_back(std::make_unique<KindsElement>());
        child = target.back().get();
        return true;
    }

    bool WriteProperties(KvSdfPropTable& t, KvSdf& sdf, int32_t flag) override
    {
        // The KvSdf helpers skip values equal to their defaults. A default KindsElement therefore
        // writes little beyond its registrations, apart from the blob's zero byte.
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
        // A blob object is written only when there are bits. Otherwise bitsObject keeps its value,
        // and property 18 is stored only when that value is nonzero.
        if (!bits.empty()) {
            bitsObject = sdf.WriteBlobObject("kindbits", 41, bits.data(), static_cast<int32_t>(bits.size()), true);
        }
        // This write must come after WriteBlobObject so that the property carries the number that
        // call answered.
        sdf.WriteInt(t, "bits", 18, bitsObject, 0);
        std::vector<KvPersistClass*> separate;
        for (auto& k : kids) {
            separate.push_back(k.get());
        }
        std::vector<KvPersistClass*> listed;
        for (auto& k : listKids) {
            listed.push_back(k.get());
        }
        // kids are stored as separate child values, each under its own "kid" record. listKids are
        // stored as one child-list value.
        sdf.WriteChildren(t, "kid", 19, separate, true, flag);
        sdf.WriteChildren(t, "lkid", 20, listed, false, flag);
        return true;
    }

    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) override
    {
        switch (key) {
        case 1:
            sdf.ReadInt(i, type, conv);
            break;
        case 2: {
            // ReadByte works on a uint8_t, so the value is passed through a byte. That keeps b in
            // 0..255; for example 200 stays 200 instead of becoming negative.
            uint8_t byte = static_cast<uint8_t>(b);
            sdf.ReadByte(byte, type, conv);
            b = byte;
            break;
        }
        case 3:
            sdf.ReadInt(e, type, conv);
            break;
        case 4:
            sdf.ReadInt(f, type, conv);
            break;
        case 5:
            sdf.ReadDouble(d, type, conv);
            break;
        case 6:
            sdf.ReadString(s, type, conv);
            break;
        case 7:
            sdf.ReadWideString(w, type, conv);
            break;
        case 8:
            sdf.ReadPoint(p, type, conv);
            break;
        case 9:
            sdf.ReadRect(r, type, conv);
            break;
        case 10:
            sdf.ReadMatrix(m, type, conv);
            break;
        case 11:
            sdf.ReadColorRef(c, type, conv);
            break;
        case 12:
            sdf.ReadIntArray(ia, 3, type, conv);
            break;
        case 13:
            sdf.ReadUnitArray(ua, 3, type, conv);
            break;
        case 14:
            sdf.ReadNumberList(numbers, type, conv);
            break;
        case 15:
            sdf.ReadPointList(points, type, conv);
            break;
        case 16:
            sdf.ReadNodeList(nodes, type, conv);
            break;
        case 17: {
            int32_t length = 0;
            // The length out-value is not needed, because the vector's size already carries the
            // payload length.
            sdf.ReadBlob(blob, length, type, conv);
            break;
        }
        case 18:
            sdf.ReadInt(bitsObject, type, conv);
            // With kTypeDefault no number comes from the file, so fetching the object is skipped.
            // A zero number means no blob object was written.
            if (type != kTypeDefault && bitsObject) {
                int32_t length = 0;
                bitsRead = sdf.ReadBlobObject(bitsObject, bits, length) && length == static_cast<int32_t>(bits.size());
            }
            break;
        case 19:
        case 20:
            // Set before ReadChildren, because the children are created from inside that call.
            readingInto = key;
            sdf.ReadChildren(*this, type, conv);
            break;
        default:
            // Answering false for an unknown key is what tells the reader this property was not
            // taken.
            return false;
        }
        return true;
    }
};

// Compares the two elements field by field, recursing into kids and listKids. Doubles are compared
// exactly, so any rounding in a round trip shows up as a failure. A size mismatch triggers ASSERT,
// which returns from this call only and skips the element-by-element comparison of that list.
inline void ExpectSame(const KindsElement& a, const KindsElement& b)
{
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.e, b.e);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.s.Str(), b.s.Str());
    EXPECT_EQ(a.w.Str(), b.w.Str());
    // Only the numeric values of points, rectangles, units and nodes are compared. Unit fields,
    // bitsRead and readingInto are not compared.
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

// Builds an element whose properties all differ from their defaults. Each depth level adds one
// rich child and one default child to both kids and listKids, so depth 1 gives a root plus four
// children.
inline std::unique_ptr<KindsElement> RichElement(int depth)
{
    auto e = std::make_unique<KindsElement>();
    // -70000 lies beyond the Int16 range, so it exercises the 32-bit integer form. Adding depth
    // makes each level distinct.
    e->i = -70000 + depth;
    // 200 is above 127, which checks that a byte value survives the round trip unsigned.
    e->b = 200;
    e->e = 2;
    e->f = 5;
    e->d = 3.25;
    e->s = "caf\xe9 au lait";
    e->w = u"\u0416\u20ac and text";
    // 10.5 is written as a double, while -3 is integral and takes a one-byte integer form.
    e->p = OxaPoint(10.5, -3);
    e->r = OxaRect(1, 2, 300.5, 400);
    e->m.m[0] = 0.5;
    e->m.m[5] = 9;
    // This record is not plain because overprint is false, so WriteColorRef stores the
    // three-integer record instead of a bare id.
    e->c = KvSdfColorRef {12, false, true};
    e->ia[0] = 1;
    // Values 1 and 3 take single bytes. -2000 lies beyond 1131, so it needs the Int16 form, and
    // the differing entries force the array form.
    e->ia[1] = -2000;
    e->ia[2] = 3;
    e->ua[0] = OxaUnit(0.25);
    e->ua[1] = OxaUnit(72);
    e->ua[2] = OxaUnit(-1e-3);
    // 1 is stored as an integer, 2.5 as a double, and -1e20 lies outside the int32 range so it is
    // also stored as a double.
    e->numbers = {1, 2.5, -1e20};
    // The first point is zero and is written as a single 0 byte inside the array.
    e->points = {OxaPoint(), OxaPoint(1, 2), OxaPoint(0.1, 0)};
    e->nodes.resize(3);
    // A kind-4 node at the origin is written as one 0 byte. Node 1 keeps kind 0 and takes the
    // point form. Node 2 has kind 3 and needs the full node form.
    e->nodes[0].kind = 4;
    e->nodes[1].x = OxaUnit(5);
    e->nodes[2].kind = 3;
    e->nodes[2].y = OxaUnit(2.5);
    // 1000 bytes of one value with a single changed byte exceed the 96-byte threshold and compress
    // well, so this blob is stored packed.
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

} // namespace kvtest
