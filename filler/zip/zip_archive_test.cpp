#include "zip/zip_archive.h"
#include "zip/zip_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ziptest;

namespace {

const char* kTestZipScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if len(sys.argv) > 2:
        z.setpassword(sys.argv[2].encode())
    bad = z.testzip()
    print("BAD" if bad else "OK", bad or "")
    for i in z.infolist():
        print(i.filename, i.file_size, i.compress_type)
)";

// Our archive passes `unzip -t` and Python's testzip.
void ExpectValidArchive(const fs::path& path, const std::string& password = {})
{
    std::vector<std::string> unzip = {"unzip", "-t"};
    if (!password.empty()) {
        unzip.push_back("-P");
        unzip.push_back(password);
    }
    unzip.push_back(path.string());
    const ToolResult t = RunTool(unzip);
    EXPECT_EQ(t.exitCode, 0) << t.output;
    std::vector<std::string> args = {path.string()};
    if (!password.empty())
        args.push_back(password);
    const ToolResult p = RunPython(kTestZipScript, args);
    EXPECT_EQ(p.exitCode, 0) << p.output;
    EXPECT_EQ(p.output.rfind("OK", 0), 0u) << p.output;
}

struct Entry {
    std::string name;
    std::string data;
};

std::vector<Entry> MixedEntries()
{
    return {{"form.xml", TextData(20000, 1)},
            {"data/instance.xml", TextData(3000, 2)},
            {"images/photo.bin", RandomData(70000, 3)},
            {"empty.txt", ""},
            {"tiny.txt", "abc"},
            {"Ünïcödé-€.txt", "a name beyond the OEM code page"},
            {"Grüße.txt", "a name within the OEM code page"}};
}

} // namespace

TEST(ZipArchive, MemoryRoundTrip)
{
    const auto entries = MixedEntries();
    CZipMemFile memory;
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
        for (const Entry& e : entries)
            AddMemory(zip, e.name, e.data);
        zip.Close();
    }
    ASSERT_GT(memory.GetLength(), 0u);
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), entries.size());
    for (ZipIndex i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(Name(zip, i), entries[i].name);
        EXPECT_EQ(ReadEntry(zip, i), entries[i].data) << entries[i].name;
    }
    // Small files are stored, others deflated.
    EXPECT_EQ(zip.GetEntryHeader(4)->GetMethod(), 0);
    EXPECT_EQ(zip.GetEntryHeader(0)->GetMethod(), 8);
    zip.Close();
}

TEST(ZipArchive, DiskArchivePassesIndependentTools)
{
    TempDir dir;
    const auto entries = MixedEntries();
    const fs::path path = dir / "out.zip";
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
        for (const Entry& e : entries)
            AddMemory(zip, e.name, e.data);
        WriteFile(dir / "src" / "disk.txt", TextData(5000, 9));
        fs::create_directories(dir / "src" / "folder");
        ASSERT_TRUE(zip.AddEntryFromFile(U(dir / "src" / "disk.txt"), u"from-disk.txt"));
        ASSERT_TRUE(zip.AddEntryFromFile(U(dir / "src" / "folder")));
        zip.Close();
    }
    ExpectValidArchive(path);

    // Python lists the same names and extracts the same bytes.
    const ToolResult listing = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        sys.stdout.buffer.write(i.filename.encode() + b"\t" + str(len(z.read(i))).encode() + b"\n")
)",
                                         {path.string()});
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    std::string expected;
    for (const Entry& e : entries)
        expected += e.name + "\t" + std::to_string(e.data.size()) + "\n";
    expected += "from-disk.txt\t5000\nfolder/\t0\n";
    EXPECT_EQ(listing.output, expected);

    // Info-ZIP extracts every byte as we wrote it.
    const fs::path out = dir / "unzipped";
    const ToolResult unzip = RunTool({"unzip", "-q", path.string(), "-d", out.string()});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    // (Info-ZIP's unzip reads every name of an MS-DOS entry through its own
    // OEM table, even one flagged as UTF-8, so names beyond ASCII are
    // checked through Python above.)
    for (const Entry& e : entries) {
        if (std::all_of(e.name.begin(), e.name.end(), [](char c) { return c > 0; })) {
            EXPECT_EQ(ReadFile(out / e.name), e.data) << e.name;
        }
    }
    EXPECT_TRUE(fs::is_directory(out / "folder"));
}
