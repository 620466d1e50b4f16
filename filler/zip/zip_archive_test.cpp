/*
 * Tests CZipArchive end to end: archives written to memory or disk are read back, checked with
 * Info-ZIP's unzip and Python's zipfile, and archives those tools make are read and extracted byte
 * for byte. Later tests cover encryption, updating in place, archives behind other data, unsafe
 * names, untrusted declared sizes, damaged bytes and failures while writing, each followed by the
 * close mode the header prescribes. Shared helpers build sources (MakeSources), compare an archive
 * with them (ExpectArchiveMatches), build memory archives (BuildMemoryArchive) and move raw bytes
 * in and out of memory files (Bytes, LoadBytes). Tests that need Info-ZIP's zip skip when it is
 * missing; Python is run without such a check.
 */
#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_test_support.h"
#include "testing/scoped_file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <zlib.h>

using namespace ziptest;

namespace {

// Python script run by ExpectValidArchive: testzip returns the name of the first entry whose data
// fail, so the first line reads "BAD <name>" or "OK"; each entry's name, size and compression type
// follow. A second argument becomes the password, encoded with os.fsencode.
const char* kTestZipScript = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if len(sys.argv) > 2:
        z.setpassword(os.fsencode(sys.argv[2]))
    bad = z.testzip()
    print("BAD" if bad else "OK", bad or "")
    for i in z.infolist():
        print(i.filename, i.file_size, i.compress_type)
)";

// Our archive passes `unzip -t` and Python's testzip.
void ExpectValidArchive(const fs::path& path, const std::string& password = {}, bool empty = false)
{
    // "unzip -t" reads and checks every entry without writing anything.
    std::vector<std::string> unzip = {"unzip", "-t"};
    if (!password.empty()) {
        unzip.push_back("-P");
        unzip.push_back(password);
    }
    unzip.push_back(path.string());
    const ToolResult t = RunTool(unzip);
    // With `empty` set, exit code 1 is what passes, since an archive without entries only gets a
    // warning.
    EXPECT_EQ(t.exitCode, empty ? 1 : 0) << t.output; // unzip calls an empty archive a warning
    std::vector<std::string> args = {path.string()};
    if (!password.empty())
        args.push_back(password);
    // The archive path, and the password when there is one, reach the script as sys.argv[1] and
    // sys.argv[2].
    const ToolResult p = RunPython(kTestZipScript, args);
    EXPECT_EQ(p.exitCode, 0) << p.output;
    // rfind with start position 0 can only match at offset 0, so this is a starts-with test on the
    // script's first line.
    EXPECT_EQ(p.output.rfind("OK", 0), 0u) << p.output;
}

struct Entry {
    std::string name;
    std::string data;
};

// The set spans a 20000-byte text, random (incompressible) data, an empty file, a three-byte file
// and two names beyond ASCII. MemoryRoundTrip checks compression methods by index, so the order
// here matters.
std::vector<Entry> MixedEntries()
{
    return {{"form.xml", TextData(20000, 1)}, {"data/instance.xml", TextData(3000, 2)},
        {"images/photo.bin", RandomData(70000, 3)}, {"empty.txt", ""}, {"tiny.txt", "abc"},
        {"Ünïcödé-€.txt", "a name beyond the OEM code page"}, {"Grüße.txt", "a name within the OEM code page"}};
}

} // namespace

TEST(ZipArchive, MemoryRoundTrip)
{
    const auto entries = MixedEntries();
    CZipMemFile memory;
    {
        CZipArchive zip;
        // kCreate on a memory file writes the archive into `memory`, which outlives this archive
        // object and is reopened below.
        ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
        for (const Entry& e : entries)
            AddMemory(zip, e.name, e.data);
        zip.Close();
    }
    // Close wrote the central directory and end record into `memory`; an empty file would mean
    // nothing was written.
    ASSERT_GT(memory.GetLength(), 0u);
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    // Entries keep the order of addition, so index i matches entries[i].
    ASSERT_EQ(zip.GetCount(), entries.size());
    for (ZipIndex i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(Name(zip, i), entries[i].name);
        EXPECT_EQ(ReadEntry(zip, i), entries[i].data) << entries[i].name;
    }
    // Small files are stored, others deflated.
    EXPECT_EQ(zip.GetEntryHeader(4)->GetMethod(), 0);
    // Method 8 is deflate and 0 is stored in the zip standard: form.xml (index 0) is deflated
    // while the three bytes of tiny.txt (index 4) are stored.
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
        // U gives the filesystem path as the UTF-16 string the archive API takes.
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
        for (const Entry& e : entries)
            AddMemory(zip, e.name, e.data);
        WriteFile(dir / "src" / "disk.txt", TextData(5000, 9));
        fs::create_directories(dir / "src" / "folder");
        ASSERT_TRUE(zip.AddEntryFromFile(U(dir / "src" / "disk.txt"), u"from-disk.txt"));
        // A folder path added without a name in the archive becomes the entry "folder/" of size 0,
        // as the expected listing below shows.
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
    // The script writes raw UTF-8 bytes of each name, a tab and the length of the extracted data,
    // so non-ASCII names compare without any console encoding in between.
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    std::string expected;
    for (const Entry& e : entries)
        expected += e.name + "\t" + std::to_string(e.data.size()) + "\n";
    // The disk file keeps its 5000 bytes under the name given; the folder entry ends in "/" and
    // holds no data.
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
        // The condition holds for ASCII bytes only where char is signed, because UTF-8 bytes of
        // other characters are then negative; these names are checked by the Python listing
        // instead.
        if (std::all_of(e.name.begin(), e.name.end(), [](char c) { return c > 0; })) {
            EXPECT_EQ(ReadFile(out / e.name), e.data) << e.name;
        }
    }
    // Extracting the folder entry creates a directory, not a file.
    EXPECT_TRUE(fs::is_directory(out / "folder"));
}

// ---------------------------------------------------------------------------
// Archives made by other tools are listed and extracted byte for byte.

namespace {

struct Fixture {
    // A std::map keeps names sorted, so FileNames and ExpectArchiveMatches see them in a fixed
    // order.
    std::map<std::string, std::string> files; // name → bytes, relative to src/
    fs::path src;
};

// The sources include a nested path, an empty file, a one-byte file and random data, so both
// stored and deflated entries appear when tools choose methods themselves.
Fixture MakeSources(const TempDir& dir)
{
    Fixture f;
    f.src = dir / "src";
    f.files = {{"form.xml", TextData(30000, 11)}, {"sub/dir/data.xml", TextData(4000, 12)},
        {"image.bin", RandomData(90000, 13)}, {"empty.txt", ""}, {"x.txt", "x"}};
    for (const auto& [name, bytes] : f.files)
        WriteFile(f.src / name, bytes);
    return f;
}

// Gives the file names in the map's sorted order, for passing to zip on its command line.
std::vector<std::string> FileNames(const Fixture& f)
{
    std::vector<std::string> names;
    for (const auto& entry : f.files)
        names.push_back(entry.first);
    return names;
}

// Lists the archive, extracts every file entry to a folder and to memory,
// and compares both with the sources.
void ExpectArchiveMatches(const fs::path& archive, const Fixture& f, const std::string& password = {})
{
    // SCOPED_TRACE adds the archive's file name to every failure reported below, since several
    // archives go through here.
    SCOPED_TRACE(archive.filename().string());
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(archive), CZipArchive::kOpenReadOnly));
    // A password is set only for encrypted cases; an empty string means none.
    if (!password.empty()) {
        ASSERT_TRUE(zip.SetEntryPassword(U(password)));
    }
    std::set<std::string> seen;
    TempDir out;
    for (ZipIndex i = 0; i < zip.GetCount(); ++i) {
        CZipFileHeader* header = zip.GetEntryHeader(i);
        const std::string name = Name(zip, i);
        // Folder entries made by the tools (such as "sub/" or "sub/dir/") are neither counted nor
        // compared.
        if (header->IsFolderEntry())
            continue;
        seen.insert(name);
        // An entry name not among the sources is a failure, so extra entries are caught as well as
        // missing ones.
        auto it = f.files.find(name);
        ASSERT_NE(it, f.files.end()) << name;
        EXPECT_EQ(ReadEntry(zip, i), it->second) << name;
        // fullPath defaults to true, so "sub/dir/data.xml" is extracted into out/sub/dir, where
        // ReadFile looks for it.
        ASSERT_TRUE(zip.ExtractEntry(i, U(out.Path())));
        EXPECT_EQ(ReadFile(out / name), it->second) << name;
    }
    // Together with the lookup above, equal sizes mean every source file appeared exactly once.
    EXPECT_EQ(seen.size(), f.files.size());
    zip.Close();
}

} // namespace

