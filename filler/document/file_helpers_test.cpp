/*
 * Tests for the document file helpers: splitting paths into pieces, creating folders, matching
 * wildcards, deleting folder trees, copying files, loading files into memory files and writing
 * them back, guarded reads, UTF-16 to UTF-8 rewriting and system error texts. Each test works in
 * its own QTemporaryDir, so no test depends on files another leaves behind. Reported failures are
 * collected by CTestHost, whose messages list lets a test check the string id, arguments and text
 * of each message shown.
 */
#include "filler/document/file_helpers.h"
#include "filler/model/string_table.h"
#include "platform/io/regular_file.h"

#include "filler/document/memfile_bytes.h"
#include "filler/document/test_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails any comparison with
// non-empty expected bytes.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion in a void helper returns only from the helper, so the calling test goes on
    // and fails at its own later checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A document's private folder carries its process's id; at start the
// folders of processes that died go, the running process's stay.
TEST(FileHelpers, PrivateFoldersOfDeadProcessesAreRemovedAtStart)
{
    QTemporaryDir tmp;
    const QByteArray saved = qgetenv("TMPDIR");
    // Pointing TMPDIR at a fresh folder keeps the scan to folders this test makes, which is why
    // the removal count below can be exactly 1.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    {
        // The inner scope removes the process's own folder before TMPDIR is restored.
        QTemporaryDir own(PrivateFolderTemplate());
        ASSERT_TRUE(own.isValid());
        EXPECT_TRUE(QFileInfo(own.path())
                        .fileName()
                        .startsWith(QStringLiteral("tessilo-%1-").arg(QCoreApplication::applicationPid())));
        // A process id that no running process has (above the kernel's
        // largest).
        const QString dead = tmp.path() + QStringLiteral("/tessilo-2147483646-Ab12Cd");
        ASSERT_TRUE(QDir().mkpath(dead + QStringLiteral("/mail-Xy34Zw")));
        // Only the dead process's folder counts, and it goes together with the mail folder nested
        // in it.
        EXPECT_EQ(RemoveStalePrivateFolders(), 1);
        EXPECT_FALSE(QFileInfo::exists(dead));
        EXPECT_TRUE(QFileInfo::exists(own.path()));
    }
    if (saved.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", saved);
    }
}

TEST(FileHelpers, PathPieces)
{
    const struct {
        const char* path;
        const char* extension;
        const char* name;
        const char* base;
        const char* folder;
    } cases[] = {
        {"/work/a/b.txt", ".txt", "b.txt", "b", "/work/a/"},
        {"C:\\work\\a\\b.tar.gz", ".gz", "b.tar.gz", "b.tar", "C:\\work\\a\\"},
        {"plain", "", "plain", "plain", ""},
        {"/dir.d/file", "", "file", "file", "/dir.d/"},
        {"/folder/", "", "", "", "/folder/"},
    };
    // Each case checks all four pieces of one path. "b.tar.gz" gives the extension ".gz" and the
    // base "b.tar", backslashes separate like slashes, the dot in "dir.d" is not taken as an
    // extension, and a trailing separator gives an empty name with the folder kept whole,
    // separator included.
    for (const auto& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(GetFileExtension(path), QLatin1String(c.extension)) << c.path;
        EXPECT_EQ(GetFileNameWithExtension(path), QLatin1String(c.name)) << c.path;
        EXPECT_EQ(GetFileBaseName(path), QLatin1String(c.base)) << c.path;
        EXPECT_EQ(GetFileFolder(path), QLatin1String(c.folder)) << c.path;
    }
}

