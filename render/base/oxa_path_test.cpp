/*
 * Tests the path helpers with gtest. It covers table-driven cases for splitting and for the
 * relative and contained checks, the part-replacing functions, existence checks in a real
 * temporary directory, search order and folder limits, and temporary file creation. Inputs are
 * written as UTF-8 and converted with W. N gives the native form for comparison with filesystem
 * paths, and U gives the stored form so backslashes can be checked as written.
 */
#include "render/base/oxa_path.h"

#include "render/base/oxa_settings.h"
#include "render/base/oxa_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

OxaWString W(const std::string& utf8)
{
    return OxaFromNativePath(utf8);
}

std::string N(const OxaWString& wide)
{
    return OxaToNativePath(wide);
}

std::string U(const OxaWString& wide) // as stored, separators unchanged
{
    std::string out;
    // Each UTF-16 unit is narrowed to one byte, which matches only for the ASCII text these tests
    // use.
    for (char16_t c : wide.View()) {
        out += static_cast<char>(c);
    }
    return out;
}

TEST(OxaPath, SplitTable)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\a.b\\c", "C:", "\\a.b\\", "c", ""}, // the only dot is in a folder
        {"D:\\docs\\form.oxa", "D:", "\\docs\\", "form", ".oxa"},
        {"img/x.tar.gz", "", "img/", "x.tar", ".gz"},
        {"name", "", "", "name", ""},
        {".hidden", "", "", "", ".hidden"},
        {"/abs/dir/", "", "/abs/dir/", "", ""},
        {"C:file.txt", "C:", "", "file", ".txt"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        OxaWString drive, folder, name, ext;
        OxaSplitPath(W(c.path), &drive, &folder, &name, &ext);
        // The path is streamed into each failure message so a failing row can be identified.
        EXPECT_EQ(U(drive), c.drive) << c.path;
        EXPECT_EQ(U(folder), c.folder) << c.path;
        EXPECT_EQ(U(name), c.name) << c.path;
        EXPECT_EQ(U(ext), c.ext) << c.path;
    }
    OxaWString name;
    // A 300-character name with no folder or dot shows the 255-character cut.
    OxaSplitPath(W(std::string(300, 'n')), nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name.GetLength(), 255u);
}

TEST(OxaPath, JoinAndReplaceParts)
{
    OxaWString out;
    // The folder has no trailing separator, so a slash is added after the backslashed folder,
    // which mixes the two separators.
    OxaMakePath(W("C:"), W("png"), W("\\img"), W("x"), out);
    EXPECT_EQ(U(out), "C:\\img/x.png");

    OxaWString p = W("D:\\docs\\form.oxa");
    EXPECT_TRUE(OxaSetFileExtension(p, W("kvdf"))); // the '.' is added
    EXPECT_EQ(U(p), "D:\\docs\\form.kvdf");
    EXPECT_TRUE(OxaSetFileExtension(p, W(".xml")));
    EXPECT_EQ(U(p), "D:\\docs\\form.xml");

    OxaWString folder;
    EXPECT_TRUE(OxaGetFileFolder(p, folder));
    EXPECT_EQ(U(folder), "D:\\docs\\");
    // With no drive or folder the result is empty and the call returns false.
    EXPECT_FALSE(OxaGetFileFolder(W("plain.txt"), folder));
    OxaWString name;
    EXPECT_TRUE(OxaGetFileName(p, name));
    EXPECT_EQ(U(name), "form.xml");

    OxaWString moved = W("D:\\docs\\form.xml");
    EXPECT_TRUE(OxaSetFileFolder(moved, W("/srv/forms")));
    EXPECT_EQ(U(moved), "/srv/forms/form.xml");
    // An empty folder is refused and the path stays as it was.
    EXPECT_FALSE(OxaSetFileFolder(moved, OxaWString()));
    EXPECT_EQ(U(moved), "/srv/forms/form.xml");

    OxaWString stripped = W("a/b/c.txt");
    EXPECT_TRUE(OxaStripFolder(stripped));
    EXPECT_EQ(U(stripped), "c.txt");
    OxaWString empty;
    EXPECT_FALSE(OxaStripFolder(empty));

    OxaWString exe = W("/opt/bin/quarvel.so");
    EXPECT_TRUE(OxaGetMagickExePath(exe));
    EXPECT_EQ(U(exe), "/opt/bin/quarvel-convert");
    EXPECT_TRUE(OxaPathHasFolder(W("a/b")));
    // The drive is removed before the folder is looked for, so C:b has none.
    EXPECT_FALSE(OxaPathHasFolder(W("C:b")));
}

TEST(OxaPath, RelativeAndContained)
{
    // The two checks differ for a single leading separator: \x.png and /etc/passwd count as
    // relative but are refused as rooted. x..y and dir.v2 pass because only whole . and ..
    // components are refused.
    struct Case {
        const char* path;
        bool relative;
        bool contained;
    } cases[] = {
        {"img\\x.png", true, true},
        {"\\x.png", true, false},
        {"\\\\server\\share\\x", false, false},
        {"C:\\x", false, false},
        {"C:x", false, false},
        {"a/../../etc/passwd", true, false},
        {"./x", true, false},
        {"/etc/passwd", true, false},
        {"", false, false},
        {"dir.v2/x..y", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OxaIsRelativePath(W(c.path)), c.relative) << c.path;
        EXPECT_EQ(OxaIsContainedName(W(c.path)), c.contained) << c.path;
    }
}