TEST(ZipArchive, ReadsInfoZipArchives)
{
    if (!ToolAvailable("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    const Fixture f = MakeSources(dir);
    struct Case {
        std::string archive;
        std::vector<std::string> options;
        std::string password;
    };
    // A name beyond ASCII, as Info-ZIP stores it on this system.
    Fixture withUnicode = f;
    withUnicode.files["Straße-€.txt"] = "unicode";
    // The file is written to disk after `withUnicode` was copied from `f`, so only the expected
    // set lists it; zip -r picks it up from the folder anyway.
    WriteFile(f.src / "Straße-€.txt", "unicode");
    const std::vector<Case> cases = {
        {"stored.zip", {"-0"}, ""},
        {"deflated.zip", {"-9"}, ""},
        {"fast.zip", {"-1"}, ""},
        {"encrypted.zip", {"-P", "Geheim!"}, "Geheim!"},
        {"encrypted-stored.zip", {"-0", "-P", "pw"}, "pw"},
    };
    for (const Case& c : cases) {
        // "-r" recurses and "." with the source folder as working directory keeps the stored names
        // relative to it.
        std::vector<std::string> args = {"zip", "-q", "-r"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir / c.archive).string());
        args.push_back(".");
        // The second argument of RunTool is the folder zip runs in.
        const ToolResult made = RunTool(args, f.src);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        ExpectArchiveMatches(dir / c.archive, withUnicode, c.password);
    }
}

TEST(ZipArchive, ReadsInfoZipSplitArchive)
{
    if (!ToolAvailable("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    Fixture f = MakeSources(dir);
    // 200000 random bytes do not compress, so the archive spans several 64k volumes, which the
    // checks for split.z01 and split.z03 confirm.
    f.files["big.bin"] = RandomData(200000, 21);
    WriteFile(f.src / "big.bin", f.files["big.bin"]);
    // "-s 64k" makes zip split the archive into volumes of at most 64 KiB, the last one named
    // split.zip.
    std::vector<std::string> args = {"zip", "-q", "-r", "-s", "64k", (dir / "split.zip").string()};
    for (const std::string& name : FileNames(f))
        args.push_back(name);
    const ToolResult made = RunTool(args, f.src);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_TRUE(fs::exists(dir / "split.z01"));
    ASSERT_TRUE(fs::exists(dir / "split.z03"));
    ExpectArchiveMatches(dir / "split.zip", f);

    // An existing split archive is read only.
    CZipArchive zip;
    // Opened with kOpen, not read-only, so that IsReadOnly must come from the archive being an
    // existing segmented one.
    ASSERT_TRUE(zip.Open(U(dir / "split.zip"), CZipArchive::kOpen, 1));
    EXPECT_TRUE(zip.IsReadOnly());
    // Update calls on such an archive return false instead of throwing.
    EXPECT_FALSE(zip.RemoveEntryAt(0));
    CZipMemFile more;
    more.Write("x", 1);
    EXPECT_FALSE(zip.AddEntryFromMemory(more, u"more.txt"));
    zip.Close();
}

TEST(ZipArchive, ReadsInfoZipSplitArchiveWithDirectoryOverVolumes)
{
    if (!ToolAvailable("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    std::vector<std::string> args = {"zip", "-q", "-s", "64k", (dir / "many.zip").string()};
    // 1200 long names make the central directory itself larger than one 64k volume, so it is
    // spread over volumes; many.z02 must exist.
    for (int i = 0; i < 1200; ++i) {
        const std::string name = "a-rather-long-entry-name-so-that-the-directory-grows-" + std::to_string(i) + ".txt";
        WriteFile(dir / "src" / name, "entry " + std::to_string(i));
        args.push_back(name);
    }
    const ToolResult made = RunTool(args, dir / "src");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_TRUE(fs::exists(dir / "many.z02"));
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(dir / "many.zip"), CZipArchive::kOpenReadOnly));
    // GetCount is 16-bit; 1200 fits and every record across the volumes must be found.
    ASSERT_EQ(zip.GetCount(), 1200);
    for (ZipIndex i = 0; i < zip.GetCount(); ++i) {
        const std::string name = Name(zip, i);
        // The number sits between the last '-' and ".txt": for "x-17.txt" (size 8, '-' at 1) the
        // substring starts at 2 and has length 8 - 1 - 5 = 2, giving "17".
        const std::string number = name.substr(name.rfind('-') + 1, name.size() - name.rfind('-') - 5);
        EXPECT_EQ(ReadEntry(zip, i), "entry " + number) << name;
    }
    zip.Close();
}

TEST(ZipArchive, ReadsPythonArchives)
{
    TempDir dir;
    const Fixture f = MakeSources(dir);
    // The script makes a stored and a deflated archive, each with an explicit folder entry "sub/",
    // the source files under relative names, one name beyond ASCII and an archive comment.
    const ToolResult made = RunPython(R"(
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
for name, method in (("py-stored.zip", zipfile.ZIP_STORED), ("py-deflated.zip", zipfile.ZIP_DEFLATED)):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
        z.writestr(zipfile.ZipInfo("sub/"), b"")
        for root, dirs, files in os.walk(src):
            for n in sorted(files):
                p = os.path.join(root, n)
                z.write(p, os.path.relpath(p, src))
        z.writestr("Grüße €.txt", "unicode name".encode())
        z.comment = b"archive comment"
)",
        {f.src.string(), dir.Path().string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    Fixture withUnicode = f;
    withUnicode.files["Grüße €.txt"] = "unicode name";
    // The folder entry is skipped by ExpectArchiveMatches; the archive comment must not disturb
    // finding the central directory.
    ExpectArchiveMatches(dir / "py-stored.zip", withUnicode);
    ExpectArchiveMatches(dir / "py-deflated.zip", withUnicode);
}

// A library record may name any code page for an entry's name; the name is
// read in that page (made here by Python with the raw name bytes its codecs
// give and the record 0x5A4C: version 1, flags, code page).
TEST(ZipArchive, NamesInTheCodePageTheirRecordNames)
{
    TempDir dir;
    // RawName writes `raw` as the stored name bytes in place of the encoded file name; record()
    // builds the extra field from its header id, length, version byte 1, a flags byte, a 32-bit
    // code page and optionally name bytes.
    const ToolResult made = RunPython(R"(
import struct, sys, zipfile

class RawName(zipfile.ZipInfo):
    raw = b""
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits

def record(flags, page, name=b""):
    data = struct.pack("<BBI", 1, flags, page) + name
    return struct.pack("<HH", 0x5A4C, len(data)) + data

with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i, (text, codec, page) in enumerate((("Łódź.txt", "cp1250", 1250), ("Żółw.txt", "cp852", 852),
                                             ("Привет.txt", "cp1251", 1251), ("日本.txt", "cp932", 932),
                                             ("café.txt", "cp1252", 4711))):
        info = RawName(str(i))
        info.raw = text.encode(codec)
        info.extra = record(0x01, page)
        z.writestr(info, text)
    # The name in the record itself, in code page 1250.
    info = RawName("x")
    info.raw = b"placeholder"
    info.extra = record(0x03, 1250, "Łódź/Ćma.txt".encode("cp1250"))
    z.writestr(info, "in the record")
)",
        {(dir / "pages.zip").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(dir / "pages.zip"), CZipArchive::kOpenReadOnly));
    // Five entries with names in their own code pages plus one whose name comes from the record.
    ASSERT_EQ(zip.GetCount(), 6);
    // A page this system does not know (4711) is read as 1252.
    const char* names[] = {"Łódź.txt", "Żółw.txt", "Привет.txt", "日本.txt", "café.txt"};
    for (ZipIndex i = 0; i < 5; ++i) {
        EXPECT_EQ(Name(zip, i), names[i]);
        // Each entry's content is its own name text, so the same string checks both the decoded
        // name and the data.
        EXPECT_EQ(ReadEntry(zip, i), names[i]);
    }
    // The sixth entry's stored name bytes say "placeholder"; the name read comes from the record,
    // with its folder part.
    EXPECT_EQ(Name(zip, 5), "Łódź/Ćma.txt");
    // Extraction uses the decoded name, so the file on disk is named in UTF-8 "Łódź.txt".
    ASSERT_TRUE(zip.ExtractEntry(0, U(dir / "out")));
    EXPECT_EQ(ReadFile(dir / "out" / "Łódź.txt"), "Łódź.txt");
    zip.Close();
}

// Names written in a code page the archive is set to: the bytes are that
// page's (as Python's codec reads them), and names the page cannot hold go
// as flagged UTF-8.
TEST(ZipArchive, WritesNamesInTheChosenCodePage)
{
    TempDir dir;
    const fs::path path = dir / "cp1250.zip";
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
    // The code page is set after opening and before the first addition, so both names below are
    // written under it.
    zip.GetStringSettings().m_nameCodePage = 1250;
    AddMemory(zip, "Łódź.txt", "a");
    AddMemory(zip, "España.txt", "b"); // ñ is not in 1250
    zip.Close();
    // Bit 0x800 of the general purpose flags marks a UTF-8 name in the zip standard; without it
    // zipfile decodes the name as cp437, so encoding back to cp437 recovers the raw bytes, which
    // are then read as cp1250.
    const ToolResult listed = RunPython(R"(
import sys, zipfile
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    utf8 = bool(info.flag_bits & 0x800)
    print(info.filename if utf8 else info.filename.encode("cp437").decode("cp1250"), utf8)
)",
        {path.string()});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    // The first name fits code page 1250 and goes unflagged; the second cannot and is flagged
    // UTF-8.
    EXPECT_EQ(listed.output, "Łódź.txt False\nEspaña.txt True\n");
    // Reading back decodes both kinds of names to the same text.
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
    EXPECT_EQ(Name(zip, 0), "Łódź.txt");
    EXPECT_EQ(Name(zip, 1), "España.txt");
    zip.Close();
}

// ---------------------------------------------------------------------------
// Encryption

TEST(ZipArchive, EncryptedArchiveOpensWithItsPasswordOnly)
{
    TempDir dir;
    const fs::path path = dir / "secret.zip";
    const std::string text = TextData(10000, 31);
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
        // The password is set before any entry is added; WillEncrypt is true because it is
        // non-empty and the method is still the standard one.
        ASSERT_TRUE(zip.SetEntryPassword(u"Passwört"));
        EXPECT_TRUE(zip.WillEncrypt());
        AddMemory(zip, "a.txt", text);
        AddMemory(zip, "b.bin", RandomData(3000));
        AddMemory(zip, "empty.txt", ""); // smart level 7 leaves empty files plain
        zip.Close();
    }
    // Info-ZIP and Python take the password as bytes of the same code page.
    ExpectValidArchive(path, "Passw\xf6rt");

    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
    // Entry 0 is encrypted while the empty entry at index 2 was left plain by the smart level.
    EXPECT_TRUE(zip.GetEntryHeader(0)->IsEncrypted());
    EXPECT_FALSE(zip.GetEntryHeader(2)->IsEncrypted());
    CZipMemFile target;
    // No password, then a wrong one. The format checks a password by one
    // byte of its encryption header, which is random per archive: a wrong
    // password passes that check one time in 256, and the entry's data then
    // fail to inflate or to match their CRC. Either way nothing is delivered.
    for (const char16_t* password : {u"", u"wrong password"}) {
        // SetEntryPassword succeeds here because no entry is open; an empty password means reading
        // without one.
        ASSERT_TRUE(zip.SetEntryPassword(password));
        // ZipErrorOf gives the code of the CZipException the call throws.
        const int error = ZipErrorOf([&] { zip.ExtractEntryToMemory(0, target); });
        EXPECT_TRUE(error == CZipException::kBadPassword || error == CZipException::kZlibData
            || error == CZipException::kCrcMismatch || error == CZipException::kDamaged)
            << error;
        // The failed extraction wrote nothing into the target.
        EXPECT_EQ(target.GetLength(), 0u);
    }
    // The archive stays usable: the right password reads the entry.
    ASSERT_TRUE(zip.SetEntryPassword(u"Passwört"));
    // The empty entry at index 2 reads with the password set because it is not encrypted.
    EXPECT_EQ(ReadEntry(zip, 0), text);
    EXPECT_EQ(ReadEntry(zip, 2), "");
    zip.Close();
}

TEST(ZipArchive, InfoZipReadsOurEncryptionAndWeReadTheirs)
{
    if (!ToolAvailable("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    const std::string data = TextData(50000, 41);
    WriteFile(dir / "in" / "doc.txt", data);
    // zip's "-P" encrypts with the traditional zip encryption, the method this library writes too.
    ASSERT_EQ(RunTool({"zip", "-q", "-P", "pw", (dir / "theirs.zip").string(), "doc.txt"}, dir / "in").exitCode, 0);
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(dir / "theirs.zip"), CZipArchive::kOpenReadOnly));
    ASSERT_TRUE(zip.SetEntryPassword(u"pw"));
    EXPECT_EQ(ReadEntry(zip, 0), data);
    zip.Close();
    // A wrong password fails the check byte in all but 1 of 256 cases; with
    // these three, none passes.
    ASSERT_TRUE(zip.Open(U(dir / "theirs.zip"), CZipArchive::kOpenReadOnly));
    int refused = 0;
    for (const char16_t* password : {u"a", u"b", u"c"}) {
        // The result is ignored: setting a password does not check it, only reading does.
        zip.SetEntryPassword(password);
        try {
            CZipMemFile m;
            zip.ExtractEntryToMemory(0, m);
        } catch (const CZipException& e) {
            // Each bool adds 0 or 1, so `refused` counts the failures with one of the expected
            // codes.
            refused += e.GetCode() == CZipException::kBadPassword || e.GetCode() == CZipException::kCrcMismatch
                || e.GetCode() == CZipException::kZlibData;
        }
    }
    EXPECT_EQ(refused, 3);
    zip.Close();
}

// ---------------------------------------------------------------------------
// Updating

TEST(ZipArchive, AddingRemovingAndReplacingKeepTheOthers)
{
    TempDir dir;
    const fs::path path = dir / "update.zip";
    std::vector<Entry> entries;
    // Five entries of 4000 to 8000 bytes with distinct seeds, so a mix-up between entries would
    // show in the data.
    for (int i = 0; i < 5; ++i)
        entries.push_back({"entry" + std::to_string(i) + ".txt", TextData(4000 + 1000 * i, 50 + i)});
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
        for (const Entry& e : entries)
            AddMemory(zip, e.name, e.data);
        zip.Close();
    }
    // Remove entries 1 and 3: the others follow each other without gaps.
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.Open(U(path)));
        // The indexes come out of order; each refers to the count before removal, since entries 1
        // and 3 go and 0, 2, 4 stay.
        ASSERT_TRUE(zip.RemoveEntries({3, 1}));
        ASSERT_EQ(zip.GetCount(), 3);
        // Entries after a removal are moved down: the first starts at 0 and each following one
        // right after the previous local header, data and data descriptor, e.g. 0, then 0 + header
        // + compressed + descriptor.
        std::uint32_t expectedOffset = 0;
        for (ZipIndex i = 0; i < 3; ++i) {
            CZipFileHeader* h = zip.GetEntryHeader(i);
            EXPECT_EQ(h->m_localHeaderOffset, expectedOffset);
            expectedOffset += h->GetLocalHeaderSize(false) + h->GetCompressedSize() + h->GetDescriptorSize(false);
        }
        zip.Close();
    }
    ExpectValidArchive(path);
    // Add to the existing archive, and replace one entry (remove, add).
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.Open(U(path)));
        // Adding to an existing archive writes the new entry where the central directory was and
        // writes the directory anew on Close.
        AddMemory(zip, "added.txt", "added later");
        // FindEntry gives -1 for a name that is missing, hence the int and the check before
        // casting to ZipIndex.
        const int index = zip.FindEntry(u"entry2.txt");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(zip.RemoveEntryAt(static_cast<ZipIndex>(index)));
        // Replacement is a removal followed by an addition under the same name; the new entry
        // comes last.
        AddMemory(zip, "entry2.txt", "replaced content");
        zip.Close();
    }
    ExpectValidArchive(path);
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
    std::map<std::string, std::string> found;
    for (ZipIndex i = 0; i < zip.GetCount(); ++i)
        found[Name(zip, i)] = ReadEntry(zip, i);
    // The map compares by name, so the order the entries ended in does not matter.
    const std::map<std::string, std::string> expected = {{"entry0.txt", entries[0].data},
        {"entry4.txt", entries[4].data}, {"added.txt", "added later"}, {"entry2.txt", "replaced content"}};
    EXPECT_EQ(found, expected);
    zip.Close();

    // Removing every entry leaves an empty archive cut back to its start.
    ASSERT_TRUE(zip.Open(U(path)));
    // At this point there are four entries (entry0, entry4, added.txt, entry2.txt), indexes 0 to
    // 3.
    ASSERT_TRUE(zip.RemoveEntries({0, 1, 2, 3}));
    zip.Close();
    // 22 bytes is the end of central directory record alone, without a comment, as the zip
    // standard defines it.
    EXPECT_EQ(fs::file_size(path), 22u);
    // The third argument marks the archive as empty, so unzip's exit code 1 is expected.
    ExpectValidArchive(path, {}, true);
}

