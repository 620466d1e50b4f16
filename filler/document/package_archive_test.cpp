/*
 * Tests for the package container and its free helpers. They cover the member-name rules and
 * entry-name safety, how an opened package's entries are sorted into member files, the layout map
 * and the map of other files, and how a large entry is inflated in steps of a piece of work. They
 * also cover extraction and compression on disk and the damaged entries that must be reported
 * rather than dropped. The fixture shares one temporary folder, a test host that collects reported
 * messages, and a container bound to that host. Archives are built by the oracle tool and checked
 * back with Python's zipfile.
 */
#include "filler/document/package_archive.h"

#include "filler/document/encryptor.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/oracle.h"
#include "filler/document/package_reader.h"
#include "filler/document/test_host.h"
#include "filler/zip/zip_archive.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "testing/peak_memory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to
// expected bytes instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PackageArchive : public ::testing::Test {
protected:
    // A zip made by Python's zipfile holding each (name, text); a name ending
    // in "/" is a folder entry.
    QString MakeZip(const std::vector<std::pair<QString, QByteArray>>& members)
    {
        // The oracle takes "zip", the archive path, then one name=source pair per member. Each
        // text goes to its own numbered source file, so names like "../evil.txt" or "layouts/"
        // need no matching file on disk.
        QStringList args {QStringLiteral("zip"), dir.filePath(QStringLiteral("test.zip"))};
        int n = 0;
        for (const auto& [name, text] : members) {
            const QString source = dir.filePath(QStringLiteral("src%1").arg(n++));
            QFile file(source);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
            args.append(name + u'=' + source);
        }
        // A failed oracle run is only an EXPECT: the path is still returned, and the test fails
        // later when it opens the archive.
        const OracleResult result = RunOracle(args);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return dir.filePath(QStringLiteral("test.zip"));
    }

    // A file of 5000 bytes to pack as a member.
    QString WriteScan()
    {
        // Its 5000 bytes of 's' are what the "after.txt" checks compare against, to prove that the
        // walk went on past a damaged member.
        const QString source = dir.filePath(QStringLiteral("scan"));
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 's'));
        return source;
    }

    // Declaration order is construction order: the host exists before the container that holds a
    // reference to it, and the container is destroyed first.
    QTemporaryDir dir;
    CTestHost host;
    CPXTZipArchive container {host};
};