TEST(OxaPath, ExistenceTests)
{
    TempDir dir;
    dir.Touch("f.txt");
    EXPECT_TRUE(OxaFileExists(W((dir / "f.txt").string())));
    EXPECT_FALSE(OxaFileExists(W(dir.Path().string()))); // a directory
    EXPECT_FALSE(OxaFileExists(W((dir / "none").string())));
    // True because the folder exists, even though anything.txt does not.
    EXPECT_TRUE(OxaFolderExists(W((dir / "anything.txt").string())));
    EXPECT_FALSE(OxaFolderExists(W((dir / "no/such.txt").string())));
    // Backslashes from documents work on this file system too.
    const std::string backslashed = dir.Path().string() + "\\f.txt";
    // The backslash is turned into a slash before stat, so the mixed path reaches the same file.
    EXPECT_TRUE(OxaFileExists(W(backslashed)));
}

TEST(OxaSearch, NameInTheDocumentFolderComesFirst)
{
    TempDir dir;
    dir.Touch("docs/x.png");
    dir.Touch("docs/img/x.png");
    dir.Touch("docs/img/y.png");
    const OxaWString base = W((dir / "docs/form.oxa").string());

    OxaWString p = W("img\\x.png");
    // x.png exists both beside the document and under img. The name-only candidate is tried first,
    // so docs/x.png wins.
    EXPECT_TRUE(OxaSearchFile(p, base));
    EXPECT_EQ(N(p), (dir / "docs/x.png").string());

    OxaWString q = W("img\\y.png");
    // y.png exists only under img, so the joined relative path is used.
    EXPECT_TRUE(OxaSearchFile(q, base));
    EXPECT_EQ(N(q), (dir / "docs/img/y.png").string());

    // An absolute link from an old document is looked for by its name only.
    OxaWString old = W("C:\\Forms\\x.png");
    EXPECT_TRUE(OxaSearchFile(old, base));
    EXPECT_EQ(N(old), (dir / "docs/x.png").string());
}

TEST(OxaSearch, NeverLeavesTheAllowedFolders)
{
    TempDir dir;
    dir.Touch("secret.txt");
    dir.Touch("docs/readme.txt");
    dir.Touch("shared/logo.png");
    const OxaWString base = W((dir / "docs/form.oxa").string());

    const std::string outside = (dir / "secret.txt").string();
    // The absolute path is not contained and the .. paths are refused. Their shared name,
    // secret.txt, is not in docs, so every attempt fails.
    for (const std::string& name :
        {outside, std::string("../secret.txt"), std::string("..\\secret.txt"), std::string("img/../../secret.txt")}) {
        OxaWString p = W(name);
        EXPECT_FALSE(OxaSearchFile(p, base)) << name;
        // Both sides go through N because N turns backslashes into slashes.
        EXPECT_EQ(N(p), name == outside ? outside : N(W(name))); // unchanged
    }

    // Not the current directory either.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.Path());
    OxaWString inCwd = W("secret.txt");
    const bool foundInCwd = OxaSearchFile(inCwd, base);
    // The working directory is restored before the result is checked, so later tests run in the
    // original directory.
    fs::current_path(cwd);
    EXPECT_FALSE(foundInCwd);
    OxaWString noBase = W("secret.txt");
    // With no base and no folders, there is no place to try.
    EXPECT_FALSE(OxaSearchFile(noBase, OxaWString()));

    // A configured folder is searched after the document's.
    const OxaWString shared[] = {W((dir / "shared").string())};
    OxaWString logo = W("logo.png");
    // logo.png is absent from docs, so the search reaches the configured folder.
    EXPECT_TRUE(OxaSearchFile(logo, base, shared));
    EXPECT_EQ(N(logo), (dir / "shared/logo.png").string());
}

TEST(OxaTempFile, MakesAPrivateFileInTheChosenFolder)
{
    TempDir dir;
    OxaWString path = W((dir / "work.emf").string());
    ASSERT_TRUE(OxaGetTempFileName(path, W("conv")));
    const fs::path made(N(path));
    EXPECT_EQ(made.parent_path(), dir.Path());
    EXPECT_EQ(made.filename().string().rfind("conv", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(made));
    // Of all the permission bits, only owner read and write are set.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    OxaWString second = W((dir / "work.emf").string());
    ASSERT_TRUE(OxaGetTempFileName(second, OxaWString()));
    EXPECT_NE(N(second), N(path));
    EXPECT_EQ(fs::path(N(second)).filename().string().rfind("tmp", 0), 0u);

    // Without a folder: the application's temporary folder.
    OxaSetTempFolder(W(dir.Path().string()));
    OxaWString bare;
    // The slash in the stem is replaced, so the file still lands in the application's temporary
    // folder. The setting is cleared before the check.
    ASSERT_TRUE(OxaGetTempFileName(bare, W("../escape")));
    OxaSetTempFolder(OxaWString());
    EXPECT_EQ(fs::path(N(bare)).parent_path(), dir.Path());
}

} // namespace