TEST(ZipArchive, MemoryArchiveCanBeUpdatedInPlace)
{
    CZipMemFile memory;
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    AddMemory(zip, "one.txt", TextData(1000, 1));
    AddMemory(zip, "two.txt", TextData(2000, 2));
    zip.Close();
    // The same memory file is opened again for update.
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpen));
    // Removing one.txt moves two.txt to index 0, checked below.
    ASSERT_TRUE(zip.RemoveEntryAt(0));
    AddMemory(zip, "three.txt", "3");
    zip.Close();
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 2);
    EXPECT_EQ(Name(zip, 0), "two.txt");
    EXPECT_EQ(ReadEntry(zip, 0), TextData(2000, 2));
    EXPECT_EQ(ReadEntry(zip, 1), "3");
    zip.Close();
}

TEST(ZipArchive, SmartLevelsAndEntryNames)
{
    CZipMemFile memory;
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    AddMemory(zip, "", "unnamed"); // "file%u" with the entry count
    AddMemory(zip, "three.txt", "abc");
    AddMemory(zip, "five.txt", "abcde");
    // With the efficiency check, incompressible data end up stored, once.
    AddMemory(zip, "noise.bin", RandomData(5000), -1, CZipArchive::kSmartDefault | CZipArchive::kSmartCheckEfficiency);
    ASSERT_EQ(zip.GetCount(), 4);
    EXPECT_EQ(Name(zip, 0), "file0");
    // The three-byte entry is stored while the five-byte one is deflated, so under the default
    // smart level the small-file cut-off lies between these sizes.
    EXPECT_EQ(zip.GetEntryHeader(1)->GetMethod(), 0);
    EXPECT_EQ(zip.GetEntryHeader(2)->GetMethod(), 8);
    // The random data did not shrink when deflated, so the efficiency check left the entry stored.
    EXPECT_EQ(zip.GetEntryHeader(3)->GetMethod(), 0);
    // RandomData without a seed gives the same bytes each call, so it can be compared with itself.
    EXPECT_EQ(ReadEntry(zip, 3), RandomData(5000));
    zip.Close();
}

// ---------------------------------------------------------------------------
// Faults and unsafe input