TEST(PackageMembers, NamesAndSafety)
{
    // Lookup ignores case, so "FORM.PXT" is the form and "Form.xml" (kNewDataMemberName in another
    // case) is the data document; names in a sub-folder never match a named member.
    EXPECT_EQ(FindPackageMember(QStringLiteral("FORM.PXT")), kMemberForm);
    EXPECT_EQ(FindPackageMember(QStringLiteral("defaultdata.xml")), kMemberData);
    EXPECT_EQ(FindPackageMember(QStringLiteral("Form.xml")), kMemberData);
    EXPECT_EQ(FindPackageMember(QStringLiteral("sub/form.xml")), kMemberCount);
    EXPECT_EQ(FindPackageMember(QStringLiteral("sub/info.xml")), kMemberCount);
    EXPECT_TRUE(IsLayoutMemberName(QStringLiteral("page1.OXA")));
    // ".oxa" counts only as the last extension.
    EXPECT_FALSE(IsLayoutMemberName(QStringLiteral("page1.oxa.bak")));
    // Each name breaks one rule: a ".." piece, a leading separator, a drive letter with or without
    // a separator, a network prefix written either way, an empty inner piece, a "." piece, or no
    // name at all.
    for (const char* bad :
        {"../x", "a/../../x", "/etc/passwd", "C:\\x", "c:x", "\\\\server\\share\\x", "//server/x", "a//b", "./x", ""}) {
        EXPECT_FALSE(IsSafeEntryName(QString::fromLatin1(bad))) << bad;
    }
    // Backslash separators and a trailing "/" (an empty last piece) are allowed. "ab:c" shows that
    // a colon past a single leading letter is ordinary, unlike "c:x".
    for (const char* good : {"form.pxt", "Attachments_001/scan.pdf", "layouts\\p1.oxa", "folder/",
             "Besprechung 10:30.txt", "Attachments_001/12:00 Termin.txt", "ab:c"}) {
        EXPECT_TRUE(IsSafeEntryName(QString::fromLatin1(good))) << good;
    }
    // A NUL inside the name makes it unsafe even with safe text on both sides.
    EXPECT_FALSE(IsSafeEntryName(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")));
}

TEST_F(PackageArchive, SortsMembersOfAnOpenPackage)
{
    // Mixed-case names, an "info.xml" in a sub-folder, a folder entry, an unsafe name and a
    // ".layout" file exercise every branch of the sort.
    const QString zip = MakeZip({
        {QStringLiteral("Form.PXT"), "<form/>"},
        {QStringLiteral("INFO.xml"), "<info/>"},
        {QStringLiteral("sub/info.xml"), "<other/>"},
        {QStringLiteral("defaultData.xml"), "<xml-data/>"},
        {QStringLiteral("layouts/"), ""},
        {QStringLiteral("layouts/P1.OXA"), "<s-oxa/>"},
        {QStringLiteral("logo.png"), "PNG"},
        {QStringLiteral("../evil.txt"), "evil"},
        {QStringLiteral("claim.layout"), "<form/>"},
    });
    // The archive is opened on a memory copy, the same way ReadPackageEntries meets a decrypted
    // package.
    auto bytes = NewMemFile();
    AppendToMemFile(*bytes, ReadAll(zip));
    bytes->SeekToBegin();
    CZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(*bytes, CZipArchive::kOpenReadOnly));

    // The caller owns the member files; members.files only borrows their pointers, so `owned` must
    // outlive every read into them.
    std::array<std::unique_ptr<CZipMemFile>, kMemberCount> owned;
    CPackageMembers members;
    for (int i = 0; i < kMemberCount; ++i) {
        owned[i] = NewMemFile();
        members.files[i] = owned[i].get();
    }
    CMemFileMap layouts;
    CMemFileMap others;
    QStringList names;
    QString layoutName;
    const QString work = QStringLiteral("/tmp/work");
    // First pass: no layout file and layoutPass false, so every entry is sorted.
    ASSERT_TRUE(
        container.ReadPackageEntries(names, archive, work, members, layouts, &others, layoutName, nullptr, false));
    // Names are full paths of the safe file entries in central-directory order; the folder entry
    // and "../evil.txt" are left out.
    EXPECT_EQ(names,
        (QStringList {work + "/Form.PXT", work + "/INFO.xml", work + "/sub/info.xml", work + "/defaultData.xml",
            work + "/layouts/P1.OXA", work + "/logo.png", work + "/claim.layout"}));
    EXPECT_EQ(MemFileBytes(*owned[kMemberForm]), QByteArray("<form/>"));
    EXPECT_EQ(members.paths[kMemberForm], work + "/Form.PXT");
    EXPECT_EQ(MemFileBytes(*owned[kMemberInfo]), QByteArray("<info/>"));
    EXPECT_EQ(MemFileBytes(*owned[kMemberData]), QByteArray("<xml-data/>"));
    // A member the package lacks keeps an empty path.
    EXPECT_TRUE(members.paths[kMemberPackageDescription].isEmpty());
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(MemFileBytes(*layouts.at(work + "/layouts/P1.OXA")), QByteArray("<s-oxa/>"));
    // Three others: "sub/info.xml", "logo.png" and "claim.layout", which is not ".oxa" and so is
    // no layout.
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(MemFileBytes(*others.at(work + "/sub/info.xml")), QByteArray("<other/>"));
    EXPECT_EQ(others.count(work + "/../evil.txt"), 0u);

    // The second pass reads only the layout member.
    CZipMemFile layoutFile(1024);
    // The layout pass must add no names, so the list it starts from is compared afterwards.
    QStringList secondNames = names;
    // The relative name goes in; the pass turns it into the full path under the work folder.
    layoutName = QStringLiteral("claim.layout");
    ASSERT_TRUE(container.ReadPackageEntries(
        secondNames, archive, work, members, layouts, &others, layoutName, &layoutFile, true));
    EXPECT_EQ(secondNames, names);
    EXPECT_EQ(layoutName, work + "/claim.layout");
    EXPECT_EQ(MemFileBytes(layoutFile), QByteArray("<form/>"));
    archive.Close(CZipArchive::kCloseNormal);
}

// A large entry read within a piece of work (a package read on the
// window's thread) is inflated in pieces, each a step: the work's pause
// comes while it is inflated, and a pause that says stop ends the read
// there, the archive usable for the next read. Outside any work it is read
// whole as ever.
TEST_F(PackageArchive, ALargeEntryIsInflatedInStepsOfTheWork)
{
    // 24 MiB, below the 256 MiB kMaxMemberBytes, so it is read into memory by default, yet large
    // enough to be inflated in several pieces.
    const QByteArray text(24 << 20, 'r');
    const QString zip = MakeZip({{QStringLiteral("defaultData.xml"), text}});
    auto file = NewMemFile();
    AppendToMemFile(*file, ReadAll(zip));
    file->SeekToBegin();
    CZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(*file, CZipArchive::kOpenReadOnly));
    std::optional<CPackageEntry> entry;
    // The archive holds one entry, so the visit leaves exactly that entry in `entry`.
    WalkPackageEntries(
        archive, [&](const CPackageEntry& found) { entry = found; }, [](const CPackageEntry&, const QString&) {});
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->size, std::uint32_t(text.size()));
    QByteArray bytes;
    QString error;
    // Outside any work scope the entry is read whole.
    ASSERT_TRUE(ReadEntryBytes(archive, *entry, bytes, error)) << error.toStdString();
    EXPECT_EQ(bytes, text);

    int pauses = 0;
    {
        // With a zero pause interval every step may pause. The callback counts the pauses and
        // answers true, so the read goes on; two or more pauses show that the entry was inflated
        // in more than one step.
        const pclock::WorkScope work(std::chrono::hours(1));
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] {
            ++pauses;
            return true;
        });
        ASSERT_TRUE(ReadEntryBytes(archive, *entry, bytes, error)) << error.toStdString();
    }
    EXPECT_EQ(bytes, text);
    EXPECT_GE(pauses, 2);

    int stops = 0;
    {
        const pclock::WorkScope work(std::chrono::hours(1));
        // The pause answers false, so the first pause ends the read: one call, a false result.
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&stops] {
            ++stops;
            return false;
        });
        EXPECT_FALSE(ReadEntryBytes(archive, *entry, bytes, error));
    }
    EXPECT_EQ(stops, 1);
    // After the stopped read, the same archive reads the entry whole again, so stopping leaves it
    // usable.
    ASSERT_TRUE(ReadEntryBytes(archive, *entry, bytes, error)) << error.toStdString();
    EXPECT_EQ(bytes, text);
    archive.Close(CZipArchive::kCloseNormal);
}

