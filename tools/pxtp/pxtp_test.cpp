// The package tool, run as a program: what it packs it reads back, packages
// made independently (Python's zipfile and Blowfish) open, and every failure
// is a message and a non-zero exit that changes nothing on disk.
#include "testing/run_program_qt.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

using tesstest::RunTool;
using tesstest::ToolRun;

ToolRun Pxtp(const QStringList& args)
{
    // Runs the tool built at PXTP_PROGRAM with the given arguments. Every test reads exitCode, out
    // and err from the returned ToolRun.
    return RunTool(QStringLiteral(PXTP_PROGRAM), args);
}

// The same, run in another working folder.
ToolRun PxtpIn(const QString& folder, const QStringList& args)
{
    // The first field of the options is the working folder. Relative paths in args then resolve
    // against it, which the relative-path test relies on.
    return RunTool(QStringLiteral(PXTP_PROGRAM), args, {folder, std::nullopt, 60000});
}

ToolRun Oracle(const QStringList& args)
{
    // Runs the Python reference script. Its first argument picks the script's command: pack,
    // unpack, times, pack-corrupt and pack-damaged are used below. Packages are thus built and
    // read by code that does not share the tool's reader or writer.
    return RunTool(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral(ORACLE_SCRIPT)} + args);
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first. Opening WriteOnly then replaces a file that
    // exists. ASSERT_TRUE in a void helper returns only from the helper, so a failed open marks
    // the test failed without stopping the caller.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file and an empty one
    // compare equal. Tests that must tell them apart use QFileInfo::exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under a folder by relative name.
std::map<QString, QByteArray> Tree(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Only files are listed, hidden ones included, so empty folders and the folders themselves
    // never appear. Comparing two Trees compares names and contents, not folder structure or
    // times.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the root with '/' separators, e.g. Attachments_001/scan.bin.
        // std::map keeps them sorted, so == compares two trees whatever order the listing came in.
        files[QDir(folder).relativeFilePath(path)] = ReadAll(path);
    }
    return files;
}

// A data document with CRLF line ends, tabs and one value holding a non-ASCII letter. Round trips
// and info output can thus show that bytes and UTF-8 pass through unchanged. Its element name
// matches the one element kForm declares.
const char kData[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                     "<xml-data xmlns=\"http://schemas.orvane.example/pxt/xml-data-1.0.xsd\">\r\n"
                     "\t<form>demo</form>\r\n\t<instance>\r\n\t\t<datarow>\r\n\t\t\t<key>k1</key>\r\n"
                     "\t\t\t<element id=\"name\">Jürgen</element>\r\n\t\t</datarow>\r\n\t</instance>\r\n</xml-data>";

// A small 2.1 form holding the exact values the info tests look for: title and version in its
// info, one primary dataset main with the string element name, and one page p1.
const char kForm[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<form xmlns=\"http://schemas.orvane.example/pxt/form-2.1.xsd\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"demo\">\n"
                     "  <info><title>Demo form</title><version>1.2</version></info>\n"
                     "  <model><dataset id=\"main\" xsi:type=\"memory-dataset\" usage=\"primary\">"
                     "<element id=\"name\" xsi:type=\"string-element\"/></dataset></model>\n"
                     "  <page id=\"p1\"><title>First page</title></page>\n"
                     "</form>\n";

// Gives each test its own QTemporaryDir, removed when the test ends, plus helpers for paths under
// it and for a standard source folder.
class PxtpTool : public ::testing::Test {
protected:
    // The tool speaks the language of the locale it runs under: the tests
    // read its English, whatever the machine's messages locale is (the
    // numbers keep the machine's locale).
    PxtpTool()
    {
        ::unsetenv("LC_ALL");
        ::setenv("LC_MESSAGES", "C", 1);
    }

    // Joins a name onto the temporary folder. The name may hold sub-folders, e.g. Path("out/") +
    // name.
    QString Path(const QString& name) const { return dir.filePath(name); }

    // A package source folder: the two documents, a binary member in a
    // sub-folder and an empty file.
    QString MakeSource()
    {
        // Every call writes the same src folder again with the same files. Tests that call
        // MakeSource() twice therefore pack identical sources.
        const QString source = Path(QStringLiteral("src"));
        WriteAll(source + "/form.pxt", kForm);
        WriteAll(source + "/defaultData.xml", kData);
        QByteArray binary;
        // 70000 bytes of i * 31 mod 251, a pattern that repeats every 251 bytes. The list test
        // expects exactly 70000 bytes for this member.
        for (int i = 0; i < 70000; ++i) {
            binary.append(char(i * 31 % 251));
        }
        WriteAll(source + "/Attachments_001/scan.bin", binary);
        // A zero-length member, so that empty files are shown to be packed and unpacked as files
        // rather than dropped.
        WriteAll(source + "/empty.txt", {});
        return source;
    }

    QTemporaryDir dir;
};

// One round trip per password setting: pack, unpack, verify, and an unpack by the Python oracle,
// each compared with the source tree.
TEST_F(PxtpTool, PackedPackagesReadBackIdentically)
{
    const QString source = MakeSource();
    // The empty QString stands for no --password option at all. pw then stays empty and appends
    // nothing to the arguments.
    for (const QString& password : {QString(), QStringLiteral("pa55word")}) {
        QStringList pw;
        if (!password.isEmpty()) {
            pw = {QStringLiteral("--password"), password};
        }
        // The package path is the same in both rounds, so the second pack writes over the first
        // package.
        const QString package = Path(QStringLiteral("p.pxtp"));
        const ToolRun pack = Pxtp(QStringList {QStringLiteral("pack"), source, package} + pw);
        ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
        // The output folder gets the password appended, giving out and outpa55word. The second
        // round thus unpacks into a fresh folder, since unpack refuses files that are already
        // there.
        const QString out = Path(QStringLiteral("out") + password);
        const ToolRun unpack = Pxtp(QStringList {QStringLiteral("unpack"), package, out} + pw);
        ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
        EXPECT_EQ(Tree(out), Tree(source));
        const ToolRun verify = Pxtp(QStringList {QStringLiteral("verify"), package} + pw);
        EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString() << verify.err.toStdString();
        // The independent reader agrees, CRCs and all.
        const ToolRun oracle = Oracle({QStringLiteral("unpack"), package, QStringLiteral("Rq7mWz2kTb9"),
            password.isEmpty() ? QStringLiteral("-") : password, Path(QStringLiteral("py"))});
        // The oracle takes the password as its fourth argument, with '-' for none. Its exit status
        // is checked before its tree is compared.
        ASSERT_EQ(oracle.exitCode, 0) << oracle.err.toStdString();
        EXPECT_EQ(Tree(Path(QStringLiteral("py"))), Tree(source));
    }
}

// Unpacking gives each file its member's time, the one packing took from
// the file (to the two seconds a package keeps), into a new folder and
// into one that exists.
TEST_F(PxtpTool, UnpackGivesFilesTheirMembersTimes)
{
    const QString source = MakeSource();
    // Every time has an even second, so the two-second precision of a zip time keeps it exact and
    // lastModified can be compared with ==.
    const std::map<QString, QDateTime> times = {
        {QStringLiteral("form.pxt"), QDateTime(QDate(2019, 3, 4), QTime(5, 6, 8))},
        {QStringLiteral("defaultData.xml"), QDateTime(QDate(2021, 12, 31), QTime(23, 59, 58))},
        {QStringLiteral("Attachments_001/scan.bin"), QDateTime(QDate(2008, 2, 29), QTime(12, 0, 0))},
        {QStringLiteral("empty.txt"), QDateTime(QDate(1999, 1, 1), QTime(0, 0, 0))},
    };
    for (const auto& [name, time] : times) {
        QFile file(source + u'/' + name);
        // setFileTime needs an open file, hence the ReadWrite open. Nothing is written, so the
        // contents stay as MakeSource wrote them.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    const QString package = Path(QStringLiteral("timed.pxtp"));
    const ToolRun pack = Pxtp({QStringLiteral("pack"), source, package});
    ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("existing"))));
    // Runs into a folder the tool must create and into one that exists but is empty. Both must end
    // with the same files and the same times.
    for (const QString& out : {Path(QStringLiteral("new")), Path(QStringLiteral("existing"))}) {
        SCOPED_TRACE(out.toStdString());
        const ToolRun unpack = Pxtp({QStringLiteral("unpack"), package, out});
        ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
        for (const auto& [name, time] : times) {
            EXPECT_EQ(QFileInfo(out + u'/' + name).lastModified(), time) << name.toStdString();
        }
        // Nothing else: no staging folder, no journal.
        EXPECT_EQ(Tree(out), Tree(source));
    }
}

// Packing a folder again into the package it holds does not nest the old
// package in the new one.
TEST_F(PxtpTool, RepackingIntoTheSourceFolderLeavesTheOldPackageOut)
{
    const QString source = MakeSource();
    // files is taken before the first pack, so it is the tree without self.pxtp.
    const auto files = Tree(source);
    const QString package = source + QStringLiteral("/self.pxtp");
    // The second run finds the first self.pxtp inside the folder it packs, and must still produce
    // a package whose tree equals the original files.
    for (int run = 0; run < 2; ++run) {
        const ToolRun pack = Pxtp({QStringLiteral("pack"), source, package});
        ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    }
    const QString out = Path(QStringLiteral("out"));
    ASSERT_EQ(Pxtp({QStringLiteral("unpack"), package, out}).exitCode, 0);
    EXPECT_EQ(Tree(out), files);
}

// Relative folders, and member names beyond ASCII, as the independent reader
// sees them.
TEST_F(PxtpTool, RelativePathsAndNonAsciiNames)
{
    // The source lies under the temporary folder, and PxtpIn runs the tool there, so src, p.pxtp
    // and out are all relative paths.
    MakeSource();
    // A folder and a file name with umlauts and the euro sign put UTF-8 member names through both
    // readers.
    WriteAll(Path(QString::fromUtf8("src/Anhänge/Übersicht €.txt")), "x");
    const ToolRun pack = PxtpIn(dir.path(), {QStringLiteral("pack"), QStringLiteral("src"), QStringLiteral("p.pxtp")});
    ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    const ToolRun unpack
        = PxtpIn(dir.path(), {QStringLiteral("unpack"), QStringLiteral("p.pxtp"), QStringLiteral("out")});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    EXPECT_EQ(Tree(Path(QStringLiteral("out"))), Tree(Path(QStringLiteral("src"))));
    const ToolRun oracle = Oracle({QStringLiteral("unpack"), Path(QStringLiteral("p.pxtp")),
        QStringLiteral("Rq7mWz2kTb9"), QStringLiteral("-"), Path(QStringLiteral("py"))});
    ASSERT_EQ(oracle.exitCode, 0) << oracle.err.toStdString();
    EXPECT_EQ(Tree(Path(QStringLiteral("py"))), Tree(Path(QStringLiteral("src"))));
}