namespace {

// A memory archive of the given entries; `level` 0 stores them.
CZipMemFile* BuildMemoryArchive(CZipMemFile& memory, const std::vector<Entry>& entries, int level = -1)
{
    // Smart level 0 in AddMemory turns off the smart bits, so `level` alone decides: 0 stores, -1
    // compresses, including tiny and empty data.
    CZipArchive zip;
    EXPECT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    for (const Entry& e : entries)
        AddMemory(zip, e.name, e.data, level, 0);
    zip.Close();
    return &memory;
}

std::string Bytes(const CZipMemFile& file)
{
    // The whole content is copied, whatever the file's position.
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

void LoadBytes(CZipMemFile& file, const std::string& bytes)
{
    // Truncating first keeps old bytes from remaining behind shorter new content; the write leaves
    // the position at the end.
    file.SetLength(0);
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

int OpenFileDescriptors()
{
    // Each call counts the descriptors listed under /proc/self/fd; whatever the listing itself
    // holds open is counted the same way every time, so only differences matter.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

TEST(ZipArchive, CrcMismatchLeavesTheTargetEmpty)
{
    CZipMemFile memory;
    const std::string data = TextData(3000, 61);
    // Level 0 stores the data as written, so a flipped byte leaves the data readable and only the
    // CRC check can catch it.
    BuildMemoryArchive(memory, {{"good.txt", "good"}, {"bad.txt", data}}, 0);
    std::string bytes = Bytes(memory);
    // Flip one stored data byte of the second entry.
    const size_t at = bytes.find("bad.txt") + 7 + 100;
    // XOR with 0x55 always changes the byte.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    LoadBytes(memory, bytes);

    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    // Into a fresh memory file, and behind content that must survive.
    for (const std::string& before : {std::string(), std::string("kept")}) {
        CZipMemFile target;
        LoadBytes(target, before);
        EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntryToMemory(1, target); }), CZipException::kCrcMismatch);
        // The CRC fails only after data were read, yet the target keeps exactly its old content
        // and position.
        EXPECT_EQ(Bytes(target), before);
        EXPECT_EQ(target.GetPosition(), before.size());
    }
    // Over existing content: nothing of it is overwritten.
    CZipMemFile target;
    // After the seek to the beginning, extracted bytes would overwrite "existing content" from
    // offset 0.
    LoadBytes(target, "existing content");
    target.SeekToBegin();
    EXPECT_THROW(zip.ExtractEntryToMemory(1, target), CZipException);
    EXPECT_EQ(Bytes(target), "existing content");
    EXPECT_EQ(target.GetPosition(), 0u);
    // ... while a good entry does overwrite it.
    ASSERT_TRUE(zip.ExtractEntryToMemory(0, target, true));
    // Four bytes overwrite the start and the rest stays: "good" + "ing content" gives "gooding
    // content".
    EXPECT_EQ(Bytes(target), "good" + std::string("existing content").substr(4));
    EXPECT_EQ(target.GetPosition(), 0u);
    // The archive stays usable after the error.
    EXPECT_EQ(ReadEntry(zip, 0), "good");

    // On disk, a failed extraction leaves no file and an existing one whole.
    TempDir dir;
    // A file of the same name the extraction would replace.
    WriteFile(dir / "bad.txt", "the file that was there");
    EXPECT_THROW(zip.ExtractEntry(1, U(dir.Path())), CZipException);
    EXPECT_EQ(ReadFile(dir / "bad.txt"), "the file that was there");
    // Only the old file is in the folder: no temporary or partial file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    zip.Close();
}

// A disk that fills during an extraction: the error names the target, the
// file that was there stays whole and no new file is left beside it.
TEST(ZipArchive, ExtractionOnAFullDiskLeavesTheOldFile)
{
    CZipMemFile memory;
    // 200000 random bytes stored, far beyond the 4096-byte limit below.
    BuildMemoryArchive(memory, {{"big.bin", RandomData(200000)}}, 0);
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    TempDir dir;
    WriteFile(dir / "big.bin", "the file that was there");
    {
        // While this object is in scope, the test relies on writes past 4096 bytes failing with
        // EFBIG.
        tesstest::ScopedFileSizeLimit limit(4096);
        try {
            zip.ExtractEntry(0, U(dir.Path()));
            ADD_FAILURE() << "no exception";
        } catch (const CZipException& e) {
            // The exception carries the system error code EFBIG and the target's path.
            EXPECT_EQ(e.GetCode(), EFBIG);
            EXPECT_EQ(e.GetFileName(), U(dir / "big.bin"));
        }
    }
    EXPECT_EQ(ReadFile(dir / "big.bin"), "the file that was there");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // The archive stays usable.
    EXPECT_TRUE(zip.ExtractEntry(0, U(dir.Path())));
    EXPECT_EQ(ReadFile(dir / "big.bin"), RandomData(200000));
    zip.Close();
}

TEST(ZipArchive, UnsafeNamesAreRefused)
{
    CZipArchive zip;
    // The names cover ".." components with both separators, absolute paths, network prefixes,
    // drive letters with and without a separator, a bare "..", a trailing "..", and a NUL inside a
    // name, which needs the explicit length 7 to survive construction.
    const std::vector<std::u16string> unsafe = {u"../x", u"a/../../x", u"..\\x", u"a\\..\\..\\x", u"/etc/passwd",
        u"\\abs", u"\\\\srv\\x", u"//srv/x", u"C:\\x", u"c:x", u"..", u"a/..", std::u16string(u"a\0/../b", 7)};
    for (const std::u16string& name : unsafe) {
        // Both extraction modes refuse, so dropping the folder part does not let an unsafe name
        // through.
        for (bool fullPath : {true, false}) {
            try {
                zip.MakeExtractPath(name, u"/out", fullPath);
                ADD_FAILURE() << zippath::ToNative(name);
            } catch (const CZipException& e) {
                EXPECT_EQ(e.GetCode(), CZipException::kUnsafeName);
            }
        }
    }
    struct Safe {
        std::u16string name;
        std::u16string full, flat;
    };
    // Trailing separators of the folder collapse, "\" counts as a separator, "a..b" and "..." are
    // not ".." components, and a folder entry loses its trailing slash.
    const std::vector<Safe> safe
        = {{u"a/b.txt", u"/out/a/b.txt", u"/out/b.txt"}, {u"a\\b.txt", u"/out/a/b.txt", u"/out/b.txt"},
            {u"a..b/...", u"/out/a..b/...", u"/out/..."}, {u"dir/", u"/out/dir", u"/out/dir"}};
    for (const Safe& s : safe) {
        EXPECT_EQ(zip.MakeExtractPath(s.name, u"/out//", true), s.full);
        EXPECT_EQ(zip.MakeExtractPath(s.name, u"/out\\", false), s.flat);
    }

    // An archive with such names writes nothing outside its target folder.
    TempDir dir;
    // Python writes one ordinary entry, one reaching above the target and one absolute name.
    const ToolResult made = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("ok.txt", "fine")
    z.writestr("../evil.txt", "outside")
    z.writestr("/tmp/abs-evil.txt", "absolute")
)",
        {(dir / "slip.zip").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    fs::create_directories(dir / "target");
    ASSERT_TRUE(zip.Open(U(dir / "slip.zip"), CZipArchive::kOpenReadOnly));
    EXPECT_TRUE(zip.ExtractEntry(0, U(dir / "target")));
    // Entries 1 and 2 throw kUnsafeName instead of returning false.
    for (ZipIndex i = 1; i < zip.GetCount(); ++i) {
        try {
            zip.ExtractEntry(i, U(dir / "target"));
            ADD_FAILURE() << Name(zip, i);
        } catch (const CZipException& e) {
            EXPECT_EQ(e.GetCode(), CZipException::kUnsafeName);
        }
    }
    zip.Close();
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    // The temporary folder holds only slip.zip and target: nothing landed beside or above the
    // target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

    // A link in the target folder where an entry goes is replaced by the
    // entry, and the file it points at outside stays as it was.
    WriteFile(dir / "outside.txt", "not to be touched");
    fs::remove(dir / "target" / "ok.txt");
    // ok.txt in the target is now a link to a file outside the target folder.
    fs::create_symlink(dir / "outside.txt", dir / "target" / "ok.txt");
    ASSERT_TRUE(zip.Open(U(dir / "slip.zip"), CZipArchive::kOpenReadOnly));
    EXPECT_TRUE(zip.ExtractEntry(0, U(dir / "target")));
    zip.Close();
    // The link itself was replaced by a regular file rather than written through.
    EXPECT_FALSE(fs::is_symlink(dir / "target" / "ok.txt"));
    EXPECT_EQ(ReadFile(dir / "target" / "ok.txt"), "fine");
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "not to be touched");
}

// A colon is an ordinary character of a name in zip and on Linux; only a
// drive letter at the start is refused.
TEST(ZipArchive, NamesWithColonsAreListedReadAndExtracted)
{
    TempDir dir;
    const ToolResult made = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Besprechung 10:30.txt", "Protokoll")
    z.writestr("Termine/09:15 Abstimmung.txt", "Agenda")
    z.writestr("1:2.txt", "eins zu zwei")
    z.writestr(":anfang.txt", "Doppelpunkt vorn")
    z.writestr("C:laufwerk.txt", "drive letter")
)",
        {(dir / "colons.zip").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    struct Entry {
        const char* name;
        const char* flat;
        const char* bytes;
    };
    // The flat name is the last component only, so "Termine/09:15 Abstimmung.txt" is extracted as
    // "09:15 Abstimmung.txt".
    const Entry entries[] = {
        {"Besprechung 10:30.txt", "Besprechung 10:30.txt", "Protokoll"},
        {"Termine/09:15 Abstimmung.txt", "09:15 Abstimmung.txt", "Agenda"},
        {"1:2.txt", "1:2.txt", "eins zu zwei"},
        {":anfang.txt", ":anfang.txt", "Doppelpunkt vorn"},
    };
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(dir / "colons.zip"), CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 5);
    for (ZipIndex i = 0; i < 4; ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Name(zip, i), e.name);
        // FindEntry finds a name containing a colon by exact comparison.
        EXPECT_EQ(zip.FindEntry(U(std::string(e.name))), i);
        EXPECT_EQ(ReadEntry(zip, i), e.bytes);
        ASSERT_TRUE(zip.ExtractEntry(i, U(dir / "full")));
        EXPECT_EQ(ReadFile(dir / "full" / e.name), e.bytes);
        // fullPath=false puts each file directly into `flat`, named by its last component.
        ASSERT_TRUE(zip.ExtractEntry(i, U(dir / "flat"), false));
        EXPECT_EQ(ReadFile(dir / "flat" / e.flat), e.bytes);
    }
    // "C:" at the start names a drive: listed and read, never extracted.
    EXPECT_EQ(Name(zip, 4), "C:laufwerk.txt");
    EXPECT_EQ(ReadEntry(zip, 4), "drive letter");
    EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntry(4, U(dir / "full")); }), CZipException::kUnsafeName);
    zip.Close();
    // "full" holds the three plain files and the "Termine" folder; the drive-letter entry added
    // nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "full"), fs::directory_iterator()), 4);
}

