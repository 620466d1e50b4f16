// Writes a few KvDF files into a folder as the fuzzer's starting corpus:
// documents with pages in a list, strings of both widths, packed payloads,
// arrays, child objects and a blob object.
#include "render/base/oxa_stream.h"
#include "render/document/kvdf/kvsdf.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace KelvSdf;

// Writes the same sixteen properties whatever class name and number it is given. The variant
// changes their values and sizes, so the four seeds differ.
class SeedElement : public KvPersistClass {
public:
    SeedElement(const char* name, int32_t number, int variant)
        : m_name(name)
        , m_number(number)
        , m_variant(variant)
    {
    }
    // Children to write, not owned; main points them at its own stack elements.
    std::vector<SeedElement*> kids;

    const char* GetClassName() const override { return m_name; }
    int32_t GetClassNumber() const override { return m_number; }
    // With variant v, the strings are 40 * v bytes long and the wide title holds non-ASCII
    // characters for odd v. A blob of 50 * v + 3 bytes is written both inside the object and as an
    // object of its own, packed for even v. That object's number is stored as property 15, so a
    // reader can follow it.
    bool WriteProperties(KvSdfPropTable& t, KvSdf& sdf, int32_t flag) override
    {
        static const char* items[] = {"left", "centre", "right", nullptr};
        static const int32_t values[] = {0, 1, 2};
        const int v = m_variant;
        sdf.WriteInt(t, "count", 1, 1000 * v - 7, 0);
        sdf.WriteEnum(t, "align", 2, v % 3, 0, items, values, v % 2 == 0);
        sdf.WriteDouble(t, "width", 3, 12.5 * v + 0.25, 0);
        sdf.WriteString(t, "name", 4, std::string(v * 40, 'n').c_str(), nullptr);
        sdf.WriteWideString(t, "title", 5, v % 2 ? u"\u0416\u20ac title" : u"plain title", nullptr);
        sdf.WritePoint(t, "origin", 6, OxaPoint(v, -v), nullptr);
        sdf.WriteRect(t, "box", 7, OxaRect(1, 2, 3, v), nullptr);
        KvSdfMatrix m;
        m.m[1] = v;
        sdf.WriteMatrix(t, "matrix", 8, m);
        sdf.WriteColorRef(t, "color", 9, KvSdfColorRef {v, v % 2 == 0, v % 3 == 0}, nullptr);
        const int32_t ints[4] = {v, 2, 3, 4};
        sdf.WriteIntArray(t, "ints", 10, ints, 4, 0);
        const OxaUnit units[3] = {OxaUnit(0.5), OxaUnit(v), OxaUnit(3)};
        sdf.WriteUnitArray(t, "units", 11, units, 3, OxaUnit());
        sdf.WriteNumberList(t, "numbers", 12, {1.5, double(v), 1e20});
        std::vector<KvSdfNode> nodes(3);
        nodes[1].kind = 2;
        nodes[2].x = OxaUnit(v);
        sdf.WriteNodeList(t, "nodes", 13, nodes);
        std::vector<uint8_t> blob(static_cast<size_t>(50 * v + 3), static_cast<uint8_t>(v));
        sdf.WriteBlob(&t, "blob", 14, blob.data(), static_cast<int32_t>(blob.size()), true);
        sdf.WriteInt(t, "bits", 15,
            sdf.WriteBlobObject("imagebits", 14, blob.data(), static_cast<int32_t>(blob.size()), v % 2 == 0), 0);
        std::vector<KvPersistClass*> list(kids.begin(), kids.end());
        sdf.WriteChildren(t, "child", 16, list, v % 2 == 1, flag);
        return true;
    }

private:
    const char* m_name;
    int32_t m_number;
    int m_variant;
};

} // namespace

// Writes seed1.kvdf to seed4.kvdf into the given folder. Returns 2 for a wrong argument count and
// 1 when the container or a file cannot be written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    for (int variant = 1; variant <= 4; ++variant) {
        OxaMemoryStream out;
        KvSdf sdf;
        sdf.CreateOnStream(&out, 0x60002);
        // leafA is a child of both group and page, so each page holds it twice.
        SeedElement leafA("line", 16, variant);
        SeedElement leafB("box", 17, variant + 1);
        SeedElement group("group", 15, variant);
        group.kids = {&leafA, &leafB};
        SeedElement page("page", 2, variant);
        page.kids = {&group, &leafA};
        // Every append writes the page anew, so the list holds 30 * variant distinct objects with
        // the same content: 30 to 120 items.
        for (int k = 0; k < variant * 30; ++k) {
            sdf.SetListItem("pagetree", 3, sdf.WriteObject(&page, 0), -1);
        }
        // It is written after the pages, so it is the last object of class "document", the one
        // ReadNamedObject reads.
        SeedElement document("document", 1, variant);
        sdf.WriteObject(&document, 0);
        // Only Commit writes the index, the schema and the trailer, so the bytes are taken after
        // it.
        if (!sdf.Commit()) {
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(variant) + ".kvdf";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            return 1;
        }
        auto bytes = out.GetBytes();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