TEST(FileHelpers, FoldersAndExistence)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/"));
    // Zero means success, and a second call on a folder that already exists also gives 0.
    EXPECT_EQ(CreateFolderPath(deep), 0);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
    EXPECT_EQ(CreateFolderPath(deep), 0);
    WriteAll(dir.filePath(QStringLiteral("a/file")), "x");
    // Fails because "a/file" is a regular file and cannot hold a subfolder.
    EXPECT_NE(CreateFolderPath(dir.filePath(QStringLiteral("a/file/sub"))), 0);

    EXPECT_TRUE(FileExists(dir.filePath(QStringLiteral("a/file"))));
    // FileExists matches the wildcards * and ?, and gives false when no entry matches the pattern.
    EXPECT_TRUE(FileExists(dir.filePath(QStringLiteral("a/f*"))));
    EXPECT_TRUE(FileExists(dir.filePath(QStringLiteral("a/fil?"))));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("a/g*"))));
    EXPECT_TRUE(FolderExists(dir.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(FolderExists(dir.filePath(QStringLiteral("nothing"))));
}

TEST(FileHelpers, DeleteFolderTreeDoesNotFollowLinks)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    WriteAll(outside.filePath(QStringLiteral("keep.txt")), "keep");
    ASSERT_EQ(CreateFolderPath(dir.filePath(QStringLiteral("tree/sub"))), 0);
    WriteAll(dir.filePath(QStringLiteral("tree/sub/f.txt")), "f");
    // The link inside the tree points to a folder outside it. The content check below shows that
    // the link itself is removed and its target is left alone.
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("tree/link"))));
    EXPECT_TRUE(DeleteFolderTree(dir.filePath(QStringLiteral("tree"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree"))));
    EXPECT_EQ(ReadAll(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
}

TEST(FileHelpers, CopyFileWithFolders)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src.bin"));
    WriteAll(source, QByteArray(100000, 's'));
    // The missing folders x/y are created before the copy.
    EXPECT_EQ(CopyFileWithFolders(source, dir.filePath(QStringLiteral("x/y/copy.bin"))), 0);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("x/y/copy.bin"))), QByteArray(100000, 's'));
    // The same file, also written with blanks around it: nothing happens.
    EXPECT_EQ(CopyFileWithFolders(source, QStringLiteral("  ") + source + QStringLiteral(" ")), 0);
    EXPECT_EQ(ReadAll(source), QByteArray(100000, 's'));
    // A missing source reports an error and leaves the target.
    WriteAll(dir.filePath(QStringLiteral("target")), "old");
    // The target is compared before and after, to show that a failed copy leaves the old content
    // in place.
    EXPECT_NE(CopyFileWithFolders(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("target"))), 0);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("target"))), QByteArray("old"));
}

TEST(FileHelpers, MemoryFilesToAndFromDisk)
{
    QTemporaryDir dir;
    WriteAll(dir.filePath(QStringLiteral("empty")), {});
    // An empty file gives null, the same as a missing one.
    EXPECT_EQ(LoadFileToMemFile(dir.filePath(QStringLiteral("empty"))), nullptr);
    EXPECT_EQ(LoadFileToMemFile(dir.filePath(QStringLiteral("missing"))), nullptr);
    WriteAll(dir.filePath(QStringLiteral("data")), "0123456789");
    auto file = LoadFileToMemFile(dir.filePath(QStringLiteral("data")));
    ASSERT_NE(file, nullptr);
    // After loading, the position stands at the end of the data: 10 for the ten bytes written.
    EXPECT_EQ(file->GetPosition(), 10u);
    EXPECT_EQ(MemFileBytes(*file), QByteArray("0123456789"));
    // The second argument is a size limit: the 10-byte file is over the limit of 5, so no memory
    // file is made.
    EXPECT_EQ(LoadFileToMemFile(dir.filePath(QStringLiteral("data")), 5), nullptr);

    CTestHost host;
    EXPECT_TRUE(WriteFileToDisk(file.get(), dir.filePath(QStringLiteral("new/out")), &host));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("new/out"))), QByteArray("0123456789"));
    EXPECT_FALSE(WriteFileToDisk(nullptr, dir.filePath(QStringLiteral("x")), &host));

    // A write that fails shows the message and leaves what was there.
    WriteAll(dir.filePath(QStringLiteral("blocker")), "a file, not a folder");
    // "blocker" is a regular file, so "blocker/out" cannot be created. Exactly one message is
    // recorded, and its first argument is the target path.
    EXPECT_FALSE(WriteFileToDisk(file.get(), dir.filePath(QStringLiteral("blocker/out")), &host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_FILE_COULD_NOT_BE_SAVED);
    EXPECT_EQ(host.messages[0].arguments.value(0), dir.filePath(QStringLiteral("blocker/out")));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("blocker"))), QByteArray("a file, not a folder"));

    // A write that fails half way (as on a full disk) fails and leaves the
    // old file whole, for every writer that replaces files.
    const QString old = dir.filePath(QStringLiteral("old"));
    WriteAll(old, QByteArray(100, 'o'));
    const QString source = dir.filePath(QStringLiteral("source"));
    WriteAll(source, QByteArray(64, 'n'));
    auto big = LoadFileToMemFile(source);
    ASSERT_NE(big, nullptr);
    {
        // Writes are limited to 16 bytes until the end of the scope, so each 64-byte write fails
        // partway through.
        ScopedFileSizeLimit limit(16);
        EXPECT_FALSE(WriteBytesAtomically(old, QByteArray(64, 'n')));
        EXPECT_FALSE(WriteFileToDisk(big.get(), old, &host));
        EXPECT_NE(CopyFileWithFolders(source, old), 0);
    }
    // The old file keeps its 100 bytes. The listing, hidden files included, holds no other name
    // containing "old", so no partly written sibling file is left behind.
    EXPECT_EQ(ReadAll(old), QByteArray(100, 'o'));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("old")),
        QStringList {QStringLiteral("old")});
}