TEST(ZipArchive, DeclaredSizesAreNotTrusted)
{
    const std::string data = TextData(10000, 71);
    CZipMemFile memory;
    // The default level deflates the 10000 bytes of text, so the compressed size is smaller than
    // the declared one.
    BuildMemoryArchive(memory, {{"a.txt", data}});

    // An entry above the entry limit is not read.
    {
        CZipArchive zip;
        // The limit is set before opening; 5000 is below the declared 10000 bytes.
        zip.SetEntrySizeLimit(5000);
        ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
        CZipMemFile target;
        // The limit stops the read before any byte reaches the target.
        EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntryToMemory(0, target); }), CZipException::kLimitExceeded);
        EXPECT_EQ(target.GetLength(), 0u);
        zip.Close();
    }
    // Entries declaring more than the archive limit together: refused at open.
    {
        CZipArchive zip;
        // 9999 is one byte below the declared 10000, so the sum check fails at open and the open
        // throws.
        zip.SetArchiveSizeLimit(9999);
        EXPECT_EQ(
            ZipErrorOf([&] { zip.OpenMemory(memory, CZipArchive::kOpenReadOnly); }), CZipException::kLimitExceeded);
        // A failed open still needs the close after an exception before the object counts as
        // closed.
        zip.Close(CZipArchive::kCloseAfterException);
        EXPECT_TRUE(zip.IsClosed());
    }
    // A stream that ends before its declared size is damaged: declare more.
    {
        std::string bytes = Bytes(memory);
        // Writes 20000 as a little-endian 32-bit value, lowest byte first, starting at `at`.
        auto grow = [&](size_t at) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<char>(20000u >> (8 * i));
        };
        // In the zip standard the uncompressed size lies 22 bytes into the local header and 24
        // into the central directory header; both are patched so the two records agree.
        grow(bytes.find("PK\x03\x04") + 22);
        grow(bytes.find("PK\x01\x02") + 24);
        CZipMemFile bad;
        LoadBytes(bad, bytes);
        CZipArchive zip;
        ASSERT_TRUE(zip.OpenMemory(bad, CZipArchive::kOpenReadOnly));
        CZipMemFile target;
        EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntryToMemory(0, target); }), CZipException::kDamaged);
        EXPECT_EQ(target.GetLength(), 0u);
        zip.Close();
    }
    // An entry that inflates past its declared size is refused: declare 4000
    // bytes (and their CRC) in both headers.
    {
        std::string bytes = Bytes(memory);
        // zlib's crc32 over the first 4000 bytes, so the declared CRC and size both describe a
        // 4000-byte entry and only the length of the inflated data gives it away.
        const std::uint32_t crc
            = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), 4000));
        // The CRC lies 14 bytes into the local header and 16 into the central header, the size at
        // 22 and 24.
        auto patch = [&](size_t headerAt, size_t crcAt, size_t sizeAt) {
            for (int i = 0; i < 4; ++i) {
                bytes[headerAt + crcAt + i] = static_cast<char>(crc >> (8 * i));
                bytes[headerAt + sizeAt + i] = static_cast<char>(4000u >> (8 * i));
            }
        };
        patch(bytes.find("PK\x03\x04"), 14, 22);
        patch(bytes.find("PK\x01\x02"), 16, 24);
        CZipMemFile bad;
        LoadBytes(bad, bytes);
        CZipArchive zip;
        ASSERT_TRUE(zip.OpenMemory(bad, CZipArchive::kOpenReadOnly));
        CZipMemFile target;
        // The deflate stream yields 10000 bytes, more than the 4000 declared, and is refused with
        // no byte kept.
        EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntryToMemory(0, target); }), CZipException::kLimitExceeded);
        EXPECT_EQ(target.GetLength(), 0u);
        zip.Close();
    }
}

// An entry read whole in one call gives what reading it piece by piece
// gives: in memory straight from where its data lie, on disk through the
// compressor; damage raises the same errors either way, and the archive
// stays usable.
TEST(ZipArchive, WholeEntryReadsMatchPieceByPiece)
{
    const std::string text = TextData(70000, 13);
    TempDir dir;
    // Level 0 stores the entries and -1 deflates them, so both ReadEntryWhole paths are covered.
    for (const int level : {0, -1}) {
        SCOPED_TRACE(level);
        CZipMemFile memory;
        BuildMemoryArchive(memory, {{"empty.txt", ""}, {"text.txt", text}, {"after.txt", "after"}}, level);
        const std::string good = Bytes(memory);
        // The same bytes on disk serve the disk case, where ReadEntryWhole goes through ReadEntry.
        WriteFile(dir / "a.zip", good);
        const auto readWhole = [](CZipArchive& zip, ZipIndex index) {
            // The buffer is sized from the header and filled with '?' so that any byte left
            // unwritten would show in the comparison.
            std::string out(zip.GetEntryHeader(index)->GetUncompressedSize(), '?');
            std::uint32_t got = 0;
            // 1 means every byte arrived and the CRC matched.
            EXPECT_EQ(zip.ReadEntryWhole(index, out.data(), std::uint32_t(out.size()), got), 1);
            EXPECT_EQ(got, out.size());
            return out;
        };
        for (const bool onDisk : {false, true}) {
            SCOPED_TRACE(onDisk ? "disk" : "memory");
            CZipArchive zip;
            ASSERT_TRUE(onDisk ? zip.Open(U(dir / "a.zip"), CZipArchive::kOpenReadOnly)
                               : zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
            EXPECT_EQ(readWhole(zip, 1), text);
            // The empty entry passes a zero size; out.data() of an empty string is still a valid
            // pointer.
            EXPECT_EQ(readWhole(zip, 0), "");
            EXPECT_EQ(readWhole(zip, 2), "after");
            // Piece-by-piece reading after whole reads gives the same bytes.
            EXPECT_EQ(ReadEntry(zip, 1), text);
            zip.Close();
        }

        // Damage: a flipped data byte, and a size stated larger than the
        // data give, in both headers.
        const struct {
            const char* what;
            std::function<void(std::string&)> damage;
            // -1 marks the flipped-byte case, whose error code depends on the method and is
            // checked separately.
            int error;
        } cases[] = {
            {"flipped byte",
                [](std::string& bytes) {
                    // 8 skips the name "text.txt" in its local header and 200 more reach into its
                    // 70000 bytes of data.
                    const size_t at = bytes.find("text.txt") + 8 + 200;
                    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
                },
                -1},
            {"larger size",
                [](std::string& bytes) {
                    for (const auto& [signature, offset] :
                        {std::pair {std::string("PK\x03\x04"), 22}, std::pair {std::string("PK\x01\x02"), 24}}) {
                        size_t at = bytes.find(signature);
                        // Entry order is empty.txt, text.txt, after.txt, so the second match of
                        // each signature is text.txt's header.
                        at = bytes.find(signature, at + 1); // the second entry's header
                        for (int i = 0; i < 4; ++i)
                            bytes[at + size_t(offset) + size_t(i)] = static_cast<char>(90000u >> (8 * i));
                    }
                },
                CZipException::kDamaged},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::string bytes = good;
            c.damage(bytes);
            CZipMemFile bad;
            LoadBytes(bad, bytes);
            WriteFile(dir / "bad.zip", bytes);
            for (const bool onDisk : {false, true}) {
                SCOPED_TRACE(onDisk ? "disk" : "memory");
                CZipArchive zip;
                ASSERT_TRUE(onDisk ? zip.Open(U(dir / "bad.zip"), CZipArchive::kOpenReadOnly)
                                   : zip.OpenMemory(bad, CZipArchive::kOpenReadOnly));
                // The buffer follows the patched header, 90000 bytes in the larger-size case,
                // while the data give 70000.
                std::string out(zip.GetEntryHeader(1)->GetUncompressedSize(), '\0');
                std::uint32_t got = 0;
                const int error
                    = ZipErrorOf([&] { zip.ReadEntryWhole(1, out.data(), std::uint32_t(out.size()), got); });
                if (c.error == -1) {
                    // Stored data fail their CRC; deflated ones may fail inflating.
                    EXPECT_TRUE(error == CZipException::kCrcMismatch || (level != 0 && error > 0)) << error;
                } else {
                    // The message adds how many bytes came and the compressed size, to tell a
                    // short read from a wrong code.
                    EXPECT_EQ(error, c.error) << "got " << got << " of " << out.size() << " stored "
                                              << zip.GetEntryHeader(1)->GetCompressedSize();
                }
                // After the error the archive still reads the next entry whole.
                EXPECT_EQ(readWhole(zip, 2), "after");
                zip.Close();
            }
        }
    }
}

TEST(ZipArchive, CloseAfterExceptionReleasesEverything)
{
    TempDir dir;
    // 5000 random bytes are no archive, so opening it throws.
    WriteFile(dir / "garbage.zip", RandomData(5000));
    // The baseline count, taken before any archive file is opened.
    const int descriptors = OpenFileDescriptors();
    CZipArchive zip;

    // A failed open leaves the file open until the close after the exception.
    EXPECT_THROW(zip.Open(U(dir / "garbage.zip"), CZipArchive::kOpenReadOnly), CZipException);
    // Only this close releases the file a failed open left open.
    zip.Close(CZipArchive::kCloseAfterException);
    EXPECT_EQ(OpenFileDescriptors(), descriptors);
    // Repeated closes, in either mode, do nothing on a closed archive.
    zip.Close(CZipArchive::kCloseAfterException); // twice is harmless
    zip.Close();

    // An exception while reading an entry (corrupt deflate data).
    CZipMemFile memory;
    BuildMemoryArchive(memory, {{"a.txt", TextData(50000, 81)}});
    std::string bytes = Bytes(memory);
    // Bytes 60 to 399 are overwritten with 0xFF; they fall inside the entry's compressed data,
    // which then fail to inflate.
    for (size_t i = 60; i < 400; ++i)
        bytes[i] = static_cast<char>(0xFF);
    LoadBytes(memory, bytes);
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    // Opening the entry succeeds; the damage shows only while reading.
    ASSERT_TRUE(zip.OpenEntry(0));
    char buffer[4096];
    // The loop reads until ReadEntry throws; a clean end of data would fail the expectation.
    EXPECT_THROW(while (zip.ReadEntry(buffer, sizeof buffer) > 0) {}, CZipException);
    zip.Close(CZipArchive::kCloseAfterException);
    EXPECT_TRUE(zip.IsClosed());

    // An exception while writing to disk: the device is full.
    if (fs::exists("/dev/full") && ::access("/dev/full", W_OK) == 0) {
        ASSERT_TRUE(zip.Open(u"/dev/full", CZipArchive::kCreate));
        try {
            // Close is inside the try as well, so a failure raised while writing out on close
            // counts too.
            AddMemory(zip, "big.bin", RandomData(300000));
            zip.Close();
            ADD_FAILURE() << "no exception";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.GetCode(), ENOSPC);
            zip.Close(CZipArchive::kCloseAfterException);
        }
        EXPECT_TRUE(zip.IsClosed());
        // The descriptors are back to the baseline after every failure above.
        EXPECT_EQ(OpenFileDescriptors(), descriptors);
    }

    // The archive object is as good as new.
    ASSERT_TRUE(zip.Open(U(dir / "new.zip"), CZipArchive::kCreate));
    AddMemory(zip, "x.txt", "x");
    zip.Close();
    ExpectValidArchive(dir / "new.zip");
}