TEST_F(PackageArchive, ExtractsAndCompressesOnDisk)
{
    // "../up.txt" is unsafe and must be skipped by every extraction.
    const QString zip = MakeZip(
        {{QStringLiteral("a/b.txt"), "bee"}, {QStringLiteral("c.txt"), "sea"}, {QStringLiteral("../up.txt"), "no"}});
    QStringList names;
    const QString target = dir.filePath(QStringLiteral("out"));
    // Without a map the files go to disk under the target, which is emptied first (deleteFirst
    // true).
    ASSERT_TRUE(container.ExtractFiles(names, zip, target, nullptr, true));
    EXPECT_EQ(names, (QStringList {target + "/a/b.txt", target + "/c.txt"}));
    EXPECT_EQ(ReadAll(target + "/a/b.txt"), QByteArray("bee"));
    // "../up.txt" would have landed in the temporary folder itself; its absence shows it was
    // skipped.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("up.txt"))));

    CMemFileMap map;
    names.clear();
    // With a map the bytes stay in memory, keyed by their full path under the target.
    ASSERT_TRUE(container.ExtractFiles(names, zip, target, &map, false));
    EXPECT_EQ(MemFileBytes(*map.at(target + "/c.txt")), QByteArray("sea"));

    // Files under the base folder are stored by their relative names.
    const QString archive = dir.filePath(QStringLiteral("made.zip"));
    // The base folder with its trailing "/" is cut from each path, so the stored names are
    // "a/b.txt" and "c.txt". Extracting them under "X" shows this.
    ASSERT_TRUE(container.CompressFiles({target + "/a/b.txt", target + "/c.txt"}, archive, target + "/"));
    names.clear();
    CMemFileMap back;
    ASSERT_TRUE(container.ExtractFiles(names, archive, QStringLiteral("X"), &back, false));
    EXPECT_EQ(names, (QStringList {QStringLiteral("X/a/b.txt"), QStringLiteral("X/c.txt")}));
    // An empty file list and a missing archive both give false.
    EXPECT_FALSE(container.CompressFiles({}, archive, target));
    EXPECT_FALSE(container.ExtractFiles(names, dir.filePath(QStringLiteral("missing.zip")), target, nullptr, false));
}