// The message reaches the host's sink with its id, its arguments and the
// English text made from them; a "%2" in the path stays as it is.
TEST(FileHelpers, FailedWriteReachesTheSinkWithIdArgumentsAndText)
{
    QTemporaryDir dir;
    // The "%2" and "%1" in the folder name check that the arguments are filled in once, without
    // expanding placeholders that the path itself contains.
    const QString blocker = dir.filePath(QStringLiteral("report %2 of %1"));
    WriteAll(blocker, "a file, not a folder");
    auto file = NewMemFile();
    AppendToMemFile(*file, QByteArray("bytes"));
    CTestHost host;
    const QString target = blocker + QStringLiteral("/out");
    EXPECT_FALSE(WriteFileToDisk(file.get(), target, &host));
    ASSERT_EQ(host.messages.size(), 1u);
    const UserMessage& message = host.messages[0];
    EXPECT_EQ(message.stringId, IDS_FILE_COULD_NOT_BE_SAVED);
    // Two arguments are expected: the target path and the system's reason for the failure.
    ASSERT_EQ(message.arguments.size(), 2);
    EXPECT_EQ(message.arguments[0], target);
    EXPECT_FALSE(message.arguments[1].isEmpty());
    EXPECT_EQ(message.text,
        QStringLiteral("The dokument\n'") + target + QStringLiteral("'\ncould not be saved:\n\n")
            + message.arguments[1]);
    EXPECT_EQ(message.buttons, MessageButtons::Ok);
}

// Only a regular file is read: a named pipe that nobody writes is refused at
// once (it held the caller for ever), and a file past the limit is refused
// whole.
TEST(FileHelpers, ReadsOnlyRegularFilesWithinTheLimit)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // No process writes to this pipe, so a plain open of it would wait and never return.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString small = dir.filePath(QStringLiteral("small"));
    WriteAll(small, QByteArray(500, 'x'));
    const QString large = dir.filePath(QStringLiteral("large"));
    WriteAll(large, QByteArray(3000, 'x'));
    const struct {
        QString path;
        bool read;
        int size;
    } cases[] = {{small, true, 500}, {large, false, 0}, {fifo, false, 0}, {dir.path(), false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The buffer is filled beforehand so the size check shows that a refusal leaves it empty.
        QByteArray bytes("before");
        QString error;
        EXPECT_EQ(ReadWholeFile(c.path, bytes, 1000, &error), c.read);
        EXPECT_EQ(bytes.size(), c.size);
        // The error text is empty exactly when the read succeeded.
        EXPECT_EQ(error.isEmpty(), c.read) << error.toStdString();
    }
    QString error;
    QByteArray bytes;
    // The reasons are the program's own texts, in the person's language.
    ASSERT_FALSE(ReadWholeFile(fifo, bytes, 1000, &error));
    EXPECT_EQ(error, LoadString(IDS_SYSTEM_NOT_A_REGULAR_FILE));
    ASSERT_FALSE(ReadWholeFile(large, bytes, 1000, &error));
    EXPECT_EQ(error, LoadString(IDS_SYSTEM_FILE_TOO_LARGE));
    QString reason;
    // OpenFileToRead signals refusal with -1 and fills in the reason.
    EXPECT_EQ(OpenFileToRead(fifo, reason), -1);
    EXPECT_EQ(reason, LoadString(IDS_SYSTEM_NOT_A_REGULAR_FILE));
}

TEST(FileHelpers, Utf16TextFilesBecomeUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text"));
    const QString text = QString::fromUtf8("<a>é€\r\nzwei</a>");
    // The byte order mark for little-endian UTF-16. The loop then writes each code unit low byte
    // first; every character here fits in one unit.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    WriteAll(path, utf16);
    // The CRLF is kept as it is, and reading adds a final newline.
    EXPECT_EQ(ReadTextFile(path), text + u'\n');
    CTestHost host;
    ASSERT_TRUE(RewriteFileAsUtf8(path, &host));
    // The rewritten file begins with the UTF-8 byte order mark and includes the final newline
    // added by reading.
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF<a>\xC3\xA9\xE2\x82\xAC\r\nzwei</a>\n"));
    EXPECT_EQ(ReadTextFile(dir.filePath(QStringLiteral("missing"))), QString());

    // A file that cannot be read is a failure, and no file appears.
    EXPECT_FALSE(RewriteFileAsUtf8(dir.filePath(QStringLiteral("missing")), &host));
    EXPECT_TRUE(host.Saw(IDS_FAILED_TO_SAVE_AS_UTF8));
    // A failed rewrite creates no file where none existed.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(FileHelpers, SystemErrorTexts)
{
    EXPECT_FALSE(GetSystemErrorText(ENOENT).isEmpty());
    EXPECT_EQ(GetSystemErrorText(0x12345), QStringLiteral("Unknown error 0x00012345 (9029)."));
}

} // namespace