TEST(ZipArchive, CloseAfterExceptionCanKeepTheWholeEntries)
{
    CZipMemFile memory;
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    AddMemory(zip, "one.txt", TextData(5000, 1));
    AddMemory(zip, "two.txt", TextData(5000, 2));
    // An entry started and fed 200000 bytes but never finished.
    CZipFileHeader templ;
    templ.SetName(u"three.txt");
    ASSERT_TRUE(zip.StartNewEntry(templ));
    const std::string part = TextData(200000, 3);
    ASSERT_TRUE(zip.WriteNewEntry(part.data(), static_cast<std::uint32_t>(part.size())));
    // ... an exception here; the client keeps what was complete.
    zip.Close(CZipArchive::kCloseAfterExceptionWrite);

    // kCloseAfterExceptionWrite kept the two finished entries and dropped the unfinished one.
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 2);
    EXPECT_EQ(ReadEntry(zip, 1), TextData(5000, 2));
    zip.Close();
    TempDir dir;
    // ExpectValidArchive needs a path, so the memory content is written to disk first.
    WriteFile(dir / "kept.zip", Bytes(memory));
    ExpectValidArchive(dir / "kept.zip");
}

TEST(ZipArchive, ProgressCallbacks)
{
    struct Counter : CZipProgressCallback {
        int calls = 0;
        int stopAt = -1;
        // Returning false on call number stopAt stops the operation; with stopAt -1 the counter,
        // counting from 1, never matches.
        bool Callback(std::uint64_t) override { return ++calls != stopAt; }
    };
    Counter a, b;
    CZipArchive zip;
    // Type 4096 is registered and found under its own number only.
    zip.SetProgressHandler(&a, 4096);
    EXPECT_EQ(zip.GetProgressHandler(4096), &a);
    EXPECT_EQ(zip.GetProgressHandler(1), nullptr);
    // The bits 1 and 8 register `b` under each number separately, as the lookups of 1 and 8 show.
    zip.SetProgressHandler(&b, 1 | 8);
    EXPECT_EQ(zip.GetProgressHandler(4096), &a);
    EXPECT_EQ(zip.GetProgressHandler(1), &b);
    // Registering nullptr removes the handler for that type only; `b` stays under 8.
    zip.SetProgressHandler(nullptr, 4096);
    EXPECT_EQ(zip.GetProgressHandler(4096), nullptr);
    EXPECT_EQ(zip.GetProgressHandler(8), &b);

    // Aborting an extraction that still had data: 105, and no bytes kept.
    CZipMemFile memory;
    BuildMemoryArchive(memory, {{"a.txt", TextData(100000, 91)}});
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    // `b` receives the extraction's calls; stopping at the first call with 1024-byte pieces leaves
    // most of the 100000 bytes unread.
    b.stopAt = 1;
    CZipMemFile target;
    EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntryToMemory(0, target, false, 1024); }), CZipException::kAborted);
    EXPECT_EQ(target.GetLength(), 0u);
    // Resetting lets the next read run through, and the counter shows `b` was called again.
    b.stopAt = -1;
    b.calls = 0;
    EXPECT_EQ(ReadEntry(zip, 0), TextData(100000, 91));
    EXPECT_GT(b.calls, 0);

    // To disk: an abort with data left keeps no file (105); an abort after
    // the last piece keeps the whole file (106).
    TempDir dir;
    struct Case {
        std::uint32_t bufferSize;
        int code;
        bool kept;
    };
    for (const Case& c :
        std::vector<Case> {{1024, CZipException::kAborted, false}, {1 << 20, CZipException::kAbortedSafely, true}}) {
        b.calls = 0;
        b.stopAt = 1;
        try {
            zip.ExtractEntry(0, U(dir.Path()), true, {}, c.bufferSize);
            ADD_FAILURE() << "no exception";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            // Both abort codes name the target file the extraction was writing.
            EXPECT_EQ(e.GetFileName(), U(dir / "a.txt"));
        }
        EXPECT_EQ(fs::exists(dir / "a.txt"), c.kept);
        // Without a kept file the folder is empty; with one it holds exactly that file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), c.kept ? 1 : 0);
    }
    // The file left by the second case holds the whole entry.
    EXPECT_EQ(ReadFile(dir / "a.txt"), TextData(100000, 91));
    zip.Close();
}

TEST(ZipArchive, StateChecks)
{
    CZipMemFile memory;
    BuildMemoryArchive(memory, {{"a.txt", "a"}, {"dir/", ""}});
    CZipArchive zip;
    // A segmented archive cannot be created in a memory file; the call returns false.
    EXPECT_FALSE(zip.OpenMemory(memory, CZipArchive::kCreateSegmented));
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpen));
    // A second open on an open archive returns false and leaves the first open.
    EXPECT_FALSE(zip.OpenMemory(memory, CZipArchive::kOpen)); // already open
    // Index 7 is past the two entries.
    EXPECT_FALSE(zip.OpenEntry(7));
    CZipMemFile target;
    EXPECT_FALSE(zip.ExtractEntryToMemory(1, target)); // a folder
    // An empty folder with a zero buffer size is refused with false.
    EXPECT_FALSE(zip.ExtractEntry(0, {}, true, {}, 0));
    ASSERT_TRUE(zip.OpenEntry(0));
    char c;
    // A zero count reads nothing but leaves the entry open.
    EXPECT_EQ(zip.ReadEntry(&c, 0), 0u);
    EXPECT_FALSE(zip.SetEntryPassword(u"x")); // an entry is open
    EXPECT_EQ(zip.CloseEntry(), -1); // not read to its end: no CRC check
    EXPECT_EQ(zip.GetCount(), 2);
    zip.Close();
    // A closed archive reports no entries.
    EXPECT_EQ(zip.GetCount(), 0);
    zip.Close(); // a closed archive closes again without effect
}

TEST(ZipArchive, FlushWritesTheDirectoryOnce)
{
    CZipMemFile memory;
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    AddMemory(zip, "a.txt", TextData(1000));
    zip.Flush();
    const std::uint64_t flushed = memory.GetLength();
    // The end record (signature "PK\x05\x06") is the last 22 bytes: Flush wrote the directory and
    // its end without a comment.
    EXPECT_EQ(Bytes(memory).rfind("PK\x05\x06"), flushed - 22);
    zip.Close();
    // Closing after a flush with no change writes no second directory.
    EXPECT_EQ(memory.GetLength(), flushed);
    // A later addition takes the directory off and writes it anew.
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpen));
    // A flush right after reopening, followed by an addition, must still leave one directory
    // listing both entries.
    zip.Flush();
    AddMemory(zip, "b.txt", "b");
    zip.Close();
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    EXPECT_EQ(zip.GetCount(), 2);
    zip.Close();
}