// A run that cannot take every file leaves the archive that was there, and
// no scratch file beside it.
TEST_F(PackageArchive, FailedCompressionKeepsTheOldArchive)
{
    const QString source = dir.filePath(QStringLiteral("a.txt"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("aaa");
    file.close();
    const QString archive = dir.filePath(QStringLiteral("kept.zip"));
    ASSERT_TRUE(container.CompressFiles({source}, archive, dir.path() + u'/'));
    const QByteArray before = ReadAll(archive);
    // Hidden files are listed too, so a scratch file left beside the archive would change the
    // listing.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // The second file does not exist: the run fails, reports IDS_ZIP_ERROR, and leaves both the
    // archive bytes and the folder listing exactly as before.
    EXPECT_FALSE(
        container.CompressFiles({source, dir.filePath(QStringLiteral("missing.txt"))}, archive, dir.path() + u'/'));
    EXPECT_TRUE(host.Saw(IDS_ZIP_ERROR));
    EXPECT_EQ(ReadAll(archive), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);

    // A complete run replaces it.
    const QString second = dir.filePath(QStringLiteral("b.txt"));
    QFile other(second);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("bbb");
    other.close();
    // With every file readable the archive is replaced, and it now holds both entries.
    ASSERT_TRUE(container.CompressFiles({source, second}, archive, dir.path() + u'/'));
    QStringList names;
    CMemFileMap back;
    ASSERT_TRUE(container.ExtractFiles(names, archive, QStringLiteral("X"), &back, false));
    EXPECT_EQ(names, (QStringList {QStringLiteral("X/a.txt"), QStringLiteral("X/b.txt")}));
}

// A large file goes into the archive as it is read: neither the file nor
// the archive is ever held whole.
TEST_F(PackageArchive, FilesAreCompressedAsTheyAreRead)
{
    const QString source = dir.filePath(QStringLiteral("large.txt"));
    constexpr qint64 kBytes = qint64(48) << 20;
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray line;
        // One line of 4096 varied numbers is written again and again, so the data are not a single
        // repeated byte.
        for (int i = 0; i < 4096; ++i) {
            line += QByteArray::number(i * 7919 % 10007) + ',';
        }
        // Whole lines are written, so the file may pass kBytes by less than a line; the check
        // below uses the file's real size.
        for (qint64 written = 0; written < kBytes; written += line.size()) {
            ASSERT_EQ(file.write(line), line.size());
        }
    }
    const QString archive = dir.filePath(QStringLiteral("large.zip"));
    // Peak growth is checked only where the platform reports it: under 16 MiB for a 48 MiB file
    // shows that neither the file nor the archive was held whole.
    const bool peakKnown = tesstest::RestartPeakMemory();
    const std::int64_t before = tesstest::PeakMemoryBytes();
    ASSERT_TRUE(container.CompressFiles({source}, archive, dir.path() + u'/'));
    if (peakKnown && before > 0) {
        EXPECT_LT(tesstest::PeakMemoryBytes() - before, std::int64_t(16) << 20);
    }
    // zipfile's testzip gives None when every entry's CRC checks out, and the stored size must
    // equal the source file's size.
    const tesstest::ToolRun tested = tesstest::RunTool(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "print(z.testzip(), z.getinfo('large.txt').file_size)"),
            archive},
        {{}, std::nullopt, 60000});
    ASSERT_EQ(tested.exitCode, 0) << tested.err.toStdString();
    EXPECT_EQ(tested.out.trimmed(), QStringLiteral("None %1").arg(QFileInfo(source).size()));
}