TEST_F(PxtpTool, InfoShowsHeaderMembersFormAndInstances)
{
    const QString package = Path(QStringLiteral("p.pxtp"));
    ASSERT_EQ(
        Pxtp({QStringLiteral("pack"), MakeSource(), package, QStringLiteral("--password"), QStringLiteral("pa55word")})
            .exitCode,
        0);
    const ToolRun info = Pxtp({QStringLiteral("info"), package, QStringLiteral("--password"),
        QStringLiteral("pa55word"), QStringLiteral("--json")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(info.out.toUtf8()).object();
    // State 2 is the header state of a package with a user key on top of the built-in one, as
    // PackageContents::state documents.
    EXPECT_EQ(root[QStringLiteral("state")].toInt(), 2);
    // Four members, one for each file MakeSource writes.
    EXPECT_EQ(root[QStringLiteral("members")].toArray().size(), 4);
    const QJsonObject form = root[QStringLiteral("form")].toObject();
    EXPECT_EQ(form[QStringLiteral("title")].toString(), QStringLiteral("Demo form"));
    EXPECT_EQ(form[QStringLiteral("version")].toString(), QStringLiteral("1.2"));
    // One page p1 and one dataset main, as kForm declares.
    EXPECT_EQ(form[QStringLiteral("pages")].toArray().size(), 1);
    EXPECT_EQ(form[QStringLiteral("datasets")].toArray()[0].toObject()[QStringLiteral("id")].toString(),
        QStringLiteral("main"));
    const QJsonArray instances = root[QStringLiteral("instances")].toArray();
    // kData holds one instance, and its name value comes back intact through JSON, non-ASCII
    // letter included.
    ASSERT_EQ(instances.size(), 1);
    EXPECT_EQ(instances[0].toObject()[QStringLiteral("values")].toObject()[QStringLiteral("name")].toString(),
        QString::fromUtf8("Jürgen"));

    // The password can come from standard input instead of the command line.
    const ToolRun fromInput = RunTool(QStringLiteral(PXTP_PROGRAM),
        {QStringLiteral("info"), package, QStringLiteral("--password"), QStringLiteral("-")},
        {{}, QByteArray("pa55word\n"), 60000});
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err.toStdString();

    // --password=value is the one-argument spelling. The text output shows the state, the title
    // with version, and each value as name = value.
    const ToolRun text = Pxtp({QStringLiteral("info"), package, QStringLiteral("--password=pa55word")});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("state 2"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Demo form, version 1.2"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QString::fromUtf8("name = Jürgen"))) << text.out.toStdString();
}

// A value's line break is a line break in what info prints, and a "<br>"
// the data holds is text, in the listing and in --json.
TEST_F(PxtpTool, InfoShowsLineBreaksOfValuesAsLineBreaks)
{
    const QString folder = Path(QStringLiteral("breaks"));
    WriteAll(folder + "/form.pxt", kForm);
    QByteArray data(kData);
    // The value becomes an escaped <br>, a literal CRLF and a CR LF written as character
    // references. The expected value has a single \n at both breaks, so the referenced CR LF is
    // also shown as one line break.
    data.replace("J\xC3\xBCrgen", "A &lt;br&gt; B\r\nC&#x0D;&#x0A;D");
    WriteAll(folder + "/defaultData.xml", data);
    const QString package = Path(QStringLiteral("breaks.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);

    const ToolRun json = Pxtp({QStringLiteral("info"), package, QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(root[QStringLiteral("instances")]
                  .toArray()[0]
                  .toObject()[QStringLiteral("values")]
                  .toObject()[QStringLiteral("name")]
                  .toString(),
        QStringLiteral("A <br> B\nC\nD"));
    const ToolRun text = Pxtp({QStringLiteral("info"), package});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // In the text listing a continuation line is indented six spaces, two more than the four
    // before name =.
    EXPECT_TRUE(text.out.contains(QStringLiteral("    name = A <br> B\n      C\n      D\n"))) << text.out.toStdString();
}

TEST_F(PxtpTool, IndependentlyBuiltPackagesOpen)
{
    const QString source = MakeSource();
    QStringList members;
    // Each member is given to the oracle as name=path, the name being the relative path Tree
    // produced.
    for (const auto& [name, bytes] : Tree(source)) {
        members.append(name + u'=' + source + u'/' + name);
    }
    // '-' makes the oracle build a package with no user key, while 'user key 1234' adds one. The
    // tool then needs that same text after --password.
    for (const QString& user : {QStringLiteral("-"), QStringLiteral("user key 1234")}) {
        const QString package = Path(QStringLiteral("py.pxtp"));
        const ToolRun made
            = Oracle(QStringList {QStringLiteral("pack"), package, QStringLiteral("Rq7mWz2kTb9"), user} + members);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        QStringList pw;
        if (user != QLatin1String("-")) {
            pw = {QStringLiteral("--password"), user};
        }
        // The output folder is o0 or o2, by the count of password arguments, so each round unpacks
        // into its own folder.
        const QString out = Path(QStringLiteral("o") + QString::number(pw.size()));
        const ToolRun unpack = Pxtp(QStringList {QStringLiteral("unpack"), package, out} + pw);
        ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
        EXPECT_EQ(Tree(out), Tree(source));
        EXPECT_EQ(Pxtp(QStringList {QStringLiteral("verify"), package} + pw).exitCode, 0);
    }
}

TEST_F(PxtpTool, FailuresAreMessagesAndChangeNothing)
{
    const QString package = Path(QStringLiteral("p.pxtp"));
    ASSERT_EQ(
        Pxtp({QStringLiteral("pack"), MakeSource(), package, QStringLiteral("--password"), QStringLiteral("right one")})
            .exitCode,
        0);
    const QByteArray packageBytes = ReadAll(package);
    const QString out = Path(QStringLiteral("out"));
    // A file already in the output folder, so the test can see that every failed run below leaves
    // it untouched.
    WriteAll(out + "/form.pxt", "what was there");

    // When the package needs a user key and none is given, the run ends with exit 1 and a message
    // naming --password.
    const ToolRun noPassword = Pxtp({QStringLiteral("unpack"), package, out});
    EXPECT_EQ(noPassword.exitCode, 1);
    EXPECT_TRUE(noPassword.err.contains(QStringLiteral("--password"))) << noPassword.err.toStdString();

    const ToolRun wrong
        = Pxtp({QStringLiteral("unpack"), package, out, QStringLiteral("--password"), QStringLiteral("wrong")});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("wrong password"))) << wrong.err.toStdString();

    QByteArray corrupt = packageBytes;
    // Flips the 0x40 bit of the byte at the middle of the file. The test asks only for exit 1 and
    // some message on standard error.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x40);
    WriteAll(Path(QStringLiteral("corrupt.pxtp")), corrupt);
    const ToolRun damaged = Pxtp({QStringLiteral("verify"), Path(QStringLiteral("corrupt.pxtp")),
        QStringLiteral("--password"), QStringLiteral("right one")});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_FALSE(damaged.err.isEmpty());

    // A file cut five bytes short is reported as truncated or damaged.
    WriteAll(Path(QStringLiteral("cut.pxtp")), packageBytes.left(packageBytes.size() - 5));
    const ToolRun cut = Pxtp({QStringLiteral("info"), Path(QStringLiteral("cut.pxtp")), QStringLiteral("--password"),
        QStringLiteral("right one")});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.err.contains(QStringLiteral("truncated or damaged"))) << cut.err.toStdString();

    // An empty zip archive, its end record's signature followed by zeros, 22 bytes in all. It has
    // no package header, so the message begins like the one ReadPackage gives for a missing
    // header.
    WriteAll(Path(QStringLiteral("plain.zip")), "PK\x05\x06" + QByteArray(18, '\0'));
    const ToolRun notPackage = Pxtp({QStringLiteral("info"), Path(QStringLiteral("plain.zip"))});
    EXPECT_EQ(notPackage.exitCode, 1);
    EXPECT_TRUE(notPackage.err.contains(QStringLiteral("Unable to decrypt the file."))) << notPackage.err.toStdString();

    // Nothing on disk changed: the package keeps its bytes, and out still holds only its one file
    // with its old text.
    EXPECT_EQ(ReadAll(package), packageBytes);
    EXPECT_EQ(ReadAll(out + "/form.pxt"), QByteArray("what was there"));
    EXPECT_EQ(Tree(out).size(), 1u);
}

// Unpacking writes only new files inside its folder: a file that is there,
// a second member of the same name, or a link out of the folder refuses the
// whole unpack before anything is written.
TEST_F(PxtpTool, UnpackNeverReplacesOrLeavesItsFolder)
{
    const QString source = MakeSource();
    const QString package = Path(QStringLiteral("p.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), source, package}).exitCode, 0);

    // One of the package's names already stands in the folder. The whole unpack is refused, the
    // message names that file, and the folder still holds only it.
    const QString existing = Path(QStringLiteral("existing"));
    WriteAll(existing + "/defaultData.xml", "the user's own data");
    const ToolRun over = Pxtp({QStringLiteral("unpack"), package, existing});
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_TRUE(over.err.contains(QStringLiteral("defaultData.xml"))) << over.err.toStdString();
    EXPECT_EQ(ReadAll(existing + "/defaultData.xml"), QByteArray("the user's own data"));
    EXPECT_EQ(Tree(existing).size(), 1u);

    // A target path that is a file, not a folder, is refused and the file keeps its text.
    const QString file = Path(QStringLiteral("a-file"));
    WriteAll(file, "not a folder");
    const ToolRun notFolder = Pxtp({QStringLiteral("unpack"), package, file});
    EXPECT_EQ(notFolder.exitCode, 1);
    EXPECT_TRUE(notFolder.err.contains(QStringLiteral("is not a folder"))) << notFolder.err.toStdString();
    EXPECT_EQ(ReadAll(file), QByteArray("not a folder"));

    const QString outside = Path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString linked = Path(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(linked));
    // linked/Attachments_001 is a symbolic link to outside, so the member Attachments_001/scan.bin
    // would land outside the target. The unpack is refused naming it. No member is written, not
    // even form.pxt, and outside stays empty.
    ASSERT_TRUE(QFile::link(outside, linked + "/Attachments_001"));
    const ToolRun link = Pxtp({QStringLiteral("unpack"), package, linked});
    EXPECT_EQ(link.exitCode, 1);
    EXPECT_TRUE(link.err.contains(QStringLiteral("scan.bin"))) << link.err.toStdString();
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(linked + "/form.pxt"));

    // A folder entry behind the link is refused as well: no folder appears
    // outside.
    const QString withFolder = Path(QStringLiteral("folder.pxtp"));
    // The member spec with a trailing slash and nothing after '=' makes the oracle write a folder
    // entry behind the linked folder.
    ASSERT_EQ(Oracle({QStringLiteral("pack"), withFolder, QStringLiteral("Rq7mWz2kTb9"), QStringLiteral("-"),
                         QStringLiteral("Attachments_001/new/=")})
                  .exitCode,
        0);
    const ToolRun folderLink = Pxtp({QStringLiteral("unpack"), withFolder, linked});
    EXPECT_EQ(folderLink.exitCode, 1);
    EXPECT_TRUE(QDir(outside).isEmpty());

    // Two members of the same name a.txt, taken from different files. unpack refuses the package
    // and writes neither.
    const QString twice = Path(QStringLiteral("twice.pxtp"));
    WriteAll(Path(QStringLiteral("one")), "first");
    WriteAll(Path(QStringLiteral("two")), "second");
    ASSERT_EQ(Oracle({QStringLiteral("pack"), twice, QStringLiteral("Rq7mWz2kTb9"), QStringLiteral("-"),
                         QStringLiteral("a.txt=") + Path(QStringLiteral("one")),
                         QStringLiteral("a.txt=") + Path(QStringLiteral("two"))})
                  .exitCode,
        0);
    const QString fresh = Path(QStringLiteral("fresh"));
    const ToolRun duplicate = Pxtp({QStringLiteral("unpack"), twice, fresh});
    EXPECT_EQ(duplicate.exitCode, 1);
    EXPECT_TRUE(duplicate.err.contains(QStringLiteral("a.txt"))) << duplicate.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh + "/a.txt"));
}

TEST_F(PxtpTool, VerifyFindsBadCrcsAndInvalidDocuments)
{
    const QString source = MakeSource();
    const QString corrupt = Path(QStringLiteral("crc.pxtp"));
    // pack-corrupt builds a package whose form.pxt carries a wrong CRC. verify must fail and name
    // the member.
    ASSERT_EQ(Oracle({QStringLiteral("pack-corrupt"), corrupt, QStringLiteral("Rq7mWz2kTb9"),
                         QStringLiteral("form.pxt=") + source + "/form.pxt"})
                  .exitCode,
        0);
    const ToolRun crc = Pxtp({QStringLiteral("verify"), corrupt});
    EXPECT_EQ(crc.exitCode, 1);
    EXPECT_TRUE(crc.err.contains(QStringLiteral("form.pxt"))) << crc.err.toStdString();
    // info still describes the package, and its exit status tells of the damage.
    for (const QStringList& json : {QStringList(), QStringList {QStringLiteral("--json")}}) {
        const ToolRun info = Pxtp(QStringList {QStringLiteral("info"), corrupt} + json);
        EXPECT_EQ(info.exitCode, 1) << json.join(u' ').toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("form.pxt"))) << info.out.toStdString();
        EXPECT_TRUE(info.err.contains(QStringLiteral("form.pxt is damaged"))) << info.err.toStdString();
    }

    // Each case packs kForm plus one member it writes or replaces. verify must fail and name that
    // member, or the document found missing.
    const struct {
        const char* what;
        const char* member;
        const char* text;
        const char* expected;
    } cases[] = {
        {"data row with an unknown child", "defaultData.xml",
            "<xml-data xmlns='http://schemas.orvane.example/pxt/xml-data-1.0.xsd'><instance><datarow><x/></datarow>"
            "</instance></xml-data>",
            "defaultData.xml"},
        {"document type declaration", "defaultData.xml",
            "<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><xml-data>&e;</xml-data>", "defaultData.xml"},
        {"form of no known namespace", "form.pxt", "<form xmlns='urn:other'/>", "form.pxt"},
        {"not well-formed", "form-package.xml", "<form-package>", "form-package.xml"},
        {"form-server form without its info document", "form.pxt",
            "<form xmlns='http://schemas.orvane.example/pxt/form-2.5.xsd'/>", "info.xml"},
        {"form-server form without its layout member", "form.pxt",
            "<form xmlns='http://schemas.vek.example/vek/3.2/form/form'/>", "layout member"},
    };
    for (const auto& c : cases) {
        const QString folder = Path(QStringLiteral("case"));
        // The case folder is removed first, so a member written by an earlier case, such as
        // form-package.xml, does not carry over.
        QDir(folder).removeRecursively();
        WriteAll(folder + "/form.pxt", kForm);
        // When member is form.pxt, this writes over the kForm written just before.
        WriteAll(folder + u'/' + QString::fromLatin1(c.member), c.text);
        const QString package = Path(QStringLiteral("case.pxtp"));
        ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0) << c.what;
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        EXPECT_EQ(verify.exitCode, 1) << c.what;
        EXPECT_TRUE(verify.err.contains(QString::fromLatin1(c.expected))) << c.what << ": " << verify.err.toStdString();
        // The external entity of the DOCTYPE case must not be expanded into the message. The text
        // searched for is how lines of that system file begin.
        EXPECT_FALSE(verify.err.contains(QStringLiteral("root:"))) << c.what;
    }
}

// verify holds a package to what the program makes of it: layouts that
// stand only in a language variant the program shows (French) are there; a
// layout that is not well-formed XML, which the program draws only up to
// its fault, and a second control of an id in a segment, which the program
// leaves out, fail, each named by member and place.
TEST_F(PxtpTool, VerifyAgreesWithWhatTheProgramShows)
{
    // The leave-request sample in the source tree is copied member by member, five files, into a
    // fresh folder for each scenario.
    const QString sample = QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request");
    const auto copy = [&](const QString& name) {
        const QString folder = Path(name);
        for (const QString& file :
            {QStringLiteral("form.pxt"), QStringLiteral("form-package.xml"), QStringLiteral("defaultData.xml"),
                QStringLiteral("layouts/leave_p1_head.oxa"), QStringLiteral("layouts/leave_p1_body.oxa")}) {
            WriteAll(folder + u'/' + file, ReadAll(sample + u'/' + file));
        }
        return folder;
    };
    // Packs the folder into folder.pxtp beside it and returns the verify run. The pack status is
    // only EXPECTed, so a failed pack shows up as a second failure.
    const auto verify = [&](const QString& folder) {
        const QString package = folder + QStringLiteral(".pxtp");
        EXPECT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
        return Pxtp({QStringLiteral("verify"), package});
    };

    const QString french = copy(QStringLiteral("french"));
    // Renaming both layouts to _fr variants leaves no plain layout, and verify still passes
    // because French is a language variant the program shows.
    for (const char* layout : {"head", "body"}) {
        const QString name = french + QStringLiteral("/layouts/leave_p1_%1").arg(QLatin1String(layout));
        ASSERT_TRUE(QFile::rename(name + QStringLiteral(".oxa"), name + QStringLiteral("_fr.oxa")));
    }
    const ToolRun whole = verify(french);
    EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();

    const QString broken = copy(QStringLiteral("broken"));
    QByteArray body = ReadAll(broken + QStringLiteral("/layouts/leave_p1_body.oxa"));
    // Inserting '<' before position makes the element name begin with '<', so the body layout is
    // no longer well-formed.
    body.replace("<box position", "<box <position");
    WriteAll(broken + QStringLiteral("/layouts/leave_p1_body.oxa"), body);
    const ToolRun layout = verify(broken);
    EXPECT_EQ(layout.exitCode, 1);
    const qsizetype line = body.left(body.indexOf("<box <")).count('\n') + 1;
    EXPECT_TRUE(layout.err.contains(
        QStringLiteral("FAIL  layouts/leave_p1_body.oxa: not well-formed XML: line %1, column ").arg(line)))
        << layout.err.toStdString();

    const QString twice = copy(QStringLiteral("twice"));
    QByteArray form = ReadAll(twice + QStringLiteral("/form.pxt"));
    // Renaming the control entitlement to days gives a segment two controls of id days, which the
    // program shows only once.
    form.replace(
        "<control xsi:type=\"text-control\" id=\"entitlement\">", "<control xsi:type=\"text-control\" id=\"days\">");
    WriteAll(twice + QStringLiteral("/form.pxt"), form);
    const ToolRun ids = verify(twice);
    EXPECT_EQ(ids.exitCode, 1);
    EXPECT_TRUE(ids.err.contains(QStringLiteral("FAIL  form.pxt, line"))) << ids.err.toStdString();
    EXPECT_TRUE(ids.err.contains(QStringLiteral("'days'"))) << ids.err.toStdString();
}