TEST(ZipArchive, AppendingBehindOtherData)
{
    CZipMemFile memory;
    const std::string stub = "#!/bin/sh\necho a stub\n";
    LoadBytes(memory, stub);
    CZipArchive zip;
    // kCreateAppend keeps the bytes already in the file and starts the archive behind them.
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreateAppend));
    AddMemory(zip, "inside.txt", "inside");
    zip.Close();
    EXPECT_EQ(Bytes(memory).substr(0, stub.size()), stub);
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    // Offsets count from the file's start, so the first local header sits at the stub's length.
    EXPECT_EQ(zip.GetEntryHeader(0)->m_localHeaderOffset, stub.size()); // offsets from the file's start
    EXPECT_EQ(ReadEntry(zip, 0), "inside");
    zip.Close();
    TempDir dir;
    WriteFile(dir / "sfx.zip", Bytes(memory));
    // Python and unzip read the result as a valid archive with the stub in front.
    ExpectValidArchive(dir / "sfx.zip");
}

TEST(ZipArchive, NamesFromPathsAndTimeStamps)
{
    TempDir dir;
    WriteFile(dir / "root" / "sub" / "x.txt", "x");
    // 400 days back, far enough that it cannot be mistaken for the time of the test run.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "root" / "sub" / "x.txt", old);
    // The folder gets the old time too, so the archive's newest entry is the file's time.
    fs::last_write_time(dir / "root" / "sub", old);
    const fs::path path = dir / "names.zip";
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
    // The base folder is given with a trailing slash and stored without it; names are made
    // relative to it.
    zip.SetBaseFolder(U(dir / "root") + u"/");
    EXPECT_EQ(zip.GetBaseFolder(), U(dir / "root"));
    ASSERT_TRUE(zip.AddEntryFromFile(U(dir / "root" / "sub" / "x.txt")));
    // The folder path yields the entry "sub/", stored, since it holds no data.
    ASSERT_TRUE(zip.AddEntryFromFile(U(dir / "root" / "sub")));
    EXPECT_EQ(Name(zip, 0), "sub/x.txt");
    EXPECT_EQ(Name(zip, 1), "sub/");
    EXPECT_TRUE(zip.GetEntryHeader(1)->IsFolderEntry());
    EXPECT_EQ(zip.GetEntryHeader(1)->GetMethod(), 0);
    // The entry time as stored, to compare with the archive's own time after Close.
    const std::time_t entryTime = zip.GetEntryHeader(0)->GetModTime();
    // updateTimeStamp=true sets the archive file's time to its newest entry's time.
    zip.Close(CZipArchive::kCloseNormal, true);
    // The archive takes the time of its newest entry.
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, entryTime);
    // The entry time lies 400 days back, so the file's time cannot be the time of closing.
    EXPECT_LT(st.st_mtime, std::time(nullptr) - 3600);

    // Extraction restores the entry's time.
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
    ASSERT_TRUE(zip.ExtractEntry(0, U(dir / "out")));
    ASSERT_EQ(::stat((dir / "out" / "sub" / "x.txt").c_str(), &st), 0);
    // The extracted file gets the entry's stored time.
    EXPECT_EQ(st.st_mtime, zip.GetEntryHeader(0)->GetModTime());
    zip.Close();
}

TEST(ZipArchive, HostSystemAndPasswordSettings)
{
    CZipMemFile memory;
    CZipArchive zip;
    // On a closed archive the setting is refused.
    EXPECT_FALSE(zip.SetHostSystem(3)); // closed
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    // System 4 is refused and 3 accepted on the open archive.
    EXPECT_FALSE(zip.SetHostSystem(4));
    ASSERT_TRUE(zip.SetHostSystem(3));
    EXPECT_EQ(zip.GetStringSettings().m_nameCodePage, 0u); // the standard page follows the system
    AddMemory(zip, "unix.txt", "u");
    const CZipFileHeader* header = zip.GetEntryHeader(0);
    EXPECT_EQ(header->GetSystemCompatibility(), 3);
    // The upper 16 bits of the external attributes hold the Unix mode: octal 0100664, a regular
    // file readable and writable by owner and group.
    EXPECT_EQ(header->m_externalAttributes >> 16, 0100664u);
    EXPECT_EQ(header->GetAttributes(), 0x20u);

    ASSERT_TRUE(zip.SetEntryPassword(u"Grün"));
    EXPECT_EQ(zip.GetEntryPassword(), u"Grün");
    // With method none the password stays but nothing will be encrypted.
    EXPECT_TRUE(zip.SetCipherMethod(CZipArchive::kEncryptionNone));
    EXPECT_FALSE(zip.WillEncrypt());
    // 7 is neither of the two encryption methods the class names, so it is refused.
    EXPECT_FALSE(zip.SetCipherMethod(7));
    zip.Close();
    // Reopening takes the system of the first entry.
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    // The host system of the reopened archive comes from its first entry, which was written as 3.
    EXPECT_EQ(zip.GetHostSystem(), 3);
    // The password set before Close is gone after opening again.
    EXPECT_TRUE(zip.GetEntryPassword().empty()); // opening clears the password
    zip.Close();
}

TEST(ZipArchive, UpdatingAnInfoZipArchiveAndOneBehindAStub)
{
    if (!ToolAvailable("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    const Fixture f = MakeSources(dir);
    // Info-ZIP's own archive, made with recursion from the source folder.
    ASSERT_EQ(RunTool({"zip", "-q", "-r", (dir / "theirs.zip").string(), "."}, f.src).exitCode, 0);
    // The same archive behind 1000 bytes of other data.
    WriteFile(dir / "stub.zip", RandomData(1000, 1) + ReadFile(dir / "theirs.zip"));
    for (const char* archive : {"theirs.zip", "stub.zip"}) {
        SCOPED_TRACE(archive);
        const fs::path path = dir / archive;
        CZipArchive zip;
        // The default mode opens for update.
        ASSERT_TRUE(zip.Open(U(path)));
        const int removed = zip.FindEntry(u"image.bin");
        ASSERT_GE(removed, 0);
        ASSERT_TRUE(zip.RemoveEntryAt(static_cast<ZipIndex>(removed)));
        AddMemory(zip, "new.txt", TextData(3000, 5));
        zip.Close();
        // unzip checks only the archive without bytes in front.
        if (std::string(archive) == "theirs.zip") {
            ExpectValidArchive(path);
        } else {
            // unzip warns of the bytes in front (exit code 1); Python reads
            // such archives as they are.
            const ToolResult p = RunPython(kTestZipScript, {path.string()});
            EXPECT_EQ(p.output.rfind("OK", 0), 0u) << p.output;
        }
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
        std::map<std::string, std::string> found;
        for (ZipIndex i = 0; i < zip.GetCount(); ++i)
            if (!zip.GetEntryHeader(i)->IsFolderEntry())
                found[Name(zip, i)] = ReadEntry(zip, i);
        zip.Close();
        std::map<std::string, std::string> expected = f.files;
        expected.erase("image.bin");
        expected["new.txt"] = TextData(3000, 5);
        EXPECT_EQ(found, expected);
    }
    // The update moved and rewrote the archive's part but left the 1000 bytes in front untouched.
    EXPECT_EQ(ReadFile(dir / "stub.zip").substr(0, 1000), RandomData(1000, 1));
}

namespace {

// A source that fails after a number of bytes, as a disk file may.
class FailingSource : public CZipMemFile {
public:
    explicit FailingSource(std::uint32_t failAfter)
        : m_failAfter(failAfter)
    {
    }
    std::uint32_t Read(void* buffer, std::uint32_t count) override
    {
        // The read throws when it would reach past m_failAfter: with 100000, a read of 65536 bytes
        // at position 65536 would end at 131072 and throws EIO.
        if (GetPosition() + count > m_failAfter)
            CZipException::Throw(EIO);
        return CZipMemFile::Read(buffer, count);
    }

private:
    std::uint32_t m_failAfter;
};

} // namespace

// An update that fails, closed in the mode that writes nothing more, leaves
// the entries the archive had before.
TEST(ZipArchive, FailedAddClosedAfterExceptionKeepsTheArchive)
{
    TempDir dir;
    const fs::path path = dir / "kept.zip";
    const std::string one = TextData(5000, 1), two = RandomData(3000, 2);
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
    AddMemory(zip, "one.txt", one);
    AddMemory(zip, "two.bin", two);
    zip.Close();

    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "memory" : "disk");
        CZipMemFile memory;
        // A fresh memory copy of the disk archive each round, so the memory case starts from the
        // same two entries.
        LoadBytes(memory, ReadFile(path));
        if (inMemory)
            ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpen));
        else
            ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpen));
        FailingSource source(100000);
        const std::string big = TextData(300000, 3);
        // The 300000 bytes are written while nothing fails; only reads are limited.
        source.Write(big.data(), static_cast<std::uint32_t>(big.size()));
        // The EIO from the source comes out of AddEntryFromMemory unchanged.
        EXPECT_EQ(ZipErrorOf([&] { zip.AddEntryFromMemory(source, u"three.txt"); }), EIO);
        // kCloseAfterException writes nothing more, so the archive keeps the state it had before
        // the addition.
        zip.Close(CZipArchive::kCloseAfterException);
        ASSERT_TRUE(zip.IsClosed());

        if (inMemory)
            ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
        else
            ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
        // Only the two entries from before the failed addition are listed.
        ASSERT_EQ(zip.GetCount(), 2);
        EXPECT_EQ(ReadEntry(zip, 0), one);
        EXPECT_EQ(ReadEntry(zip, 1), two);
        zip.Close();
    }
    // The disk case ran first and the memory case never touches `path`, so this checks what the
    // failed disk update left.
    ExpectValidArchive(path);
}