// Every entry keeps its file's modification time, not the time of the run:
// Python's zipfile reads the times back.
TEST_F(PackageArchive, CompressedEntriesKeepTheFilesTimes)
{
    // One file in a sub-folder, so the stored name keeps "sub/" once the base folder is cut.
    const std::vector<std::pair<QString, QDateTime>> files {
        {QStringLiteral("old.txt"), QDateTime(QDate(2011, 6, 15), QTime(10, 20, 30))},
        {QStringLiteral("sub/newer.txt"), QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58))},
    };
    QStringList paths;
    for (const auto& [name, time] : files) {
        const QString path = dir.filePath(QStringLiteral("in/") + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
        ASSERT_TRUE(file.flush()); // before the time: a later write would set it anew
        // Both times have even seconds, so they survive the two-second resolution of zip times
        // unchanged.
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        file.close();
        paths.append(path);
    }
    const QString archive = dir.filePath(QStringLiteral("timed.zip"));
    ASSERT_TRUE(container.CompressFiles(paths, archive, dir.filePath(QStringLiteral("in/"))));
    const tesstest::ToolRun listed = tesstest::RunTool(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys, zipfile\n"
                           "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                           "    print(i.filename, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)"),
            archive},
        {{}, std::nullopt, 30000});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QStringList expected;
    // zipfile prints the stored local time, so each file time is compared after conversion to
    // local time.
    for (const auto& [name, time] : files) {
        // Zip times are local times to two seconds.
        expected.append(name + u' ' + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    EXPECT_EQ(listed.out.trimmed().split(u'\n'), expected);
}

// A member whose data are damaged is reported through the host instead of
// vanishing in silence; the walk goes on with the next member.
TEST_F(PackageArchive, DamagedEntryIsReported)
{
    const QString source = WriteScan();
    const QString package = dir.filePath(QStringLiteral("damaged.pxtp"));
    // The oracle builds an encrypted package in which "scan.pdf" is damaged in the way named by
    // "crc", followed by an intact "after.txt" from the same source.
    const OracleResult made
        = RunOracle({QStringLiteral("pack-damaged"), package, QStringLiteral("Rq7mWz2kTb9"), QStringLiteral("crc"),
            QStringLiteral("scan.pdf"), QStringLiteral("scan.pdf=") + source, QStringLiteral("after.txt=") + source});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    CEncryptor encryptor(host);
    CZipArchive archive;
    std::unique_ptr<CZipMemFile> holder;
    // `holder` keeps the decrypted bytes alive while the archive reads them.
    ASSERT_TRUE(encryptor.DecryptPackageMemFile(package, archive, {}, holder));
    CPackageMembers members;
    CMemFileMap layouts;
    CMemFileMap others;
    QStringList names;
    QString layoutName;
    // A damaged member does not make the sort fail: the result is still true.
    ASSERT_TRUE(container.ReadPackageEntries(
        names, archive, QStringLiteral("/w"), members, layouts, &others, layoutName, nullptr, false));
    archive.Close(0);
    // Exactly one message, IDS_ZIP_ERROR, and its first argument is the member's stored name.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_ZIP_ERROR);
    EXPECT_EQ(host.messages[0].arguments.value(0), QStringLiteral("scan.pdf"));
    EXPECT_EQ(MemFileBytes(*others.at(QStringLiteral("/w/after.txt"))), QByteArray(5000, 's'));
}

// Both sorts of the container treat an entry that cannot be read alike, and
// as the program's open does: whatever its role, it keeps its place (its path,
// an empty file in its slot or map), it is reported, and the next entry is
// read.
TEST_F(PackageArchive, UnreadableEntryKeepsItsPlaceInEverySort)
{
    const QString source = WriteScan();
    // One case for each role a file entry can have, each placed first and damaged.
    const struct {
        const char* name;
        PackageRole role;
    } cases[] = {
        {"form.pxt", PackageRole::Document},
        {"pages/p1.oxa", PackageRole::Layout},
        {"scan.pdf", PackageRole::Other},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        const QString package = dir.filePath(QStringLiteral("damaged.pxtp"));
        const OracleResult made = RunOracle({QStringLiteral("pack-damaged"), package, QStringLiteral("Rq7mWz2kTb9"),
            QStringLiteral("crc"), name, name + u'=' + source, QStringLiteral("after.txt=") + source});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // The same archive as a plain zip, for ReadPackageFile.
        CZipMemFile zip(1024);
        int state = 0;
        qint64 size = 0;
        QString detail;
        // Decrypting with the built-in key and a prompt that supplies no password gives the same
        // archive as a plain zip in memory.
        ASSERT_EQ(ReadAndDecryptPackage(
                      package, CEncryptor(host).GetBuiltInKey(), [] { return std::optional<QString>(); }, zip, state,
                      size, detail),
            PackageOpenResult::Ok);
        const QString plain = dir.filePath(QStringLiteral("damaged.zip"));
        QFile out(plain);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written out so ReadPackageFile, which takes a path, reads the same damaged bytes.
        out.write(reinterpret_cast<const char*>(zip.GetData()), qint64(zip.GetLength()));
        out.close();

        // Both sorting routes run on each case and must behave alike.
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "ReadPackageFile" : "ReadPackageEntries");
            host.messages.clear();
            QStringList names;
            CMemFileMap layouts;
            CMemFileMap others;
            std::array<std::unique_ptr<CZipMemFile>, kMemberCount> files;
            std::array<QString, kMemberCount> paths;
            if (fromFile) {
                ASSERT_TRUE(container.ReadPackageFile(
                    names, plain, QStringLiteral("/w"), files, paths, layouts, &others, false));
            } else {
                CPackageMembers members;
                // ReadPackageEntries writes into files the caller supplies, while ReadPackageFile
                // creates its own in `files`.
                for (int i = 0; i < kMemberCount; ++i) {
                    files[i] = NewMemFile();
                    members.files[i] = files[i].get();
                }
                CZipArchive archive;
                std::unique_ptr<CZipMemFile> holder;
                ASSERT_TRUE(CEncryptor(host).DecryptPackageMemFile(package, archive, {}, holder));
                QString layoutName;
                ASSERT_TRUE(container.ReadPackageEntries(
                    names, archive, QStringLiteral("/w"), members, layouts, &others, layoutName, nullptr, false));
                archive.Close(0);
                // Copied so both routes are checked through the same `paths` and `files`.
                paths = members.paths;
            }
            const QString path = QStringLiteral("/w/") + name;
            // The damaged entry keeps its name in the list, ahead of "after.txt".
            EXPECT_EQ(names, (QStringList {path, QStringLiteral("/w/after.txt")}));
            const CZipMemFile* kept = nullptr;
            if (c.role == PackageRole::Document) {
                EXPECT_EQ(paths[kMemberForm], path);
                kept = files[kMemberForm].get();
            } else {
                const CMemFileMap& map = c.role == PackageRole::Layout ? layouts : others;
                kept = map.count(path) != 0 ? map.at(path).get() : nullptr;
            }
            ASSERT_NE(kept, nullptr);
            // Its slot or map entry exists but is empty.
            EXPECT_EQ(kept->GetLength(), 0u);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].stringId, IDS_ZIP_ERROR);
            EXPECT_EQ(host.messages[0].arguments.value(0), name);
            EXPECT_EQ(MemFileBytes(*others.at(QStringLiteral("/w/after.txt"))), QByteArray(5000, 's'));
        }
    }
}

TEST_F(PackageArchive, UnreadablePackageCopyIsReported)
{
    // Opening a missing package fails with IDS_COULD_NOT_CREATE_MEMORY_FILE reported, and
    // CloseArchive still answers true afterwards.
    EXPECT_FALSE(container.OpenArchive(dir.filePath(QStringLiteral("missing.pxtp"))));
    EXPECT_TRUE(host.Saw(IDS_COULD_NOT_CREATE_MEMORY_FILE));
    EXPECT_TRUE(container.CloseArchive());
}

} // namespace