// verify fails a member that the form names as a picture but whose first
// bytes are of no kind of picture the program reads (an SVG named ".png",
// a compressed SVG, one named in other letter case), as the program leaves
// it out; a PNG and a GIF so named pass, and so does an SVG that no field
// names (an attachment).
TEST_F(PxtpTool, VerifyFailsAPictureMemberOfAnotherKind)
{
    const QString sample = QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request");
    const QString folder = Path(QStringLiteral("pictures"));
    for (const QString& file :
        {QStringLiteral("form.pxt"), QStringLiteral("form-package.xml"), QStringLiteral("defaultData.xml"),
            QStringLiteral("layouts/leave_p1_head.oxa"), QStringLiteral("layouts/leave_p1_body.oxa")}) {
        WriteAll(folder + u'/' + file, ReadAll(sample + u'/' + file));
    }
    // An SVG body, written below under names that claim a picture.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    // p1.png holds SVG text, and pictures/p2.png starts with a gzip header. ok.png and ok.gif
    // start with their formats' signatures, padded with 32 zero bytes.
    const std::vector<std::pair<QString, QByteArray>> members {{QStringLiteral("p1.png"), svg},
        {QStringLiteral("pictures/p2.png"), QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
        {QStringLiteral("ok.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0')},
        {QStringLiteral("ok.gif"), QByteArray("GIF89a") + QByteArray(32, '\0')}};
    QByteArray controls;
    for (const auto& [name, bytes] : members) {
        WriteAll(folder + u'/' + name, bytes);
        // Each control gets the id picture0, picture1 and so on, from the count of controls
        // already built. Its href uses backslashes, e.g. pictures\p2.png, and p2 is still refused,
        // so verify resolves such a name to the member with slashes.
        controls += "<control xsi:type=\"image-control\" id=\"picture" + QByteArray::number(controls.count("<control"))
            + "\" href=\"" + QString(name).replace(u'/', u'\\').toUtf8()
            + "\"><location x=\"150\" y=\"60\" width=\"20\" height=\"15\" z-order=\"40\"/></control>\n";
    }
    // A field that names its member in other letter case: the program takes
    // that member all the same, and so does verify.
    WriteAll(folder + QStringLiteral("/P3.PNG"), svg);
    controls += "<control xsi:type=\"image-control\" id=\"pictureCase\" href=\"p3.png\"><location x=\"150\" "
                "y=\"60\" width=\"20\" height=\"15\" z-order=\"40\"/></control>\n";
    WriteAll(folder + QStringLiteral("/Attachments_001/drawing.svg"), svg);
    QByteArray form = ReadAll(folder + QStringLiteral("/form.pxt"));
    // The controls go in before the first </segment> after id="p1body", that is, into the body
    // segment of page one.
    form.insert(form.indexOf("</segment>", form.indexOf("id=\"p1body\"")), controls);
    WriteAll(folder + QStringLiteral("/form.pxt"), form);
    const QString package = folder + QStringLiteral(".pxtp");
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);

    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    EXPECT_EQ(verify.exitCode, 1);
    // Three refusals: the two SVG bodies under png names, and P3.PNG, which a control names as
    // p3.png.
    for (const char* refused : {"p1.png", "pictures/p2.png", "P3.PNG"}) {
        EXPECT_TRUE(
            verify.err.contains(QStringLiteral("FAIL  %1: named as a picture, but not a picture this program reads")
                                    .arg(QLatin1String(refused))))
            << verify.err.toStdString();
    }
    // Passing members list the checks that ran in parentheses: crc and picture for named pictures,
    // crc alone for the SVG attachment that no control names.
    for (const char* passed : {"ok.png (crc; picture)", "ok.gif (crc; picture)", "Attachments_001/drawing.svg (crc)"}) {
        EXPECT_TRUE(verify.out.contains(QStringLiteral("ok    %1").arg(QLatin1String(passed))))
            << verify.out.toStdString();
    }
    // 3 failures, one for each refused member.
    EXPECT_TRUE(verify.out.contains(QStringLiteral("3 failures"))) << verify.out.toStdString();
}

// info reads what it shows, the documents, as the program's open does, and
// list reads no member: an attachment whose data are damaged is not read, so
// both describe the package and succeed, while verify reads every member and
// finds it, with the members around it checked.
TEST_F(PxtpTool, InfoAndListReadOnlyWhatTheyShow)
{
    const QString source = MakeSource();
    // Two kinds of damage to scan.bin: a wrong CRC and broken deflate data. The other two members
    // are intact in both packages.
    for (const char* kind : {"crc", "deflate"}) {
        SCOPED_TRACE(kind);
        const QString package = Path(QStringLiteral("damaged.pxtp"));
        ASSERT_EQ(
            Oracle({QStringLiteral("pack-damaged"), package, QStringLiteral("Rq7mWz2kTb9"), QLatin1String(kind),
                       QStringLiteral("Attachments_001/scan.bin"), QStringLiteral("form.pxt=") + source + "/form.pxt",
                       QStringLiteral("Attachments_001/scan.bin=") + source + "/Attachments_001/scan.bin",
                       QStringLiteral("defaultData.xml=") + source + "/defaultData.xml"})
                .exitCode,
            0);
        // info reads only the documents it shows, so the damaged scan.bin is listed but not
        // flagged, and the run exits 0.
        const ToolRun info = Pxtp({QStringLiteral("info"), package});
        EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("Attachments_001/scan.bin"))) << info.out.toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("name = Jürgen"))) << info.out.toStdString();
        EXPECT_FALSE(info.out.contains(QStringLiteral("ERROR"))) << info.out.toStdString();

        // list shows the directory and reads no member at all.
        const ToolRun list = Pxtp({QStringLiteral("list"), package});
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        // Three lines, one per member. No line is printed for the folder Attachments_001.
        EXPECT_EQ(list.out.count(u'\n'), 3) << list.out.toStdString();
        // The size comes from the directory, the 70000 bytes MakeSource gave scan.bin, shown
        // without reading the member.
        EXPECT_TRUE(list.out.contains(QStringLiteral("  Attachments_001/scan.bin  70000 bytes")))
            << list.out.toStdString();
        EXPECT_FALSE(list.out.contains(QStringLiteral("ERROR"))) << list.out.toStdString();

        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        EXPECT_EQ(verify.exitCode, 1);
        EXPECT_TRUE(verify.err.contains(QStringLiteral("FAIL  Attachments_001/scan.bin"))) << verify.err.toStdString();
        EXPECT_TRUE(verify.out.contains(QStringLiteral("ok    defaultData.xml"))) << verify.out.toStdString();
        // One failure, scan.bin, while defaultData.xml still verifies ok.
        EXPECT_TRUE(verify.out.contains(QStringLiteral("1 failure"))) << verify.out.toStdString();
    }
}

TEST_F(PxtpTool, CommandLineErrors)
{
    // Each argument list is a usage error: none, an unknown command, info without a package, pack
    // with one path, --password without its value, and an unknown option. Each must exit 2 with
    // usage on standard error.
    const QStringList bad[] = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("info")},
        {QStringLiteral("pack"), QStringLiteral("only-one")},
        {QStringLiteral("info"), QStringLiteral("x"), QStringLiteral("--password")},
        {QStringLiteral("verify"), QStringLiteral("x"), QStringLiteral("--unknown")},
    };
    for (const QStringList& args : bad) {
        const ToolRun run = Pxtp(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage:")));
    }
    const ToolRun missing
        = Pxtp({QStringLiteral("pack"), Path(QStringLiteral("none")), Path(QStringLiteral("x.pxtp"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("x.pxtp"))));
    // A password of one repeated character is refused with a message about the same character.
    const ToolRun weak = Pxtp({QStringLiteral("pack"), MakeSource(), Path(QStringLiteral("x.pxtp")),
        QStringLiteral("--password"), QStringLiteral("aaaa")});
    EXPECT_EQ(weak.exitCode, 1);
    EXPECT_TRUE(weak.err.contains(QStringLiteral("same character"))) << weak.err.toStdString();
    // Code page 1252 would turn these into question marks, which would then
    // open the package.
    const ToolRun unheld = Pxtp({QStringLiteral("pack"), MakeSource(), Path(QStringLiteral("x.pxtp")),
        QStringLiteral("--password"), QString::fromUtf8("пароль")});
    EXPECT_EQ(unheld.exitCode, 1);
    EXPECT_TRUE(unheld.err.contains(QStringLiteral("1252"))) << unheld.err.toStdString();
    // None of the refused packs created x.pxtp.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("x.pxtp"))));
}

TEST_F(PxtpTool, HelpAndVersionGoToStandardOutput)
{
    // --help and -h print usage to standard output and exit 0 with standard error empty, unlike
    // the usage errors, which go to standard error with status 2.
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ToolRun help = Pxtp({flag});
        EXPECT_EQ(help.exitCode, 0) << flag.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("usage: pxtp info"))) << help.out.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    }
    const ToolRun version = Pxtp({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("pxtp "))) << version.out.toStdString();
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
}

// An empty password would silently make a package without one: refused,
// however it is given, and nothing is written.
TEST_F(PxtpTool, EmptyPasswordIsRefused)
{
    const QString source = MakeSource();
    const QString package = Path(QStringLiteral("p.pxtp"));
    for (const QStringList& password :
        {QStringList {QStringLiteral("--password"), QString()}, QStringList {QStringLiteral("--password=")}}) {
        const ToolRun run = Pxtp(QStringList {QStringLiteral("pack"), source, package} + password);
        EXPECT_EQ(run.exitCode, 2) << password.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("password is empty"))) << run.err.toStdString();
    }
    // A password read from standard input that is only a newline is empty as well, and the package
    // never appears.
    const ToolRun fromInput = RunTool(QStringLiteral(PXTP_PROGRAM),
        {QStringLiteral("pack"), source, package, QStringLiteral("--password"), QStringLiteral("-")},
        {{}, QByteArray("\n"), 60000});
    EXPECT_EQ(fromInput.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(package));
}

// What pack leaves out it names: empty folders and symbolic links. The form
// description is found by the reader's rule (its name without case).
TEST_F(PxtpTool, PackNamesWhatItLeavesOut)
{
    const QString source = Path(QStringLiteral("src"));
    // The form is FORM.PXT in capitals. pack finds it regardless of case, so it gives no warning
    // about a missing form.pxt.
    WriteAll(source + "/FORM.PXT", kForm);
    WriteAll(source + "/defaultData.xml", kData);
    // An empty folder and a symbolic link are left out and named on standard error. The package
    // holds 2 members, the form and the data.
    ASSERT_TRUE(QDir().mkpath(source + "/Attachments_001"));
    ASSERT_TRUE(QFile::link(source + "/defaultData.xml", source + "/linked.xml"));
    const QString package = Path(QStringLiteral("p.pxtp"));
    const ToolRun pack = Pxtp({QStringLiteral("pack"), source, package});
    ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    EXPECT_TRUE(pack.out.contains(QStringLiteral("2 members"))) << pack.out.toStdString();
    EXPECT_TRUE(pack.err.contains(QStringLiteral("Attachments_001 is an empty folder"))) << pack.err.toStdString();
    EXPECT_TRUE(pack.err.contains(QStringLiteral("linked.xml is a symbolic link"))) << pack.err.toStdString();
    EXPECT_FALSE(pack.err.contains(QStringLiteral("has no form.pxt"))) << pack.err.toStdString();
    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();

    const QString noForm = Path(QStringLiteral("noform"));
    // A folder whose only form is myform.pxt still packs with status 0, with a warning that there
    // is no form.pxt.
    WriteAll(noForm + "/myform.pxt", kForm);
    const ToolRun without = Pxtp({QStringLiteral("pack"), noForm, Path(QStringLiteral("q.pxtp"))});
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_TRUE(without.err.contains(QStringLiteral("has no form.pxt"))) << without.err.toStdString();
}