// A copy between archives that stops half way leaves no half entry behind:
// the directory written afterwards lists the whole entries only.
TEST(ZipArchive, FailedCopyLeavesNoHalfEntry)
{
    struct Stopper : CZipProgressCallback {
        // Refuses every callback, so the copy stops at the first progress report.
        bool Callback(std::uint64_t) override { return false; }
    };
    CZipMemFile sourceMemory;
    // 200000 random bytes, enough for the copy to report progress before it ends.
    BuildMemoryArchive(sourceMemory, {{"big.bin", RandomData(200000, 5)}});
    CZipArchive source;
    ASSERT_TRUE(source.OpenMemory(sourceMemory, CZipArchive::kOpenReadOnly));

    TempDir dir;
    const fs::path path = dir / "target.zip";
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(path), CZipArchive::kCreate));
    AddMemory(zip, "one.txt", TextData(5000, 1));
    zip.Close();

    // Both close modes must leave only the whole entry, whether or not the directory is written on
    // close.
    for (const int closeMode : {CZipArchive::kCloseAfterExceptionWrite, CZipArchive::kCloseAfterException}) {
        SCOPED_TRACE(closeMode);
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpen));
        Stopper stopper;
        // CopyEntryFrom uses the callback passed here; its refusal raises kAborted.
        EXPECT_EQ(ZipErrorOf([&] { zip.CopyEntryFrom(source, 0, {}, CZipArchive::kNoIndex, false, &stopper); }),
            CZipException::kAborted);
        zip.Close(closeMode);
        ExpectValidArchive(path);
        ASSERT_TRUE(zip.Open(U(path), CZipArchive::kOpenReadOnly));
        ASSERT_EQ(zip.GetCount(), 1);
        EXPECT_EQ(ReadEntry(zip, 0), TextData(5000, 1));
        zip.Close();
    }
    // The source archive stays open through both rounds and is closed only here.
    source.Close();
}

// A file entry without a name has no place inside the target folder: it is
// refused instead of becoming a file where the folder should be.
TEST(ZipArchive, FileEntryWithoutANameIsRefused)
{
    TempDir dir;
    const ToolResult made = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo(""), "payload")
    z.writestr("ok.txt", "fine")
)",
        {(dir / "noname.zip").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(U(dir / "noname.zip"), CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 2);
    // Both extraction modes refuse it, since without a name the file would take the target
    // folder's own path.
    EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntry(0, U(dir / "target")); }), CZipException::kUnsafeName);
    EXPECT_EQ(ZipErrorOf([&] { zip.ExtractEntry(0, U(dir / "target"), false); }), CZipException::kUnsafeName);
    EXPECT_TRUE(zip.ExtractEntry(1, U(dir / "target")));
    zip.Close();
    // The target folder exists because ok.txt was extracted into it.
    EXPECT_TRUE(fs::is_directory(dir / "target"));
    EXPECT_EQ(ReadFile(dir / "target" / "ok.txt"), "fine");
    // Only noname.zip and the target folder are in the temporary folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// Damaged archives, made by changing a few bytes of good ones, give
// CZipException or read as far as they can; nothing else happens to them or
// to the process (the sanitizer build watches the memory).
TEST(ZipArchive, MutatedArchivesFailCleanly)
{
    // Three seeds: deflated entries with a folder, stored entries with a name beyond ASCII, and an
    // encrypted entry beside a plain stored one.
    std::vector<std::string> seeds;
    CZipMemFile memory;
    BuildMemoryArchive(memory, {{"a.txt", TextData(600, 1)}, {"dir/", ""}, {"b.bin", RandomData(300, 2)}});
    seeds.push_back(Bytes(memory));
    BuildMemoryArchive(memory, {{"stored.txt", TextData(400, 3)}, {"Grüße.txt", "x"}}, 0);
    seeds.push_back(Bytes(memory));
    {
        CZipArchive zip;
        ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
        // The password makes secret.txt encrypted; plain.txt is stored with level 0.
        zip.SetEntryPassword(u"pw");
        AddMemory(zip, "secret.txt", TextData(500, 4));
        AddMemory(zip, "plain.txt", TextData(100, 5), 0);
        zip.Close();
        seeds.push_back(Bytes(memory));
    }

    // A fixed seed makes the mutations the same in every run, so a failing round can be repeated.
    std::mt19937 random(20261212);
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = seeds[random() % seeds.size()];
        // One to three changes per round, each at a position drawn from the current size.
        for (int changes = 1 + random() % 3; changes > 0; --changes) {
            const size_t at = random() % bytes.size();
            // Kinds of change: a random byte, two bytes set to 0xFF or 0 (extreme lengths and
            // counts), a single flipped bit, or cutting the file after `at`; since `at` is below
            // the size, at least one byte remains.
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes[at] = static_cast<char>((random() & 1) ? 0xFF : 0);
                if (at + 1 < bytes.size())
                    bytes[at + 1] = bytes[at];
                break;
            case 2:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            default:
                bytes.resize(at + 1);
                break;
            }
        }
        LoadBytes(memory, bytes);
        // Every third round opens for update and also removes and adds entries.
        const bool update = round % 3 == 0;
        CZipArchive zip;
        try {
            zip.OpenMemory(memory, update ? CZipArchive::kOpen : CZipArchive::kOpenReadOnly);
            // With the password set, the encrypted seed's entry is decrypted as well.
            zip.SetEntryPassword(u"pw");
            for (ZipIndex i = 0; i < zip.GetCount(); ++i) {
                // Failures are caught per entry, so one bad entry does not keep the others from
                // being read.
                try {
                    CZipMemFile out;
                    zip.ExtractEntryToMemory(i, out);
                } catch (const CZipException&) {
                }
            }
            if (update) {
                if (zip.GetCount() > 1)
                    zip.RemoveEntryAt(0);
                AddMemory(zip, "new.txt", "new");
            }
            zip.Close();
        } catch (const CZipException&) {
            // Any failure of opening, updating or closing ends in the close after an exception.
            zip.Close(CZipArchive::kCloseAfterException);
        }
        // Every round must end with the archive closed, whatever the damage.
        ASSERT_TRUE(zip.IsClosed()) << round;
    }
}

// An entry whose local record cannot be written is not listed afterwards:
// the archive closes normally with the entries it had.
TEST(ZipArchive, FailedStartOfAnEntryLeavesNoHeader)
{
    CZipMemFile memory;
    BuildMemoryArchive(memory, {{"one.txt", TextData(3000, 1)}});
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpen));
    CZipFileHeader templ;
    templ.SetName(u"too-much-extra.txt");
    const std::string filler(40000, 'e');
    // Two extra fields of 40000 bytes each make 80000 bytes, more than the 16-bit extra field
    // length of a local header can state.
    for (std::uint16_t id : {0x6666, 0x6667})
        templ.m_localExtra.Append(id).m_data.Assign(
            reinterpret_cast<const std::uint8_t*>(filler.data()), static_cast<std::uint32_t>(filler.size()));
    // The failed start throws kFieldTooLong and the header is not added.
    EXPECT_EQ(ZipErrorOf([&] { zip.StartNewEntry(templ); }), CZipException::kFieldTooLong);
    EXPECT_EQ(zip.GetCount(), 1);
    // The archive still takes a new entry after the failed start.
    AddMemory(zip, "two.txt", "two");
    zip.Close();

    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 2);
    EXPECT_EQ(ReadEntry(zip, 0), TextData(3000, 1));
    EXPECT_EQ(ReadEntry(zip, 1), "two");
    zip.Close();
}

// The end record counts entries in 16 bits, and 0xFFFF there marks a Zip64
// archive: 65,534 entries are the most an archive is written with, whether
// they are new or copied from another archive. Empty stored entries keep it
// small.
TEST(ZipArchive, EntriesPastTheDirectoryCountAreRefused)
{
    constexpr std::uint32_t kMost = 65534;
    // Level 0 stores the entry; finishing without any written data makes it empty.
    const auto addEmpty = [](CZipArchive& zip, std::uint32_t number) {
        CZipFileHeader templ;
        templ.SetName(U("e" + std::to_string(number)));
        return zip.StartNewEntry(templ, 0) && zip.FinishNewEntry();
    };
    CZipMemFile other;
    BuildMemoryArchive(other, {{"copied.txt", "copied"}});
    CZipArchive source;
    ASSERT_TRUE(source.OpenMemory(other, CZipArchive::kOpenReadOnly));

    CZipMemFile memory;
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kCreate));
    // Adds 65533 empty entries, so the copy below brings the count to exactly kMost.
    for (std::uint32_t i = 0; i + 1 < kMost; ++i) {
        ASSERT_TRUE(addEmpty(zip, i)) << i;
    }
    ASSERT_TRUE(zip.CopyEntryFrom(source, 0));
    ASSERT_EQ(zip.GetCount(), kMost);
    // Both further additions return false instead of throwing and leave the count unchanged.
    EXPECT_FALSE(addEmpty(zip, kMost));
    EXPECT_FALSE(zip.CopyEntryFrom(source, 0));
    EXPECT_EQ(zip.GetCount(), kMost);
    // Closing writes the directory for 65534 entries without raising any exception.
    EXPECT_EQ(ZipErrorOf([&] { zip.Close(); }), kNoZipError);
    source.Close();

    ASSERT_TRUE(zip.OpenMemory(memory, CZipArchive::kOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), kMost);
    EXPECT_EQ(Name(zip, 0), "e0");
    // The copied entry is the last one, at index kMost - 1.
    EXPECT_EQ(ReadEntry(zip, kMost - 1), "copied");
    zip.Close();
}