// What a package cannot hold is refused before anything is written, naming
// the file and the limit: a name that is not UTF-8, members past 4 GiB
// (sparse files: their sizes are known before a byte is read) and more
// members than the archive's directory counts.
TEST_F(PxtpTool, PackRefusesWhatAPackageCannotHoldBeforeWriting)
{
    // Qt cannot name the file that is not UTF-8 to remove it with the
    // temporary folder.
    const QByteArray notUtf8 = QFile::encodeName(Path(QStringLiteral("src1"))) + "/Bericht_\xE4.txt";
    // unlink removes the file with the Latin-1 byte in its name when the test body ends, before
    // the fixture's QTemporaryDir cleans up.
    const auto removeNotUtf8 = qScopeGuard([&notUtf8] { ::unlink(notUtf8.constData()); });
    // Each case fills its own source folder beside a form.pxt. pack must fail with the message in
    // told and leave its output folder empty.
    const struct {
        const char* what;
        std::function<void(const QByteArray&)> fill;
        QString told;
    } cases[] = {
        {"a name that is not UTF-8",
            [&notUtf8](const QByteArray&) {
                // O_EXCL makes creation fail if the file exists, so a leftover file becomes a
                // failed assertion rather than a silent reuse.
                const int fd = ::open(notUtf8.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
                ASSERT_GE(fd, 0);
                ::close(fd);
            },
            QStringLiteral("Bericht_\\xE4.txt: the name is not UTF-8")},
        {"members past 4 GiB",
            [](const QByteArray& folder) {
                // Sixteen files of 256 MiB each, 4 GiB together. The message names big16.bin, the
                // file that brings the total to 16 × 256 MiB.
                for (int i = 1; i <= 16; ++i) {
                    const QByteArray name
                        = folder + QByteArray("/big") + QByteArray::number(i).rightJustified(2, '0') + ".bin";
                    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
                    ASSERT_GE(fd, 0);
                    // ftruncate sets the size without writing data. The files take almost no disk
                    // space, yet pack sees their full sizes.
                    ASSERT_EQ(::ftruncate(fd, off_t(256) << 20), 0);
                    ::close(fd);
                }
            },
            QStringLiteral("a package cannot pass 4 GiB, and its members pass that with 'big16.bin'")},
        {"more members than a package holds",
            [](const QByteArray& folder) {
                // 65534 empty files m00000 to m65533 beside form.pxt. The message names m65533 as
                // the first member beyond what the directory counts.
                for (int i = 0; i < 65534; ++i) {
                    const QByteArray name = folder + "/m" + QByteArray::number(i).rightJustified(5, '0');
                    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
                    ASSERT_GE(fd, 0);
                    ::close(fd);
                }
            },
            QStringLiteral("members, and 'm65533' is the first one beyond them")},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = Path(QStringLiteral("src%1").arg(++number));
        WriteAll(source + "/form.pxt", kForm);
        // The folder is passed as encoded bytes so the fill functions can hand it to POSIX calls.
        c.fill(QFile::encodeName(source));
        const QString out = Path(QStringLiteral("out%1").arg(number));
        ASSERT_TRUE(QDir().mkpath(out));
        const ToolRun pack = Pxtp({QStringLiteral("pack"), source, out + "/p.pxtp"});
        EXPECT_EQ(pack.exitCode, 1) << pack.out.toStdString();
        EXPECT_TRUE(pack.err.contains(c.told)) << pack.err.toStdString();
        // A member is never called the archive.
        EXPECT_FALSE(pack.err.contains(QStringLiteral("The archive"))) << pack.err.toStdString();
        // The output folder stays empty, hidden and system entries included, so no partial or
        // temporary package remains.
        EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
}

// Members keep their roles: a file among the attachments or an export that
// happens to end in ".xml" is no package document, while a layout document
// must be one, in either of its forms.
TEST_F(PxtpTool, VerifyChecksMembersByTheirRoles)
{
    const QString folder = Path(QStringLiteral("legal"));
    WriteAll(folder + "/form.pxt", kForm);
    WriteAll(folder + "/defaultData.xml", kData);
    // An info.xml under Attachments_001 that is not XML, and an export.xml of semicolon-separated
    // text. Neither sits where a package document does, so both verify on CRC alone.
    WriteAll(folder + "/Attachments_001/info.xml", "a note, not the info document <");
    WriteAll(folder + "/export.xml", "name;value\nname;J\xC3\xBCrgen\n");
    // A binary layout document as the library writes it, and layout XML that
    // begins, as the library's own XML does, with a document type line (which
    // the program's strict XML layer would refuse).
    QFile kvdf(QStringLiteral(SAMPLE_KVDF));
    // SAMPLE_KVDF names a binary layout document, copied in as layouts/binary.oxa.
    ASSERT_TRUE(kvdf.open(QIODevice::ReadOnly)) << SAMPLE_KVDF;
    WriteAll(folder + "/layouts/binary.oxa", kvdf.readAll());
    // An XML layout whose second line is a document type line. verify accepts it as a layout
    // document of one page.
    WriteAll(folder + "/layouts/page.oxa",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE s-oxa SYSTEM \"s-oxa.dtd\">\n"
        "<s-oxa version=\"1.06.002\"><page id=\"p1\" size=\"8.27,11.69,in\"/></s-oxa>\n");
    const QString legal = Path(QStringLiteral("legal.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, legal}).exitCode, 0);
    const ToolRun verify = Pxtp({QStringLiteral("verify"), legal});
    EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString() << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("ok    Attachments_001/info.xml (crc)")))
        << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("ok    export.xml (crc)"))) << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("layouts/binary.oxa (crc; layout document, 1 page)")))
        << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("layouts/page.oxa (crc; layout document, 1 page)")))
        << verify.out.toStdString();

    // One junk layout: one failure, and the count says so in the singular.
    WriteAll(folder + "/layouts/junk.oxa", "\x01\x02\x03 no layout");
    const QString junk = Path(QStringLiteral("junk.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, junk}).exitCode, 0);
    const ToolRun one = Pxtp({QStringLiteral("verify"), junk});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_TRUE(one.err.contains(QStringLiteral("FAIL  layouts/junk.oxa"))) << one.err.toStdString();
    EXPECT_TRUE(one.out.contains(QStringLiteral(": 1 failure\n"))) << one.out.toStdString();

    // A second bad layout, <form/>, which is XML but no layout, makes 2 failures.
    WriteAll(folder + "/layouts/more.oxa", "<form/>");
    const QString two = Path(QStringLiteral("two.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, two}).exitCode, 0);
    const ToolRun twoFailures = Pxtp({QStringLiteral("verify"), two});
    EXPECT_TRUE(twoFailures.out.contains(QStringLiteral(": 2 failures\n"))) << twoFailures.out.toStdString();
}

// The tool parses with the program's node budget (3,000,000 nodes of a
// form's documents): a form within the bytes of one document but made of
// more empty elements than that is refused by info and verify, naming the
// setting, and not parsed whole.
TEST_F(PxtpTool, InfoAndVerifyHoldTheFormToTheNodeBudget)
{
    const QString folder = Path(QStringLiteral("crowded"));
    QByteArray form(kForm);
    QByteArray empty;
    // 3,100,000 empty <a/> elements of 4 bytes each, about 12.4 MB. That is more nodes than the
    // budget, yet under the 16 MiB checked below.
    for (int i = 0; i < 3100000; ++i) {
        empty += "<a/>";
    }
    form.replace("</form>", empty + "</form>");
    ASSERT_LT(form.size(), 16 << 20);
    WriteAll(folder + "/form.pxt", form);
    WriteAll(folder + "/defaultData.xml", kData);
    const QString package = Path(QStringLiteral("crowded.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);

    const ToolRun info = Pxtp({QStringLiteral("info"), package, QStringLiteral("--json")});
    const QJsonObject root = QJsonDocument::fromJson(info.out.toUtf8()).object();
    // toBool(true) makes a missing loads key count as true. The expectation thus holds only when
    // the JSON says loads is false.
    EXPECT_FALSE(root.value(QStringLiteral("loads")).toBool(true)) << info.out.toStdString();
    // No form object is given when the form did not load.
    EXPECT_FALSE(root.contains(QStringLiteral("form"))) << info.out.toStdString();
    EXPECT_TRUE(info.err.contains(QStringLiteral("Package/MaxDocumentNodes"))) << info.err.toStdString();

    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_TRUE(verify.err.contains(QStringLiteral("FAIL  form.pxt"))) << verify.err.toStdString();
    // The failure is stated in nodes, and defaultData.xml is still checked and passes.
    EXPECT_TRUE(verify.err.contains(QStringLiteral("more than 2000000 nodes"))) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("ok    defaultData.xml"))) << verify.out.toStdString();
}

// A document refused only for its size is not called ill-formed: verify
// names the limit (its setting) that refused it, for a form past the bytes
// of one document and for a data document whose records hold more than the
// data of a form may (a million and a half empty records).
TEST_F(PxtpTool, VerifyNamesTheLimitThatRefusedADocument)
{
    QByteArray largeForm(kForm);
    // 17 MiB of blanks push the form past the bytes of one document while it stays well-formed.
    largeForm.replace("</form>", QByteArray(17 << 20, ' ') + "</form>");
    QByteArray manyRecords(kData);
    // 1,450,000 empty <instance/> records of 11 bytes each, about 15.95 MB, under the 16 MiB the
    // next line asserts.
    manyRecords.replace("</xml-data>", QByteArray("<instance/>").repeated(1450000) + "</xml-data>");
    ASSERT_LT(manyRecords.size(), 16 << 20);
    const struct {
        const char* what;
        QByteArray form;
        QByteArray data;
        const char* member;
        const char* setting;
    } cases[] = {
        {"a large form", largeForm, kData, "form.pxt", "Package/MaxDocumentMiB"},
        {"many records", kForm, manyRecords, "defaultData.xml", "Package/MaxDataMiB"},
    };
    // A million records are slow to read for a package of a few KB: the
    // opening's clock would refuse them first (as the program does), so it
    // is raised here, in settings of the test's own, to reach the limit of
    // the data, which is lowered to keep the package small.
    const QString config = Path(QStringLiteral("config"));
    // A settings file under the test's own XDG_CONFIG_HOME raises MaxOpenMs to 3600000, an hour,
    // and sets MaxDataMiB to 128. The tool reads its settings from that folder.
    WriteAll(config + "/Orvane/PXT Rerori.ini", "[Work]\nMaxOpenMs=3600000\n[Package]\nMaxDataMiB=128\n");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // Puts XDG_CONFIG_HOME back as it was, or unsets it if it was unset, so the tests after this
    // one read their usual settings.
    const auto restore = qScopeGuard([&configBefore] {
        if (configBefore.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", configBefore);
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = Path(QString::fromLatin1(c.member));
        WriteAll(folder + "/form.pxt", c.form);
        WriteAll(folder + "/defaultData.xml", c.data);
        const QString package = folder + QStringLiteral(".pxtp");
        ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        EXPECT_EQ(verify.exitCode, 1);
        EXPECT_TRUE(verify.err.contains(QStringLiteral("FAIL  %1: refused").arg(QString::fromLatin1(c.member))))
            << verify.err.toStdString();
        EXPECT_TRUE(verify.err.contains(QString::fromLatin1(c.setting))) << verify.err.toStdString();
        EXPECT_FALSE(verify.err.contains(QStringLiteral("line 0"))) << verify.err.toStdString();
        EXPECT_FALSE(verify.err.contains(QStringLiteral("well-formed"))) << verify.err.toStdString();
    }
}

// verify holds a package to the program's clock for opening it (the same
// rule, the same settings): a register that reads in time verifies, and
// under a limit of a millisecond it fails, naming the setting.
TEST_F(PxtpTool, VerifyReadsUnderTheOpeningsClock)
{
    QByteArray records(kData);
    QByteArray rows;
    // 20000 records, each an instance with one datarow, plus the one in kData, so verify reports
    // 20001 instances.
    for (int i = 0; i < 20000; ++i) {
        rows += "<instance><datarow><key>k" + QByteArray::number(i) + "</key></datarow></instance>";
    }
    records.replace("</xml-data>", rows + "</xml-data>");
    const QString folder = Path(QStringLiteral("register"));
    WriteAll(folder + "/form.pxt", kForm);
    WriteAll(folder + "/defaultData.xml", records);
    const QString package = folder + QStringLiteral(".pxtp");
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&configBefore] {
        if (configBefore.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", configBefore);
        }
    });
    // The first settings file has an empty MaxOpenMs= line, under which verify passes. The second
    // allows one millisecond, and verify fails naming the setting.
    for (const char* limit : {"", "1"}) {
        SCOPED_TRACE(limit);
        const QString config = Path(QStringLiteral("config-%1").arg(QString::fromLatin1(limit)));
        WriteAll(config + "/Orvane/PXT Rerori.ini", QByteArray("[Work]\nMaxOpenMs=") + limit + "\n");
        // Set before each run so the tool reads this round's settings folder; the guard above
        // restores the variable at the end.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        if (*limit == '\0') {
            EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
            EXPECT_TRUE(verify.out.contains(QStringLiteral("20001 instances"))) << verify.out.toStdString();
        } else {
            EXPECT_EQ(verify.exitCode, 1);
            EXPECT_TRUE(verify.err.contains(QStringLiteral("FAIL  reading the package takes longer")))
                << verify.err.toStdString();
            EXPECT_TRUE(verify.err.contains(QStringLiteral("Work/MaxOpenMs"))) << verify.err.toStdString();
        }
    }
}

// A package whose register's records each carry a thousand attributes of
// another namespace (cheap to deflate, costly to parse: the parser compares
// each attribute of a tag with every one before it).
QString PackAttributedRegister(const QString& folder)
{
    QByteArray attributes;
    // 998 attributes o:a0 to o:a997 on each of 2000 instances. The text is highly repetitive, so
    // the package stays under the 1 MiB asserted below.
    for (int i = 0; i < 998; ++i) {
        attributes += " o:a" + QByteArray::number(i) + "=\"x\"";
    }
    QByteArray rows;
    for (int i = 0; i < 2000; ++i) {
        rows += "<instance" + attributes + "><datarow><key>k" + QByteArray::number(i) + "</key></datarow></instance>";
    }
    QByteArray records(kData);
    // The prefix o is bound to urn:other on the root, so every attribute is namespaced and the
    // document stays well-formed.
    records.replace("<xml-data ", "<xml-data xmlns:o=\"urn:other\" ");
    records.replace("</xml-data>", rows + "</xml-data>");
    WriteAll(folder + "/form.pxt", kForm);
    WriteAll(folder + "/defaultData.xml", records);
    const QString package = folder + QStringLiteral(".pxtp");
    EXPECT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
    EXPECT_LT(QFileInfo(package).size(), 1 << 20);
    return package;
}

// Such a register is read under the opening's clock as any other: verify
// stops where the program stops, and names the setting. At the settings as
// they come its records are charged for what their tags cost the parser, not
// as honest text of their size, and it is stopped as well; with a small
// limit, all the more.
TEST_F(PxtpTool, VerifyStopsAManyAttributedRegisterAtTheOpeningsClock)
{
    const QString package = PackAttributedRegister(Path(QStringLiteral("attributed")));
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&configBefore] {
        if (configBefore.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", configBefore);
        }
    });
    // As they come, and a tenth of a second for opening it: far less than
    // its records take.
    const struct {
        const char* name;
        // defaults uses an empty settings file, and small allows 100 ms. The package must fail on
        // the clock in both.
        QByteArray settings;
    } cases[] = {
        {"defaults", ""},
        {"small", "[Work]\nMaxOpenMs=100\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = Path(QStringLiteral("config-") + QLatin1String(c.name));
        // Each case writes its own settings folder and points XDG_CONFIG_HOME at it before running
        // verify.
        WriteAll(config + "/Orvane/PXT Rerori.ini", c.settings);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        EXPECT_EQ(verify.exitCode, 1);
        EXPECT_TRUE(verify.err.contains(QStringLiteral("FAIL  reading the package takes longer")))
            << verify.err.toStdString();
        EXPECT_TRUE(verify.err.contains(QStringLiteral("Work/MaxOpenMs"))) << verify.err.toStdString();
    }
}

// A colon in a name is legal in zip and on Linux: pack writes the member,
// info and verify show it, unpack writes it out again.
TEST_F(PxtpTool, ColonNamesGoThroughEveryCommand)
{
    const QString source = MakeSource();
    // A colon inside a member name, below Attachments_001.
    const QString name = QStringLiteral("Attachments_001/Besprechung 10:30.txt");
    WriteAll(source + u'/' + name, "Protokoll");
    const QString package = Path(QStringLiteral("p.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), source, package}).exitCode, 0);
    const ToolRun info = Pxtp({QStringLiteral("info"), package});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(name)) << info.out.toStdString();
    EXPECT_EQ(Pxtp({QStringLiteral("verify"), package}).exitCode, 0);
    const QString out = Path(QStringLiteral("out"));
    const ToolRun unpack = Pxtp({QStringLiteral("unpack"), package, out});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    EXPECT_EQ(ReadAll(out + u'/' + name), QByteArray("Protokoll"));
    EXPECT_EQ(Tree(out), Tree(source));
}

// verify names, by member and line, what the form names but the package or
// its data model does not hold, which the open schemas let pass.
TEST_F(PxtpTool, VerifyNamesWhatTheFormLacksByLine)
{
    const QByteArray form = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<form xmlns=\"http://schemas.orvane.example/pxt/form-2.1.xsd\"\n"
                            "      xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"demo\">\n"
                            "  <model><dataset id=\"main\" xsi:type=\"memory-dataset\" usage=\"primary\">\n"
                            "    <element id=\"name\" xsi:type=\"string-element\">\n"
                            "      <calculaton><expression>=1</expression></calculaton>\n"
                            "    </element>\n"
                            "  </dataset></model>\n"
                            "  <page id=\"p1\"><segment id=\"s1\" height=\"40\">\n"
                            "    <overlay>layouts/none.oxa</overlay>\n"
                            "    <control xsi:type=\"text-control\" id=\"c1\">\n"
                            "      <location x=\"1\" y=\"1\" width=\"10\" height=\"5\"/>\n"
                            "      <binding dataset=\"main\" element=\"nme\"/>\n"
                            "      <visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\">\n"
                            "        <source dataset=\"main\" element=\"nmae\"/></visible>\n"
                            "    </control>\n"
                            "  </segment></page>\n"
                            "</form>\n";
    const QString folder = Path(QStringLiteral("faults"));
    WriteAll(folder + "/form.pxt", form);
    const QString package = Path(QStringLiteral("faults.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    EXPECT_EQ(verify.exitCode, 1);
    const QStringList expected = {
        QStringLiteral("FAIL  form.pxt, line 6: the data element 'name' holds <calculaton>"),
        QStringLiteral("FAIL  form.pxt, line 10: the layout document 'layouts/none.oxa' is not in the package."),
        QStringLiteral("FAIL  form.pxt, line 13: the binding names the element 'nme' of the dataset 'main'"),
        QStringLiteral("FAIL  form.pxt, line 14: the condition compares the element 'nmae'"),
    };
    for (const QString& line : expected) {
        EXPECT_TRUE(verify.err.contains(line)) << line.toStdString() << "\n" << verify.err.toStdString();
    }
    // Exactly these four FAIL lines, no more.
    EXPECT_EQ(verify.err.count(QStringLiteral("FAIL")), expected.size()) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral(": 4 failures"))) << verify.out.toStdString();
}

// A newcomer's copy of the leave request, changed as the guide's readers
// change it: verify warns, by member and line, of what the program passes
// over or leaves undrawn, and still passes the package (status 0, the
// warnings counted on its last line).
TEST_F(PxtpTool, VerifyWarnsOfWhatTheProgramPassesOver)
{
    const QString sample = QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request");
    const QString folder = Path(QStringLiteral("newcomer"));
    // Four members are copied. The plain body layout is left out, and two language variants of it
    // are written below.
    for (const QString& file : {QStringLiteral("form.pxt"), QStringLiteral("form-package.xml"),
             QStringLiteral("defaultData.xml"), QStringLiteral("layouts/leave_p1_head.oxa")}) {
        WriteAll(folder + u'/' + file, ReadAll(sample + u'/' + file));
    }
    // The description's spelling in the form's info; a language alone as the
    // default locale; the body in language variants beside a plain head.
    QByteArray form = ReadAll(folder + QStringLiteral("/form.pxt"));
    // Adds a parameter spelt multi-instance-mode, the package description's spelling, where the
    // form's own is multiInstanceMode.
    form.replace("<param name=\"showMandatoryStyle\">true</param>",
        "<param name=\"showMandatoryStyle\">true</param>\n    <param name=\"multi-instance-mode\">true</param>");
    WriteAll(folder + QStringLiteral("/form.pxt"), form);
    QByteArray description = ReadAll(folder + QStringLiteral("/form-package.xml"));
    // A bare language, de, as the default locale in place of en_EN, which verify warns it does not
    // understand.
    description.replace(">en_EN<", ">de<");
    WriteAll(folder + QStringLiteral("/form-package.xml"), description);
    const QByteArray body = ReadAll(sample + QStringLiteral("/layouts/leave_p1_body.oxa"));
    // Body variants _en and _de beside the plain head. When the language is English, the _en body
    // is chosen and the head layout is not drawn.
    for (const char* language : {"en", "de"}) {
        WriteAll(folder + QStringLiteral("/layouts/leave_p1_body_%1.oxa").arg(QLatin1String(language)), body);
    }
    const auto lineOf
        = [](const QByteArray& text, const QByteArray& part) { return text.left(text.indexOf(part)).count('\n') + 1; };

    const QString package = Path(QStringLiteral("newcomer.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    const QStringList expected = {
        QStringLiteral("warn  form.pxt, line %1: the form has no parameter 'multi-instance-mode'; it is ignored. The "
                       "form's parameter is 'multiInstanceMode'.")
            .arg(lineOf(form, "multi-instance-mode")),
        QStringLiteral("warn  form.pxt, line %1: layouts/leave_p1_head.oxa is not drawn when the language is English, "
                       "chosen by layouts/leave_p1_body_en.oxa.")
            .arg(lineOf(form, "<overlay>layouts/leave_p1_head.oxa")),
        QStringLiteral("warn  form-package.xml, line %1: the default locale 'de' is not understood")
            .arg(lineOf(description, ">de<")),
    };
    for (const QString& line : expected) {
        EXPECT_TRUE(verify.err.contains(line)) << line.toStdString() << "\n" << verify.err.toStdString();
    }
    // Exactly three warnings. With warnings alone the status stays 0.
    EXPECT_EQ(verify.err.count(QStringLiteral("warn  ")), expected.size()) << verify.err.toStdString();
    EXPECT_FALSE(verify.err.contains(QStringLiteral("FAIL"))) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("ok    the form loads: 1 page, 1 instance\n")))
        << verify.out.toStdString();
    EXPECT_TRUE(verify.out.endsWith(package + QStringLiteral(": verified, 3 warnings\n"))) << verify.out.toStdString();

    // The samples themselves verify without a word.
    for (const char* name : {"leave-request", "vehicle-registration", "control-gallery", "school-report",
             "loan-register", "seating-plan", "parcel-label"}) {
        // Each built sample under the binary folder verifies with no warning. Its last line ends
        // in verified, with no count.
        const ToolRun clean = Pxtp(
            {QStringLiteral("verify"), QStringLiteral(TESS_BINARY_DIR "/samples/%1.pxtp").arg(QLatin1String(name))});
        EXPECT_EQ(clean.exitCode, 0) << name << clean.err.toStdString();
        EXPECT_FALSE(clean.err.contains(QStringLiteral("warn"))) << name << clean.err.toStdString();
        EXPECT_TRUE(clean.out.endsWith(QStringLiteral(".pxtp: verified\n"))) << name << clean.out.toStdString();
    }
}

// The lines of verify's findings (warn and FAIL), sorted.
QStringList FindingLines(const QString& err)
{
    QStringList lines;
    // Keeps only lines that begin with a tag and two spaces, dropping ok and summary lines.
    // Sorting lets the expected list be compared whatever order verify reports in.
    for (const QString& line : err.split(u'\n')) {
        if (line.startsWith(QStringLiteral("warn  ")) || line.startsWith(QStringLiteral("FAIL  "))) {
            lines.append(line);
        }
    }
    lines.sort();
    return lines;
}

// A radio group written as three bare check boxes on one element (each
// stores true: a click ticks all three) is warned of box by box, and a
// barcode's symbology the program does not know fails, on its line: the
// control's code ("QR-Code" for "BarcodeQR", which the program draws as a
// Code 128) and the picture's symbology ("QRCode", drawn as a PDF417).
TEST_F(PxtpTool, VerifyTellsBareCheckBoxesOnOneElementAndUnknownSymbologies)
{
    const QString sample = QStringLiteral(TESS_SOURCE_DIR "/../../samples/seating-plan");
    QByteArray layout = ReadAll(sample + QStringLiteral("/seating.layout"));
    // Removes the checkGroup and checkValue params of the three seat-class boxes, turning the
    // radio group into three bare boxes on one element. The ASSERT makes sure each block is found
    // exactly as written.
    for (const char* value : {"stalls", "circle", "box"}) {
        const QByteArray params = QByteArray("<param name=\"checkGroup\">seatClass</param>\n          ")
            + "<param name=\"checkValue\">" + value + "</param>\n          ";
        ASSERT_TRUE(layout.contains(params)) << value;
        layout.replace(params, "");
    }
    // Two barcode slips: the control's code QR-Code where BarcodeQR is meant, and the symbology
    // QRCode in barcodeCode where QR-Code is meant.
    layout.replace("code=\"BarcodeQR\"", "code=\"QR-Code\"");
    layout.replace("<param name=\"barcodeCode\">QR-Code</param>", "<param name=\"barcodeCode\">QRCode</param>");
    const QString folder = Path(QStringLiteral("seating"));
    for (const char* name : {"form.pxt", "form-package.xml", "defaultData.xml"}) {
        WriteAll(folder + u'/' + QLatin1String(name), ReadAll(sample + u'/' + QLatin1String(name)));
    }
    WriteAll(folder + QStringLiteral("/seating.layout"), layout);
    const QString package = Path(QStringLiteral("seating.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    // Counts in the changed layout, after every edit, so the line matches what verify reads.
    const auto lineOf = [&layout](const char* marker) { return layout.left(layout.indexOf(marker)).count('\n') + 1; };
    QStringList expected;
    for (const char* box : {"stalls", "circle", "box"}) {
        // Each box's warning is expected on the line of its id attribute.
        expected.append(
            QStringLiteral("warn  seating.layout, line %1: the check box '%2' has no checkValue of its own, "
                           "but the element 'seatClass' is bound to 3 check boxes of its page: a click "
                           "ticks each box without a value and stores true. A radio group gives each box "
                           "the same checkGroup and a checkValue of its own.")
                .arg(lineOf((QByteArray("id=\"") + box + "\"").constData()))
                .arg(QLatin1String(box)));
    }
    expected.append(
        QStringLiteral("FAIL  seating.layout, line %1: the barcode 'ticket' names the code 'QR-Code', which "
                       "the program does not know: it draws a Code 128 instead. Write 'BarcodeQR'.")
            .arg(lineOf("code=\"QR-Code\"")));
    expected.append(QStringLiteral("FAIL  seating.layout, line %1: the barcode 'seatsQr' names the symbology 'QRCode' "
                                   "in barcodeCode, which the program does not know: it draws a PDF417 instead. Write "
                                   "'QR-Code'.")
                        .arg(lineOf(">QRCode<")));
    QStringList told = FindingLines(verify.err);
    expected.sort();
    EXPECT_EQ(told, expected) << verify.err.toStdString();
    // Status 1 comes from the two barcode FAILs; the three warnings alone would leave 0.
    EXPECT_EQ(verify.exitCode, 1) << verify.err.toStdString();
}

// An author's slip in a form of either family, as verify names it: the
// other family's spelling of a condition kind, of a condition's source, of
// a field's check or of a format is warned of (the program passes over it),
// an operation the family does not know fails, and so do what a 3.x layout
// member's blocks name but do not hold, a script's element the model lacks,
// a select list's id control that is no control of its page and a key's
// element its dataset lacks. A condition of the other family still has its
// own slips named. A control kind a 2.x form does not show is named with
// its id.
TEST_F(PxtpTool, VerifyNamesEachFamilysSlipsByLine)
{
    const QString samples = QStringLiteral(TESS_SOURCE_DIR "/../../samples/");
    const QByteArray layout = ReadAll(samples + QStringLiteral("leave-request/layouts/leave_p1_head.oxa"));
    // Text found in the samples, each used as the from of several cases below, where a slip
    // replaces it.
    const QByteArray cityControl = "<control xsi:type=\"Text\" id=\"city\">";
    const QByteArray cityBinding = "<binding path=\"/g/@city\"/>";
    const QByteArray parcelCheck
        = "<regular-expression method=\"match\">\n"
          "              <expression>^[A-Z]{4}-[0-9]{4}-[0-9]{4}$</expression>\n"
          "              <error-message>A parcel number looks like TESS-2024-0042.</error-message>\n"
          "            </regular-expression>";
    const QByteArray fieldsBlock = "<block id=\"fields\" height=\"3.0\" background-color=\"#ffffff\">";
    const QByteArray picturesBlock = "<block id=\"pictures\" height=\"4.5\" background-color=\"#ffffff\">";
    const QByteArray hintCondition = "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greater\">";
    const QByteArray signDate = "<param name=\"textToSpeech\">Signed on</param>\n      </control>";
    // A line of verify: its tag, its text with %1 for the line, and what
    // stands on that line of the changed member.
    struct Line {
        const char* tag;
        const char* text;
        QByteArray marker;
    };
    // Each case copies a whole sample and changes one member by replacing from with to. layouts
    // adds members, and lines lists every finding verify must report, none if empty.
    const struct {
        const char* what;
        const char* sample; // leave-request, school-report (2.x); control-gallery, vehicle-registration (3.x)
        const char* member;
        QByteArray from;
        QByteArray to;
        std::vector<const char*> layouts; // layout members added
        std::vector<Line> lines;
    } cases[] = {
        {"2.x: a condition kind of 3.x", "leave-request", "form.pxt", hintCondition,
            "<visible xsi:type=\"ElementCondition\" enabled=\"true\" operation=\"greater\">", {},
            {{"warn",
                "the condition kind 'ElementCondition' is not read in this form, which writes 'element-condition': "
                "the condition counts as met (not met when inverted) whatever the data.",
                "ElementCondition"}}},
        {"2.x: an operation misspelt", "leave-request", "form.pxt", hintCondition,
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"grater\">", {},
            {{"FAIL",
                "the condition's operation 'grater' is not one this form knows (equals, less, less-equal, greater, "
                "greater-equal, filled); it is read as 'equals'.",
                "grater"}}},
        {"2.x: an operation of 3.x", "leave-request", "form.pxt", hintCondition,
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greaterEqual\">", {},
            {{"FAIL",
                "the condition's operation 'greaterEqual' is not one this form knows (equals, less, less-equal, "
                "greater, greater-equal, filled); it is read as 'equals'.",
                "greaterEqual"}}},
        {"2.x: a check spelt as 3.x", "leave-request", "form.pxt",
            "<regular-expression errorMessage=\"An employee number has one letter and five digits.\">^[A-Z][0-9]{5}$"
            "</regular-expression>",
            "<regular-expression><expression>^[A-Z][0-9]{5}$</expression>"
            "<error-message>One letter and five digits.</error-message></regular-expression>",
            {},
            {{"warn",
                "the check is written <regular-expression><expression>...</expression><error-message>..."
                "</error-message></regular-expression>, which this form does not read, so the field is not checked; "
                "this form writes <regular-expression errorMessage=\"...\">...</regular-expression>.",
                "<error-message>One letter"}}},
        {"2.x: two controls of one id", "leave-request", "form.pxt",
            "<control xsi:type=\"text-control\" id=\"entitlement\">",
            "<control xsi:type=\"text-control\" id=\"days\" >", {},
            {{"FAIL", "the segment has a control with the id 'days' already (line 149); only the first is shown.",
                "id=\"days\" >"}}},
        {"2.x: a calculation naming no element", "leave-request", "form.pxt", "=$entitlement - $days",
            "=$entitlement - $dys", {},
            {{"FAIL", "the script names $dys, but the form's primary dataset has no element 'dys'.", "$dys"}}},
        {"2.x: a validation script naming no element", "leave-request", "form.pxt",
            "<element id=\"substitute\" xsi:type=\"string-element\"/>",
            "<element id=\"substitute\" xsi:type=\"string-element\">\n        <custom-validator><script>\n"
            "if ($substitute == $employeName) { this.value.error \"Not yourself\"; }</script></custom-validator>\n"
            "      </element>",
            {},
            {{"FAIL", "the script names $employeName, but the form's primary dataset has no element 'employeName'.",
                "$employeName"}}},
        // A flag is warned of where the program reads it otherwise than its
        // letters say, or where they say neither true nor false.
        {"2.x: a flag in capitals that the program reads exactly", "leave-request", "form.pxt",
            "<param name=\"denySaveOnError\">true</param>",
            "<param name=\"denySaveOnError\">true</param>\n    <param name=\"attAllowed\">True</param>", {},
            {{"warn", "'attAllowed' is 'True', which the program reads as false; write true or false.", "attAllowed"}}},
        {"2.x: a flag in capitals that the program reads in any case", "leave-request", "form.pxt",
            "<param name=\"denySaveOnError\">true</param>", "<param name=\"denySaveOnError\">TRUE</param>", {}, {}},
        {"2.x: a flag neither true nor false", "leave-request", "form.pxt",
            "<param name=\"denySaveOnError\">true</param>", "<param name=\"denySaveOnError\">yes</param>", {},
            {{"warn", "'denySaveOnError' is 'yes', which the program reads as false; write true or false.",
                "denySaveOnError"}}},
        {"2.5: a colour switch in the info document", "loan-register", "info.xml",
            "<param name=\"denySaveOnError\">true</param>",
            "<param name=\"denySaveOnError\">true</param>\n  <param name=\"showControlBorderColor\">no</param>", {},
            {{"warn", "'showControlBorderColor' is 'no', which the program reads as true; write true or false.",
                "showControlBorderColor"}}},
        {"2.x: the package description's flag", "leave-request", "form-package.xml",
            "<param name=\"default-locale\">en_EN</param>",
            "<param name=\"default-locale\">en_EN</param>\n    <param name=\"multi-instance-mode\">1</param>", {},
            {{"warn", "'multi-instance-mode' is '1', which the program reads as false; write true or false.",
                "multi-instance-mode"}}},
        // A mail text's placeholder that names no control, or that is no
        // value placeholder, is left out of the mail.
        {"2.x: mail placeholders naming no control", "leave-request", "form.pxt", "${value:firstDay}.</param>",
            "${value:firstDay}. ${value:frstDay} ${system:release}</param>", {},
            {{"warn",
                 "the placeholder ${value:frstDay} in '.mail.body' names no control of the form; the mail leaves it "
                 "out, with one blank after it.",
                 ".mail.body"},
                {"warn",
                    "the placeholder ${system:release} in '.mail.body' names no control of the form; the mail leaves "
                    "it out, with one blank after it.",
                    ".mail.body"}}},
        {"3.x: a mail placeholder beside the controls of the layout member", "vehicle-registration", "form.pxt",
            "<param name=\".mail.to\">registration@orvane-county.example</param>",
            "<param name=\".mail.to\">registration@orvane-county.example</param>\n"
            "  <param name=\".mail.subject\">Vehicle ${value:vin} ${value:vn}</param>",
            {},
            {{"warn",
                "the placeholder ${value:vn} in '.mail.subject' names no control of the form; the mail leaves it out, "
                "with one blank after it.",
                ".mail.subject"}}},
        {"2.x: a barcode", "leave-request", "form.pxt", signDate,
            signDate
                + "\n      <control xsi:type=\"Barcode\" id=\"idCode\" code=\"BarcodeQR\">"
                  "<location x=\"60\" y=\"100\" width=\"20\" height=\"20\"/>"
                  "<binding dataset=\"leave\" element=\"employeeId\"/></control>",
            {},
            {{"warn",
                "the control 'idCode' is a 'Barcode', a kind this form does not show (lines, boxes, ovals, polygons "
                "and barcodes stand only in 3.x forms); it is left out.",
                "id=\"idCode\""}}},
        {"3.x: a condition kind of 2.x", "control-gallery", "gallery.layout", cityBinding,
            cityBinding
                + "\n          <visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\">"
                  "<source-path>/g/@name</source-path></visible>",
            {},
            {{"warn",
                "the condition kind 'element-condition' is not read in this form, which writes 'ElementCondition': "
                "the condition counts as met (not met when inverted) whatever the data.",
                "element-condition"}}},
        {"3.x: a condition kind of 2.x hides no slip", "control-gallery", "gallery.layout", cityBinding,
            cityBinding
                + "\n          <visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"grater\">"
                  "<source-path>/g/@nmae</source-path></visible>",
            {},
            {{"warn",
                 "the condition kind 'element-condition' is not read in this form, which writes 'ElementCondition': "
                 "the condition counts as met (not met when inverted) whatever the data.",
                 "element-condition"},
                {"FAIL",
                    "the condition's operation 'grater' is not one this form knows (equals, less, lessEqual, greater, "
                    "greaterEqual, filled); it is read as 'equals'.",
                    "element-condition"},
                {"FAIL", "the condition compares the element 'nmae', which the data model does not have.",
                    "element-condition"}}},
        {"3.x: an operation of 2.x", "control-gallery", "gallery.layout", cityBinding,
            cityBinding
                + "\n          <visible xsi:type=\"ElementCondition\" enabled=\"true\" operation=\"less-equal\">"
                  "<source-path>/g/@name</source-path><fixed-value>m</fixed-value></visible>",
            {},
            {{"FAIL",
                "the condition's operation 'less-equal' is not one this form knows (equals, less, lessEqual, "
                "greater, greaterEqual, filled); it is read as 'equals'.",
                "less-equal"}}},
        {"3.x: a source of 2.x", "control-gallery", "gallery.layout", cityBinding,
            cityBinding
                + "\n          <visible xsi:type=\"ElementCondition\" enabled=\"true\" operation=\"filled\">"
                  "<source dataset=\"g\" element=\"name\"/></visible>",
            {},
            {{"warn", "the condition's <source> is not read in this form, which writes <source-path>.",
                "<source dataset"}}},
        {"3.x: a check spelt as 2.x", "control-gallery", "gallery.layout", parcelCheck,
            "<regular-expression errorMessage=\"Four capitals, the year and four digits.\">"
            "^[A-Z]{4}-[0-9]{4}-[0-9]{4}$</regular-expression>",
            {},
            {{"warn",
                "the check is written <regular-expression errorMessage=\"...\">...</regular-expression>, which this "
                "form does not read, so the field is not checked; this form writes <regular-expression><expression>"
                "...</expression><error-message>...</error-message></regular-expression>.",
                "Four capitals"}}},
        {"3.x: two controls of one id in a block", "control-gallery", "gallery.layout", cityControl,
            "<control xsi:type=\"Text\" id=\"name\" >", {},
            {{"FAIL", "the block has a control with the id 'name' already (line 32); only the first is shown.",
                "id=\"name\" >"}}},
        {"3.x: a block's layout the package lacks", "control-gallery", "gallery.layout", fieldsBlock,
            fieldsBlock + "\n        <backgroundImage>layouts/none.oxa</backgroundImage>", {},
            {{"FAIL", "the layout document 'layouts/none.oxa' is not in the package.", "none.oxa"}}},
        {"3.x: a block's layout not in the form's language", "control-gallery", "gallery.layout", picturesBlock,
            picturesBlock + "\n        <backgroundImage>layouts/low.oxa</backgroundImage>",
            {"layouts/low.oxa", "layouts/top_en.oxa"}, {}},
        {"2.x: a number format of 3.x", "leave-request", "form.pxt",
            "<binding dataset=\"leave\" element=\"days\"/>\n        <format xsi:type=\"number-format\">",
            "<binding dataset=\"leave\" element=\"days\"/>\n        <format xsi:type=\"NumberFormat\">", {},
            {{"warn",
                "the format kind 'NumberFormat' is not read in this form, which writes 'number-format': the field is "
                "shown and typed without a format.",
                "NumberFormat"}}},
        {"2.x: a date format of 3.x with its mask", "leave-request", "form.pxt",
            "<format xsi:type=\"date-format\">\n          <mask>", "<format xsi:type=\"DateFormat\">\n          <mask>",
            {},
            {{"warn",
                "the format kind 'DateFormat' is not read in this form, which writes 'date-format': the field is "
                "shown and typed without a format.",
                "DateFormat"}}},
        {"3.x: a number format of 2.x", "vehicle-registration", "registration.layout",
            "<format xsi:type=\"NumberFormat\">", "<format xsi:type=\"number-format\">", {},
            {{"warn",
                "the format kind 'number-format' is not read in this form, which writes 'NumberFormat': the field is "
                "shown and typed without a format.",
                "number-format"}}},
        {"3.x: a date format of 2.x with a mask", "control-gallery", "gallery.layout",
            "<format xsi:type=\"DateFormat\"/>", "<format xsi:type=\"date-format\"><mask>yyyy-MM-dd</mask></format>",
            {},
            {{"warn",
                "the format kind 'date-format' is not read in this form, which writes 'DateFormat': the field is "
                "shown and typed without a format.",
                "date-format"}}},
        {"2.x: a select's id control a letter short", "school-report", "form.pxt",
            "<list><item>A</item><item>B</item><item>C</item></list>",
            "<list><item>A</item><item>B</item><item>C</item></list>\n        <id-control>streamCod</id-control>", {},
            {{"FAIL",
                "the select list's id control 'streamCod' is no control of its page: choosing an item puts its text "
                "into the field and its id nowhere.",
                "streamCod"}}},
        {"2.x: a select's id control on another page", "school-report", "form.pxt",
            "<list><item>A</item><item>B</item><item>C</item></list>",
            "<list><item>A</item><item>B</item><item>C</item></list>\n        <id-control>plan</id-control>", {},
            {{"FAIL",
                "the select list's id control 'plan' is no control of its page: choosing an item puts its text "
                "into the field and its id nowhere.",
                "<id-control>plan"}}},
        {"2.x: a select's id control in other letter case", "school-report", "form.pxt",
            "<list><item>A</item><item>B</item><item>C</item></list>",
            "<list><item>A</item><item>B</item><item>C</item></list>\n        <id-control>MATHS</id-control>", {}, {}},
        {"3.x: a select's id control naming nothing", "control-gallery", "gallery.layout",
            "<list><item>red</item><item>green</item><item>blue</item></list>",
            "<list><item>red</item><item>green</item><item>blue</item></list>\n"
            "            <id-control>colourCode</id-control>",
            {},
            {{"FAIL",
                "the select list's id control 'colourCode' is no control of its page: choosing an item puts its "
                "text into the field and its id nowhere.",
                "colourCode"}}},
        {"2.x: a key naming no element", "leave-request", "form.pxt", "<key>employeeId</key>", "<key>employeId</key>",
            {},
            {{"FAIL",
                "the key names the element 'employeId', which the dataset 'leave' does not have: a record's key "
                "takes nothing from it.",
                "employeId"}}},
        {"3.x: a key of two names, one naming no element", "vehicle-registration", "form.pxt", "<key>vin</key>",
            "<key>vin; plates</key>", {},
            {{"FAIL",
                "the key names the element 'plates', which the dataset 'vehicle' does not have: a record's key "
                "takes nothing from it.",
                "plates"}}},
        {"3.x: a calculation naming no element", "control-gallery", "form.pxt",
            "<element id=\"colour\" xsi:type=\"StringElement\"/>",
            "<element id=\"colour\" xsi:type=\"StringElement\">\n        <calculation><expression>var c = $city;\n"
            "return $nme;</expression></calculation>\n      </element>",
            {}, {{"FAIL", "the script names $nme, but the form's primary dataset has no element 'nme'.", "$nme"}}},
        {"2.x: a label's placeholder", "leave-request", "form.pxt", "title=\"Leave Request\"",
            "title=\"Service: ${value:department} / days: ${value:days}\"", {},
            {{"warn",
                "the title of the label 'formTitle' holds a placeholder ${...}, which a 2.x form's label shows as "
                "written, on the screen and on paper. A read-only text field bound to the element shows its value.",
                "id=\"formTitle\""}}},
        {"2.x: the guide's suggestion", "leave-request", "form.pxt", "<expression>=$entitlement - $days</expression>",
            "<expression>if ($remaining._empty == 1) { this.value = 7; }</expression>", {}, {}},
        {"3.x: a command without action:", "control-gallery", "gallery.layout", "action=\"action:zoom.do?factor=150\"",
            "action=\"zoom.do?factor=150\"", {},
            {{"warn",
                "the control 'zoom' names 'zoom.do?factor=150', which is no command without 'action:' and no member "
                "of the package: a click does nothing. Write 'action:zoom.do?factor=150'.",
                "zoom.do?factor=150\""}}},
        {"3.x: a picture's data naming nothing", "control-gallery", "gallery.layout", "${value:name}, ${value:city}",
            "${value:custmer}, ${value:city}", {},
            {{"warn",
                "the placeholder ${value:custmer} in the barcodeData of the control 'qr' names no field and no element "
                "of the form; it stays as written.",
                "custmer"}}},
        // Slips that break a form without a word from the program: each
        // named by its line and the spelling meant.
        {"2.x: a script default without type=\"script\"", "leave-request", "form.pxt", "<default>SysDate</default>",
            "<default>=dayText(new Date())</default>", {},
            {{"FAIL",
                "the default of 'signDate' begins with '=', but without type=\"script\" it is a value, not a script: "
                "the field shows it as written. Write <default type=\"script\">=dayText(new Date())</default>.",
                "=dayText"}}},
        {"2.x: a text default beginning with =", "leave-request", "form.pxt", "<default>Sales</default>",
            "<default>=Sales</default>", {},
            {{"warn",
                "the default of 'department' begins with '=', but without type=\"script\" it is a value, not a "
                "script: the field shows it as written. Write <default type=\"script\">=Sales</default>.",
                "=Sales"}}},
        {"3.x: a script without init: whose function a check calls", "vehicle-registration", "form.pxt",
            "<element id=\"plate\" xsi:type=\"StringElement\"><max-length>12</max-length></element>",
            "<element id=\"plate\" xsi:type=\"StringElement\"><max-length>12</max-length>\n"
            "        <validator><script>if (!plateIsValid($plate)) { this.value.error \"AB-C 123\"; }</script>"
            "</validator></element>",
            {},
            {{"FAIL",
                "the script 'helpers' does not run when the package opens, since its id does not begin with 'init:', "
                "yet the form's scripts call its function 'plateIsValid'. Write id=\"init:helpers\".",
                "id=\"helpers\""}}},
        {"2.x: an init script's text outside <body>", "school-report", "form.pxt",
            "<body>function two(n) { return (n &lt; 10 ? \"0\" : \"\") + n; }\nfunction dayText(d) { return "
            "two(d.getDate()) + \".\" + two(d.getMonth() + 1) + \".\" + d.getFullYear(); }</body>",
            "function two(n) { return (n &lt; 10 ? \"0\" : \"\") + n; }\nfunction dayText(d) { return "
            "two(d.getDate()) + \".\" + two(d.getMonth() + 1) + \".\" + d.getFullYear(); }",
            {},
            {{"FAIL",
                "the text of the script 'init:helpers' stands outside <body>, where the program does not read it: "
                "none of its functions is defined. Write <script id=\"init:helpers\"><body>...</body></script>.",
                "id=\"init:helpers\""}}},
        {"2.x: a calculation calling a function no script defines", "leave-request", "form.pxt",
            "<expression>=$entitlement - $days</expression>", "<expression>=round2($entitlement - $days)</expression>",
            {},
            {{"FAIL",
                "the script calls round2(), which no script of the form defines (in the <body> of an 'init:' script) "
                "and the program does not give: it fails with \"round2 is not defined\".",
                "round2"}}},
        {"2.x: a calculation calling an init script's function", "school-report", "form.pxt",
            "return count == 0 ? null : sum / count;", "return count == 0 ? null : Number(two(sum / count));", {}, {}},
        {"3.x: a function of an element's value called on the element", "control-gallery", "form.pxt",
            "<element id=\"colour\" xsi:type=\"StringElement\"/>",
            "<element id=\"colour\" xsi:type=\"StringElement\">\n        "
            "<calculation><expression>=$delivery.split(\".\")[1]"
            "</expression></calculation>\n      </element>",
            {},
            {{"FAIL",
                "$delivery.split(...) calls a function of the element, which has none, and fails with \"split is not "
                "a function\". Write String($delivery).split(...).",
                "$delivery.split"}}},
        {"2.x: a box compared with True", "leave-request", "form.pxt",
            "<source dataset=\"leave\" element=\"days\"/>\n          <fixed-value>3</fixed-value>",
            "<source dataset=\"leave\" element=\"urgent\"/>\n          <fixed-value>True</fixed-value>", {},
            {{"FAIL",
                "the condition compares the box 'urgent' with 'True', which it never holds (a box holds true or "
                "false, in small letters): the condition is never met. Write 'true'.",
                "operation=\"greater\""}}},
        {"3.x: a source path without @", "control-gallery", "gallery.layout", cityBinding,
            cityBinding
                + "\n          <visible xsi:type=\"ElementCondition\" enabled=\"true\" operation=\"filled\">"
                  "<source-path>/g/name</source-path></visible>",
            {},
            {{"FAIL", "the path '/g/name' names no element (the element's name follows '@'). Write '/g/@name'.",
                "<source-path>/g/name"}}},
        {"2.x: a date mask of minutes", "leave-request", "form.pxt", "<mask>yyyy-MM-dd</mask>",
            "<mask>dd.mm.yyyy</mask>", {},
            {{"warn", "the mask 'dd.mm.yyyy' writes the minutes (mm) where the month is MM. Write 'dd.MM.yyyy'.",
                "dd.mm.yyyy"}}},
        {"2.x: a condition without enabled", "leave-request", "form.pxt", hintCondition,
            "<visible xsi:type=\"element-condition\" operation=\"greater\">", {},
            {{"warn",
                "the condition has no enabled=\"true\", so it is off and counts as met whatever the data. Write "
                "enabled=\"true\".",
                "operation=\"greater\""}}},
        {"2.x: a date default of a word", "leave-request", "form.pxt", "<default>SysDate</default>",
            "<default>today</default>", {},
            {{"FAIL",
                "the default 'today' of the date element 'signDate' is no date: every new record shows it as invalid "
                "text. Write SysDate for the day the record is made, or a date day first, such as 03.08.2026.",
                "today"}}},
        {"2.x: a number default with a decimal comma", "leave-request", "form.pxt", "<default>30</default>",
            "<default>30,5</default>", {},
            {{"FAIL",
                "the default '30,5' of the number element 'entitlement' is no number as the data document writes "
                "numbers: the field shows it, but the calculations read the element as empty. Write '30.5'.",
                "30,5"}}},
        {"3.x: a Barcode without a binding", "control-gallery", "gallery.layout",
            "<styleclass>base</styleclass>\n          <binding path=\"/g/@parcel\"/>\n          <param "
            "name=\"textToSpeech\">Parcel number as a barcode</param>",
            "<styleclass>base</styleclass>\n          <param name=\"textToSpeech\">Parcel number as a barcode</param>",
            {},
            {{"FAIL",
                "the barcode 'parcel' is bound to no element, so it draws nothing. Write <binding "
                "path=\"/g/@parcel\"/>.",
                "id=\"parcel\" code"}}},
        {"3.x: a Barcode without a binding whose id is no element", "control-gallery", "gallery.layout",
            "<control xsi:type=\"Barcode\" id=\"parcel\" code=\"Barcode128\" showText=\"true\">\n"
            "          <location x=\"0.6\" y=\"1.9\" width=\"5.0\" height=\"0.9\"/>\n"
            "          <styleclass>base</styleclass>\n          <binding path=\"/g/@parcel\"/>",
            "<control xsi:type=\"Barcode\" id=\"noQr\" code=\"Barcode128\" showText=\"true\">\n"
            "          <location x=\"0.6\" y=\"1.9\" width=\"5.0\" height=\"0.9\"/>\n"
            "          <styleclass>base</styleclass>",
            {},
            {{"FAIL",
                "the barcode 'noQr' is bound to no element, so it draws nothing. Write <binding "
                "path=\"/g/@...\"/>.",
                "id=\"noQr\""}}},
        // What a script or a condition writes that the program reads
        // otherwise than its author meant.
        {"2.x: a calculation with a decimal comma", "leave-request", "form.pxt", "=$entitlement - $days",
            "=$entitlement - $days * 0,5", {},
            {{"FAIL",
                "the script writes '0,5' with a decimal comma, which a script reads as two numbers of which only "
                "the last counts. Write '0.5'.",
                "0,5"}}},
        {"2.x: a validation comparing a box with a text", "leave-request", "form.pxt",
            "$days._empty != 1 &amp;&amp; $entitlement._empty != 1",
            "$urgent == \"true\" &amp;&amp; $days._empty != 1 &amp;&amp; $entitlement._empty != 1", {},
            {{"FAIL",
                "the script compares the box 'urgent' with a text ($urgent == \"true\"), but a box is true or false "
                "in a script, never a text: the comparison comes out the same whatever the box holds. Write $urgent "
                "== true.",
                "$urgent"}}},
        {"2.x: a condition comparing a box with 1", "leave-request", "form.pxt",
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greater\">\n"
            "          <source dataset=\"leave\" element=\"days\"/>\n          <fixed-value>3</fixed-value>",
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"equals\">\n"
            "          <source dataset=\"leave\" element=\"urgent\"/>\n          <fixed-value>1</fixed-value>",
            {},
            {{"FAIL",
                "the condition compares the box 'urgent' with '1', which it never holds (a box holds true or false, "
                "in small letters): the condition is never met. Write 'true'.",
                "operation=\"equals\""}}},
        {"2.x: a box asked whether it is filled", "leave-request", "form.pxt",
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greater\">\n"
            "          <source dataset=\"leave\" element=\"days\"/>\n          <fixed-value>3</fixed-value>",
            "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\">\n"
            "          <source dataset=\"leave\" element=\"urgent\"/>\n          <fixed-value>1</fixed-value>",
            {}, {}},
        {"3.x: a page shown by a box compared with 1", "control-gallery", "gallery.layout", "<title>Gallery</title>",
            "<title>Gallery</title>\n    <visible xsi:type=\"ElementCondition\" enabled=\"true\" "
            "operation=\"equals\"><source-path>/g/@news</source-path><fixed-value>1</fixed-value></visible>",
            {},
            {{"FAIL",
                "the condition compares the box 'news' with '1', which it never holds (a box holds true or false, "
                "in small letters): the condition is never met. Write 'true'.",
                "<fixed-value>1</fixed-value>"}}},
        {"3.x: a validation comparing a box with a text", "control-gallery", "form.pxt",
            "<element id=\"name\" xsi:type=\"StringElement\"><max-length>40</max-length></element>",
            "<element id=\"name\" xsi:type=\"StringElement\"><max-length>40</max-length>\n"
            "        <validator><script>if ($name._empty == 1 &amp;&amp; $news === 'true') {\n"
            "  this.value.error \"A name for the newsletter\"; }</script></validator></element>",
            {},
            {{"FAIL",
                "the script compares the box 'news' with a text ($news === 'true'), but a box is true or false in a "
                "script, never a text: the comparison comes out the same whatever the box holds. Write $news === "
                "true.",
                "<validator>"}}},
        {"2.x: a date default written year first", "leave-request", "form.pxt", "<default>SysDate</default>",
            "<default>2026-12-17</default>", {}, {}},
        {"3.x: a binding written as 2.x writes it", "control-gallery", "gallery.layout", cityBinding,
            "<binding dataset=\"g\" element=\"city\"/>", {},
            {{"FAIL",
                "the binding is written <binding dataset=\"g\" element=\"city\"/>, which this form does not read; "
                "this form writes <binding path=\"/g/@city\"/>.",
                "element=\"city\""}}},
        {"3.x: a binding path without @", "control-gallery", "gallery.layout", cityBinding,
            "<binding path=\"/g/city\"/>", {},
            {{"FAIL", "the path '/g/city' names no element (the element's name follows '@'). Write '/g/@city'.",
                "/g/city"}}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets the folder slipN and the package slipN.pxtp, so no two cases share files.
        const QString folder = Path(QStringLiteral("slip%1").arg(++number));
        const QString sample = samples + QLatin1String(c.sample);
        // Copies every file of the sample, keeping its sub-folders.
        QDirIterator files(sample, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            WriteAll(folder + u'/' + QDir(sample).relativeFilePath(file), ReadAll(file));
        }
        const QString path = folder + u'/' + QLatin1String(c.member);
        QByteArray member = ReadAll(path);
        // from must be found, so a change in the samples makes the case fail instead of silently
        // testing an unchanged form.
        ASSERT_TRUE(member.contains(c.from)) << c.from.toStdString();
        // QByteArray::replace changes every occurrence, so when from occurs more than once, each
        // one takes the slip.
        member.replace(c.from, c.to);
        std::vector<Line> lines = c.lines;
        // Only a case that adds layouts comes here. fieldsBlock also gets top.oxa as its
        // background, and with top_en.oxa present the plain low.oxa is not drawn in English, which
        // adds one expected warning.
        if (!c.layouts.empty()) {
            // The fields draw over a layout in English only: the pictures'
            // plain layout is then not drawn.
            member.replace(fieldsBlock, fieldsBlock + "\n        <backgroundImage>layouts/top.oxa</backgroundImage>");
            lines.push_back(
                {"warn", "layouts/low.oxa is not drawn when the language is English, chosen by layouts/top_en.oxa.",
                    "layouts/low.oxa"});
        }
        WriteAll(path, member);
        for (const char* name : c.layouts) {
            // Each added layout member is a copy of the leave-request head layout.
            WriteAll(folder + u'/' + QLatin1String(name), layout);
        }
        const QString package = Path(QStringLiteral("slip%1.pxtp").arg(number));
        ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        QStringList expected;
        bool fails = false;
        for (const Line& line : lines) {
            const qsizetype at = member.indexOf(line.marker);
            ASSERT_GE(at, 0) << line.marker.toStdString();
            // Built as tag, two spaces, member, line and text, the same shape FindingLines keeps
            // from verify.
            expected.append(QStringLiteral("%1  %2, line %3: %4")
                                .arg(QLatin1String(line.tag), QLatin1String(c.member))
                                .arg(member.left(at).count('\n') + 1)
                                .arg(QString::fromUtf8(line.text)));
            // One FAIL makes status 1. A case of warnings only, or of no findings, expects 0.
            fails = fails || QByteArray(line.tag) == "FAIL";
        }
        QStringList told = FindingLines(verify.err);
        expected.sort();
        EXPECT_EQ(told, expected) << verify.err.toStdString();
        EXPECT_EQ(verify.exitCode, fails ? 1 : 0) << verify.err.toStdString();
    }
}

// A form of version 2.4 or 2.5 reads its info from the member info.xml:
// verify says so when the member is missing, and that it does not load when
// it is there but is no info document, with the line and the reason the
// program names (an info document of another namespace fails at its root).
// A 2.1 form needs none.
TEST_F(PxtpTool, VerifyTellsWhatAFormOfVersion24Or25NeedsOfItsInfo)
{
    const QString sample = QStringLiteral(TESS_SOURCE_DIR "/../../samples/membership-protected");
    const QByteArray info = ReadAll(sample + QStringLiteral("/info.xml"));
    const QByteArray form = ReadAll(sample + QStringLiteral("/form.pxt"));
    // The sample is a 2.5 form, and each case rewrites its namespace version to 2.5, 2.4 or 2.1.
    ASSERT_TRUE(form.contains("form-2.5.xsd"));
    const struct {
        const char* what;
        const char* version;
        std::optional<QByteArray> info; // none: no info.xml
        const char* failure; // none: the package verifies
    } cases[] = {
        {"2.5 without info.xml", "2.5", std::nullopt,
            "info.xml is missing: a 2.4 or 2.5 form reads its info from info.xml"},
        {"2.4 without info.xml", "2.4", std::nullopt,
            "info.xml is missing: a 2.4 or 2.5 form reads its info from info.xml"},
        {"2.5 with an info.xml of no namespace", "2.5", QByteArray("<info><title>Loans</title></info>"),
            "the info document (info.xml) of this 2.4 or 2.5 form does not load: line 1: "},
        {"2.5 with an info.xml of another namespace", "2.5",
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<info xmlns=\"http://schemas.orvane.example/pxt/info-9.9.xsd\"><title>Loans</title></info>"),
            "the info document (info.xml) of this 2.4 or 2.5 form does not load: line 2: "},
        {"2.5 with its info.xml", "2.5", info, nullptr},
        {"2.1 without info.xml", "2.1", std::nullopt, nullptr},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = Path(QStringLiteral("info%1").arg(++number));
        QByteArray versioned = form;
        versioned.replace("form-2.5.xsd", QByteArray("form-") + c.version + ".xsd");
        WriteAll(folder + QStringLiteral("/form.pxt"), versioned);
        // membership_p1.oxa is copied in every case; info.xml only when the case gives one.
        WriteAll(folder + QStringLiteral("/membership_p1.oxa"), ReadAll(sample + QStringLiteral("/membership_p1.oxa")));
        if (c.info) {
            WriteAll(folder + QStringLiteral("/info.xml"), *c.info);
        }
        const QString package = Path(QStringLiteral("info%1.pxtp").arg(number));
        ASSERT_EQ(Pxtp({QStringLiteral("pack"), folder, package}).exitCode, 0);
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        if (c.failure == nullptr) {
            EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
            EXPECT_FALSE(verify.err.contains(QStringLiteral("FAIL"))) << verify.err.toStdString();
        } else {
            EXPECT_EQ(verify.exitCode, 1);
            // Exactly one FAIL, beginning with the case's text. The line is 1 for the one-line
            // info document and 2 where an XML declaration comes first.
            EXPECT_EQ(verify.err.count(QStringLiteral("FAIL  ")), 1) << verify.err.toStdString();
            EXPECT_TRUE(verify.err.contains(QStringLiteral("FAIL  ") + QLatin1String(c.failure)))
                << verify.err.toStdString();
            // The reason stands after the line: a namespace not read names
            // the namespace.
            if (c.info && c.info->contains("info-9.9.xsd")) {
                EXPECT_TRUE(verify.err.contains(QStringLiteral("info-9.9.xsd"))) << verify.err.toStdString();
            }
        }
    }
}

// Each member keeps the time its file was last changed, as Python's zipfile
// reads it back; not the time of the run.
TEST_F(PxtpTool, PackKeepsEachFilesTime)
{
    const QString source = MakeSource();
    const std::map<QString, QDateTime> times = {
        {QStringLiteral("form.pxt"), QDateTime(QDate(2019, 3, 4), QTime(5, 6, 8))},
        {QStringLiteral("defaultData.xml"), QDateTime(QDate(2021, 11, 30), QTime(23, 58, 2))},
        {QStringLiteral("Attachments_001/scan.bin"), QDateTime(QDate(2004, 7, 1), QTime(12, 0, 0))},
        {QStringLiteral("empty.txt"), QDateTime(QDate(1999, 12, 31), QTime(0, 0, 10))},
    };
    for (const auto& [name, time] : times) {
        QFile file(source + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    const QString package = Path(QStringLiteral("p.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), source, package}).exitCode, 0);
    // The oracle's times command prints one line per member: the stored time, a tab, then the
    // name.
    const ToolRun oracle
        = Oracle({QStringLiteral("times"), package, QStringLiteral("Rq7mWz2kTb9"), QStringLiteral("-")});
    ASSERT_EQ(oracle.exitCode, 0) << oracle.err.toStdString();
    std::map<QString, QString> stored;
    for (const QString& line : oracle.out.split(u'\n', Qt::SkipEmptyParts)) {
        // Maps each name, the text after the first tab, to its time text before the tab.
        stored[line.section(u'\t', 1)] = line.section(u'\t', 0, 0);
    }
    ASSERT_EQ(stored.size(), times.size()) << oracle.out.toStdString();
    for (const auto& [name, time] : times) {
        // Compared as yyyy-MM-dd HH:mm:ss text. Every second in the table is even, so the zip time
        // keeps it exactly.
        EXPECT_EQ(stored[name], time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) << name.toStdString();
    }
}

// Names that hold control characters or a terminal's escape sequence, or
// hide a part of themselves behind blanks, lookalike dots or a stack of
// marks, are printed escaped by list, verify and unpack, one line a member;
// --json gives them exactly.
TEST_F(PxtpTool, ControlCharactersInNamesArePrintedEscaped)
{
    const QString source = MakeSource();
    QString fillersShown;
    for (int i = 0; i < 40; ++i) {
        fillersShown += QStringLiteral("\\u3164");
    }
    // Each name with the exact text list, verify and unpack must print for it. The last name,
    // ordinary non-ASCII letters, prints unchanged. The name with nine marks after 'a' keeps four
    // of them as they are and prints the other five escaped.
    const struct {
        QString name;
        QString printed;
    } names[] = {
        {QStringLiteral("invoice.pdf") + QString(40, QChar(0x3164)) + QStringLiteral(".exe"),
            QStringLiteral("invoice.pdf") + fillersShown + QStringLiteral(".exe")},
        {QStringLiteral("blank\u2800\u115f.txt"), QStringLiteral("blank\\u2800\\u115f.txt")},
        {QStringLiteral("report\u2024pdf"), QStringLiteral("report\\u2024pdf")},
        {QStringLiteral("a") + QString(9, QChar(0x0301)) + QStringLiteral(".txt"),
            QStringLiteral("a") + QString(4, QChar(0x0301))
                + QStringLiteral("\\u0301\\u0301\\u0301\\u0301\\u0301.txt")},
        {QStringLiteral("Attachments_001/two\nlines.txt"), QStringLiteral("Attachments_001/two\\nlines.txt")},
        {QStringLiteral("red\x1b[31m.txt"), QStringLiteral("red\\x1b[31m.txt")},
        {QStringLiteral("tab\tbell\a.txt"), QStringLiteral("tab\\tbell\\x07.txt")},
        {QStringLiteral("exe.\u202Etxt"), QStringLiteral("exe.\\u202etxt")},
        {QString::fromUtf8("Übersicht €.txt"), QString::fromUtf8("Übersicht €.txt")},
    };
    // The oracle packs every name from empty.txt, beside form.pxt, so the tool's own packing rules
    // cannot filter any of them out.
    QStringList members {QStringLiteral("form.pxt=") + source + "/form.pxt"};
    for (const auto& n : names) {
        members.append(n.name + u'=' + source + "/empty.txt");
    }
    const QString package = Path(QStringLiteral("names.pxtp"));
    ASSERT_EQ(Oracle(QStringList {QStringLiteral("pack"), package, QStringLiteral("Rq7mWz2kTb9"), QStringLiteral("-")}
                  + members)
                  .exitCode,
        0);
    const ToolRun list = Pxtp({QStringLiteral("list"), package});
    const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
    const ToolRun unpack = Pxtp({QStringLiteral("unpack"), package, Path(QStringLiteral("out"))});
    for (const ToolRun* run : {&list, &verify, &unpack}) {
        EXPECT_EQ(run->exitCode, 0) << run->err.toStdString();
        // No escape character, tab or U+202E reaches standard output in any of the three commands.
        EXPECT_FALSE(run->out.contains(QChar(0x1b))) << run->out.toStdString();
        EXPECT_FALSE(run->out.contains(QChar(u'\t'))) << run->out.toStdString();
        EXPECT_FALSE(run->out.contains(QChar(0x202E))) << run->out.toStdString();
        for (const auto& n : names) {
            EXPECT_TRUE(run->out.contains(n.printed)) << n.printed.toStdString() << "\n" << run->out.toStdString();
        }
    }
    // One line a member (and verify's two lines of its own).
    EXPECT_EQ(list.out.count(u'\n'), qsizetype(std::size(names)) + 1) << list.out.toStdString();
    // verify prints one line per member, the names plus form.pxt, and two more lines of its own.
    EXPECT_EQ(verify.out.count(u'\n'), qsizetype(std::size(names)) + 3) << verify.out.toStdString();
    // The files get their names exactly.
    for (const auto& n : names) {
        // The unpacked files carry the exact names, newline and escape character included.
        EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("out/")) + n.name)) << n.printed.toStdString();
    }
    const ToolRun json = Pxtp({QStringLiteral("info"), package, QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QStringList stored;
    // --json gives each name exactly, with no escaping.
    for (const QJsonValue& member : QJsonDocument::fromJson(json.out.toUtf8())[QStringLiteral("members")].toArray()) {
        stored.append(member[QStringLiteral("name")].toString());
    }
    for (const auto& n : names) {
        EXPECT_TRUE(stored.contains(n.name)) << n.printed.toStdString();
    }
}

// The tool speaks the person's language, as the program does: with a German
// locale, why a package does not open and why a member is refused come in
// German, and none of the XML reader's English is left; with the C locale
// they stay English.
TEST_F(PxtpTool, SpeaksTheLanguageOfTheLocale)
{
    const QString source = MakeSource();
    QByteArray deep;
    // 300 nested <a> tags and no closing ones. verify reports nesting beyond 256 levels, not the
    // unclosed tags.
    for (int i = 0; i < 300; ++i) {
        deep += "<a>";
    }
    WriteAll(source + "/defaultData.xml", deep);
    const QString package = Path(QStringLiteral("deep.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), source, package}).exitCode, 0);
    const struct {
        const char* locale;
        const char* variable;
        const char* missing;
        const char* tooDeep; // the place's words, then (after the column) the reason
        const char* why;
        const char* total; // verify's own last line
    } cases[] = {
        {"de_DE.UTF-8", "LC_MESSAGES", "Die Datei kann nicht gelesen werden.",
            "kein wohlgeformtes XML: Zeile 1, Spalte ", ": Seine Elemente sind mehr als 256 Ebenen tief verschachtelt.",
            ": 1 Fehler\n"},
        {"de_DE.UTF-8", "LANG", "Die Datei kann nicht gelesen werden.", "kein wohlgeformtes XML: Zeile 1, Spalte ",
            ": Seine Elemente sind mehr als 256 Ebenen tief verschachtelt.", ": 1 Fehler\n"},
        {"nl_NL.UTF-8", "LC_MESSAGES", "Het bestand kan niet worden gelezen.", "geen welgevormde XML: regel 1, kolom ",
            ": De elementen zijn meer dan 256 niveaus diep genest.", ": 1 fout\n"},
        {"C", "LC_MESSAGES", "The file cannot be read.", "not well-formed XML: line 1, column ",
            ": Its elements are nested more than 256 deep.", ": 1 failure\n"},
    };
    const QByteArray lang = qgetenv("LANG");
    // Restores LANG, and LC_MESSAGES as the fixture set it, so later tests read English again.
    const auto restore = qScopeGuard([&lang] {
        qputenv("LANG", lang);
        ::setenv("LC_MESSAGES", "C", 1);
    });
    for (const auto& c : cases) {
        // LC_MESSAGES is cleared before the case's variable is set, so that variable alone picks
        // the language. The LANG case shows LANG is read when LC_MESSAGES is unset.
        SCOPED_TRACE(std::string(c.variable) + "=" + c.locale);
        ::unsetenv("LC_MESSAGES");
        ::setenv(c.variable, c.locale, 1);
        // A package file that does not exist gives the locale's 'cannot be read' message.
        const ToolRun missing = Pxtp({QStringLiteral("info"), Path(QStringLiteral("missing.pxtp"))});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_TRUE(missing.err.contains(QString::fromUtf8(c.missing))) << missing.err.toStdString();
        const ToolRun verify = Pxtp({QStringLiteral("verify"), package});
        EXPECT_EQ(verify.exitCode, 1);
        EXPECT_TRUE(verify.err.contains(QStringLiteral("defaultData.xml: ") + QString::fromUtf8(c.tooDeep)))
            << verify.err.toStdString();
        EXPECT_TRUE(verify.err.contains(QString::fromUtf8(c.why))) << verify.err.toStdString();
        // No XML reader option name appears; the reason is the tool's own translated text.
        EXPECT_FALSE(verify.err.contains(QStringLiteral("XML_PARSE_HUGE"))) << verify.err.toStdString();
        EXPECT_TRUE(verify.out.endsWith(QString::fromUtf8(c.total))) << verify.out.toStdString();
    }
}

// An unpack that fails part-way (a damaged member, a name the folder cannot
// take) leaves nothing: a new folder does not appear, an existing one keeps
// only what it had, and no staging folder stays behind.
TEST_F(PxtpTool, UnpackThatFailsPartWayLeavesNothing)
{
    const QString source = MakeSource();
    const QString form = QStringLiteral("form.pxt=") + source + "/form.pxt";
    const QString scan = source + "/Attachments_001/scan.bin";
    const QString data = QStringLiteral("defaultData.xml=") + source + "/defaultData.xml";
    const struct {
        const char* what;
        QStringList oracle;
    } cases[] = {
        {"a damaged member after good ones",
            {QStringLiteral("pack-damaged"), QStringLiteral("crc"), QStringLiteral("z-last.bin"), form, data,
                QStringLiteral("Attachments_001/scan.bin=") + scan, QStringLiteral("z-last.bin=") + scan}},
        {"a file that another member needs as its folder",
            {QStringLiteral("pack"), QStringLiteral("-"), form, data, QStringLiteral("a.txt=") + scan,
                QStringLiteral("a.txt/b.txt=") + scan}},
        {"a name longer than the file system allows",
            {QStringLiteral("pack"), QStringLiteral("-"), form, data,
                QStringLiteral("Attachments_001/") + QString(300, u'n') + QStringLiteral("=") + scan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = Path(QStringLiteral("case.pxtp"));
        // The package path and the fixed key argument go in after the oracle's command, so each
        // case lists only its command, its mode or key setting, and its members.
        QStringList args = c.oracle;
        args.insert(1, package);
        args.insert(2, QStringLiteral("Rq7mWz2kTb9"));
        const ToolRun made = Oracle(args);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

        const QString place = Path(QStringLiteral("place"));
        // place is built afresh for each case, with one existing folder holding one file.
        QDir(place).removeRecursively();
        WriteAll(place + "/existing/own.txt", "the user's");
        const auto before = Tree(place);
        // One target whose parent does not exist yet, and the existing folder. Each must fail with
        // 'nothing was unpacked' and leave place as before.
        for (const QString& target : {place + "/new/out", place + "/existing"}) {
            const ToolRun unpack = Pxtp({QStringLiteral("unpack"), package, target});
            EXPECT_EQ(unpack.exitCode, 1) << target.toStdString();
            EXPECT_TRUE(unpack.err.contains(QStringLiteral("nothing was unpacked"))) << unpack.err.toStdString();
            EXPECT_EQ(Tree(place), before) << target.toStdString();
            // No folder was left either, hidden or not.
            QStringList folders;
            QDirIterator it(place, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                folders.append(QDir(place).relativeFilePath(it.next()));
            }
            // Only existing remains as a folder. Neither new, nor new/out, nor a hidden staging
            // folder is left.
            EXPECT_EQ(folders, QStringList {QStringLiteral("existing")}) << target.toStdString();
        }
    }
}

// unpack writes each member as it is inflated: a package of large members
// takes no more memory to unpack than to list.
TEST_F(PxtpTool, UnpackHoldsNoMemberWhole)
{
    const QString source = Path(QStringLiteral("big"));
    WriteAll(source + "/form.pxt", kForm);
    // Incompressible bytes, so that the package is as large as its members.
    std::uint32_t state = 12345;
    for (int file = 0; file < 3; ++file) {
        // A linear congruential step whose top byte fills each of three 16 MiB files, bytes that
        // deflate cannot shrink.
        QByteArray bytes(16 << 20, Qt::Uninitialized);
        for (char& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = char(state >> 24);
        }
        WriteAll(source + QStringLiteral("/Attachments_001/part%1.bin").arg(file), bytes);
    }
    const QString package = Path(QStringLiteral("big.pxtp"));
    ASSERT_EQ(Pxtp({QStringLiteral("pack"), source, package}).exitCode, 0);
    // The largest resident size in KiB, as /usr/bin/time reports it.
    const auto peak = [](const QStringList& args) {
        // /usr/bin/time -f 'peak %M' prints the largest resident size in KiB on standard error
        // after the program's own output, and lastIndexOf finds that last report.
        const ToolRun run = RunTool(QStringLiteral("/usr/bin/time"),
            QStringList {QStringLiteral("-f"), QStringLiteral("peak %M"), QStringLiteral(PXTP_PROGRAM)} + args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const qsizetype at = run.err.lastIndexOf(QStringLiteral("peak "));
        // -1 when no report is found, which fails the ASSERT_GT below.
        return at < 0 ? -1LL : run.err.mid(at + 5).trimmed().toLongLong();
    };
    const long long listing = peak({QStringLiteral("list"), package});
    const long long unpacking = peak({QStringLiteral("unpack"), package, Path(QStringLiteral("out"))});
    ASSERT_GT(listing, 0);
    // unpack may use at most 16 MiB more than list, the size of one member, so holding a whole
    // member beside what list needs would already reach the bound.
    EXPECT_LT(unpacking, listing + 16 * 1024) << "list " << listing << " KiB, unpack " << unpacking << " KiB";
    EXPECT_EQ(Tree(Path(QStringLiteral("out"))), Tree(source));
}

} // namespace
