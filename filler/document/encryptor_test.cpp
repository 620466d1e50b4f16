/*
 * Exercises CEncryptor against a test host that records the messages it shows and serves its
 * settings: the built-in key setting, the header-based encryption states, file and in-memory
 * passes with and without padding, header writing and reading, and packages exchanged with an
 * independent oracle run as a separate process. Each fixture test gets its own temporary folder,
 * host and encryptor, and the encryptor is built from the host. The tests also check that failed
 * passes make no output and leave existing files unchanged. A last plain test walks the password
 * dialog's acceptance rules case by case.
 */
#include "filler/document/encryptor.h"

#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/oracle.h"
#include "filler/document/package_crypt.h"
#include "filler/document/test_host.h"
#include "filler/zip/zip_archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives an empty array when the file cannot be opened, so comparing it with expected bytes fails
// the check instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open marks the test
// failed but the caller carries on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Members are built in declaration order, dir, then host, then encryptor, and the encryptor is
// constructed from host, so host must stay declared before it.
class Encryptor : public ::testing::Test {
protected:
    // Names inside the fixture's QTemporaryDir, which is removed with the fixture, so each test
    // starts with an empty folder.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    CTestHost host;
    CEncryptor encryptor {host};
};

// An empty setting counts as unset, so the default key comes back rather than an empty one.
TEST_F(Encryptor, BuiltInKeyIsASettingWithTheOldKeyAsDefault)
{
    EXPECT_EQ(encryptor.GetBuiltInKey(), QStringLiteral("Rq7mWz2kTb9"));
    host.settings[QString::fromLatin1(CEncryptor::kBuiltInKeySetting)] = QStringLiteral("another key");
    EXPECT_EQ(encryptor.GetBuiltInKey(), QStringLiteral("another key"));
    host.settings[QString::fromLatin1(CEncryptor::kBuiltInKeySetting)] = QString();
    EXPECT_EQ(encryptor.GetBuiltInKey(), QStringLiteral("Rq7mWz2kTb9"));
}

// State 0 covers every input that is not a package: a header cut to 15 bytes, a zip signature, a
// missing path and a FIFO. States 1 and 2 follow the number given to MakeHeader.
TEST_F(Encryptor, FileStates)
{
    WriteAll(Path("short"), pxtcrypt::MakeHeader(1).left(15));
    WriteAll(Path("foreign"), QByteArray("PK\x03\x04 this is a zip, not a package"));
    WriteAll(Path("one"), pxtcrypt::MakeHeader(1) + QByteArray(8, 'x'));
    WriteAll(Path("two"), pxtcrypt::MakeHeader(2) + QByteArray(8, 'x'));
    EXPECT_EQ(encryptor.GetFileEncryptionState(Path("short")), 0);
    EXPECT_EQ(encryptor.GetFileEncryptionState(Path("foreign")), 0);
    EXPECT_EQ(encryptor.GetFileEncryptionState(Path("missing")), 0);
    EXPECT_EQ(encryptor.GetFileEncryptionState(Path("one")), 1);
    EXPECT_EQ(encryptor.GetFileEncryptionState(Path("two")), 2);
    // A named pipe nobody writes is no package, at once: it is never waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    EXPECT_EQ(encryptor.GetFileEncryptionState(Path("pipe")), 0);
}

// Pins the whole output for an empty input at 24 bytes, so any change in the header or padding
// layout shows here.
TEST_F(Encryptor, EmptyZipGivesA24ByteFile)
{
    WriteAll(Path("empty.zip"), {});
    ASSERT_TRUE(encryptor.EncryptPackageFile(Path("empty.zip"), Path("empty.pxtp"), {}));
    EXPECT_EQ(QFileInfo(Path("empty.pxtp")).size(), 24);
    // The file pass leaves no scratch files behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// The same input is encrypted twice, first with an empty user key, which must give state 1, then
// with a non-ASCII key, which must give state 2; the second round overwrites both outputs, and
// neither round may show a message.
TEST_F(Encryptor, PackageFilePassesRoundTrip)
{
    const QByteArray zip = "PK\x03\x04 pretend zip bytes of some length";
    WriteAll(Path("in.zip"), zip);
    for (const QString& user : {QString(), QStringLiteral("Grüße!")}) {
        ASSERT_TRUE(encryptor.EncryptPackageFile(Path("in.zip"), Path("p.pxtp"), user));
        EXPECT_EQ(encryptor.GetFileEncryptionState(Path("p.pxtp")), user.isEmpty() ? 1 : 2);
        ASSERT_TRUE(encryptor.DecryptPackageFile(Path("p.pxtp"), Path("out.zip"), user));
        EXPECT_EQ(ReadAll(Path("out.zip")), zip);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Encryptor, SinglePassMessages)
{
    WriteAll(Path("in"), QByteArray(13, 'a'));
    EXPECT_FALSE(encryptor.EncryptFile(Path("in"), Path("out"), {}, 1));
    EXPECT_TRUE(host.Saw(IDS_KEY_CANNOT_BE_EMPTY));
    // An empty key is refused for decrypting as well.
    EXPECT_FALSE(encryptor.DecryptFile(Path("in"), Path("out"), {}, 1));

    host.messages.clear();
    // Thirteen bytes is not a whole number of cipher blocks, so decrypting is refused with the
    // size message and no output file is made.
    EXPECT_FALSE(encryptor.DecryptFile(Path("in"), Path("out"), QStringLiteral("key"), 1));
    EXPECT_TRUE(host.Saw(IDS_UNSUPPORTED_INPUT_FILE_SIZE));
    EXPECT_FALSE(QFileInfo::exists(Path("out")));

    // A plain pass without padding, back and forth.
    WriteAll(Path("block"), QByteArray(16, 'b'));
    // The last argument 0 turns padding off: 16 bytes stay 16 bytes and come back unchanged.
    ASSERT_TRUE(encryptor.EncryptFile(Path("block"), Path("enc"), QStringLiteral("key"), 0));
    EXPECT_EQ(QFileInfo(Path("enc")).size(), 16);
    ASSERT_TRUE(encryptor.DecryptFile(Path("enc"), Path("dec"), QStringLiteral("key"), 0));
    EXPECT_EQ(ReadAll(Path("dec")), QByteArray(16, 'b'));

    // Removing a padding that is not one.
    host.messages.clear();
    // Plain bytes decrypted with padding on end in a last block that does not carry a valid
    // padding, so the pass fails and writes nothing.
    EXPECT_FALSE(encryptor.DecryptFile(Path("block"), Path("bad"), QStringLiteral("key"), 1));
    EXPECT_FALSE(QFileInfo::exists(Path("bad")));
}

// WriteFileHeader puts MakeHeader(state) in front of the bytes, and ReadFileHeaderBytes strips it
// off again and reports the state; a file without a header gives false and state 0.
TEST_F(Encryptor, HeaderOperations)
{
    WriteAll(Path("payload"), QByteArray(8, 'p'));
    ASSERT_TRUE(encryptor.WriteFileHeader(Path("payload"), Path("with"), 2));
    EXPECT_EQ(ReadAll(Path("with")), pxtcrypt::MakeHeader(2) + QByteArray(8, 'p'));
    int state = -1;
    ASSERT_TRUE(encryptor.ReadFileHeaderBytes(Path("with"), Path("back"), state));
    EXPECT_EQ(state, 2);
    EXPECT_EQ(ReadAll(Path("back")), QByteArray(8, 'p'));
    EXPECT_FALSE(encryptor.ReadFileHeaderBytes(Path("payload"), Path("none"), state));
    EXPECT_EQ(state, 0);

    // The memory-file variants work in place: writing the header grows the file by it, and reading
    // the state takes it off again.
    CZipMemFile file(1024);
    AppendToMemFile(file, QByteArray(8, 'm'));
    ASSERT_TRUE(encryptor.WriteMemFileHeader(file, 1));
    EXPECT_EQ(MemFileBytes(file), pxtcrypt::MakeHeader(1) + QByteArray(8, 'm'));
    ASSERT_TRUE(encryptor.GetMemFileEncryptionState(file, state));
    EXPECT_EQ(state, 1);
    EXPECT_EQ(MemFileBytes(file), QByteArray(8, 'm'));
    // No header: the file is left as it is.
    EXPECT_FALSE(encryptor.GetMemFileEncryptionState(file, state));
    EXPECT_EQ(MemFileBytes(file), QByteArray(8, 'm'));
}

// With padding the 12 bytes grow to 16, the next whole block, and decrypting with the same key and
// padding gives back exactly the 12.
TEST_F(Encryptor, MemoryPassesWorkInPlace)
{
    CZipMemFile file(1024);
    AppendToMemFile(file, QByteArray("twelve bytes"));
    ASSERT_TRUE(encryptor.EncryptMemFile(file, QStringLiteral("k1"), 1));
    EXPECT_EQ(file.GetLength(), 16u);
    ASSERT_TRUE(encryptor.DecryptMemFile(file, QStringLiteral("k1"), 1));
    EXPECT_EQ(MemFileBytes(file), QByteArray("twelve bytes"));
    EXPECT_FALSE(encryptor.EncryptMemFile(file, {}, 1));
    EXPECT_TRUE(host.Saw(IDS_KEY_CANNOT_BE_EMPTY));
}

// A package built by Python's zipfile and an independent Blowfish opens in
// memory, with and without a user key.
TEST_F(Encryptor, PackagesBuiltIndependentlyOpen)
{
    WriteAll(Path("form.txt"), "<form/>");
    // The oracle takes "-" for no user key, so the encryptor is handed an empty key in that round.
    for (const QString& user : {QStringLiteral("-"), QStringLiteral("pass1234")}) {
        const OracleResult made = RunOracle({QStringLiteral("pack"), Path("py.pxtp"), QStringLiteral("Rq7mWz2kTb9"),
            user, QStringLiteral("form.pxt=") + Path("form.txt")});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        CZipArchive archive;
        std::unique_ptr<CZipMemFile> holder;
        const QString key = user == QLatin1String("-") ? QString() : user;
        // Hidden files are listed too, so a dot-named scratch file would also break the
        // comparison.
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_TRUE(encryptor.DecryptPackageMemFile(Path("py.pxtp"), archive, key, holder));
        // Decrypting happened in memory: no file was added beside the package.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        ASSERT_EQ(archive.GetCount(), 1);
        CZipMemFile entry(1024);
        ASSERT_TRUE(archive.ExtractEntryToMemory(0, entry, true, 65536));
        EXPECT_EQ(MemFileBytes(entry), QByteArray("<form/>"));
        archive.Close(CZipArchive::kCloseNormal);
    }
}

// What this program writes, the independent implementation reads.
TEST_F(Encryptor, PackagesWrittenHereOpenIndependently)
{
    // The archive is created directly in zipFile and encrypted while it is still open; it is
    // closed only afterwards.
    CZipMemFile zipFile(1024);
    CZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(zipFile, CZipArchive::kCreate));
    CZipMemFile member(1024);
    AppendToMemFile(member, QByteArray("<xml-data/>"));
    member.SeekToBegin();
    ASSERT_TRUE(archive.AddEntryFromMemory(member, u"defaultData.xml", -1, 7, 65536));
    ASSERT_TRUE(encryptor.EncryptPackageArchive(archive, zipFile, Path("ours.pxtp"), QStringLiteral("s3cret")));
    archive.Close(CZipArchive::kCloseNormal);
    const OracleResult read = RunOracle({QStringLiteral("unpack"), Path("ours.pxtp"), QStringLiteral("Rq7mWz2kTb9"),
        QStringLiteral("s3cret"), Path("out")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // The oracle prints the names it unpacked, so output equal to the one member name means that
    // entry alone came out.
    EXPECT_EQ(read.out, QStringLiteral("defaultData.xml"));
    EXPECT_EQ(ReadAll(Path("out/defaultData.xml")), QByteArray("<xml-data/>"));
}

// A user key longer than the cipher takes works like its first 56 bytes, as
// the independent implementation (which refuses longer keys) confirms.
TEST_F(Encryptor, UserKeyLongerThan56CharactersIsCut)
{
    // Sixty characters, four more than the 56 that are kept.
    const QString longKey = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX");
    ASSERT_EQ(longKey.size(), 60);
    // A bare end-of-central-directory record, 22 bytes, the smallest valid zip.
    WriteAll(Path("in.zip"), QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
    ASSERT_TRUE(encryptor.EncryptPackageFile(Path("in.zip"), Path("long.pxtp"), longKey));
    // Decrypting with only the first 56 characters succeeds, which shows the last four had no
    // effect.
    ASSERT_TRUE(encryptor.DecryptPackageFile(Path("long.pxtp"), Path("back.zip"), longKey.left(56)));
    EXPECT_EQ(ReadAll(Path("back.zip")), ReadAll(Path("in.zip")));
    const OracleResult read = RunOracle(
        {QStringLiteral("unpack"), Path("long.pxtp"), QStringLiteral("Rq7mWz2kTb9"), longKey.left(56), Path("out")});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
}

TEST_F(Encryptor, WrongPasswordAndCorruptPayloadChangeNothing)
{
    WriteAll(Path("in.zip"), QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
    ASSERT_TRUE(encryptor.EncryptPackageFile(Path("in.zip"), Path("p.pxtp"), QStringLiteral("right")));
    const QByteArray before = ReadAll(Path("p.pxtp"));

    CZipArchive archive;
    std::unique_ptr<CZipMemFile> holder;
    bool opened = false;
    // A wrong key may come out as an exception from the archive; it is caught and the archive
    // closed in its after-exception mode, so opened stays false either way.
    try {
        opened = encryptor.DecryptPackageMemFile(Path("p.pxtp"), archive, QStringLiteral("wrong"), holder);
    } catch (const std::exception&) {
        archive.Close(CZipArchive::kCloseAfterException);
    }
    EXPECT_FALSE(opened);
    EXPECT_FALSE(encryptor.DecryptPackageFile(Path("p.pxtp"), Path("out.zip"), QStringLiteral("wrong")));
    EXPECT_FALSE(QFileInfo::exists(Path("out.zip")));

    // Cut the payload to a length that is not a whole block: the package
    // is called damaged, not the password wrong.
    WriteAll(Path("cut.pxtp"), before.left(before.size() - 3));
    EXPECT_FALSE(encryptor.DecryptPackageFile(Path("cut.pxtp"), Path("out.zip"), QStringLiteral("right")));
    EXPECT_TRUE(host.Saw(IDS_PACKAGE_DAMAGED));
    EXPECT_FALSE(QFileInfo::exists(Path("out.zip")));
    // The original package is unchanged after every failed pass.
    EXPECT_EQ(ReadAll(Path("p.pxtp")), before);
}

TEST_F(Encryptor, FailedPassesLeaveExistingFilesWhole)
{
    WriteAll(Path("old.pxtp"), QByteArray("the old package"));
    WriteAll(Path("old.zip"), QByteArray("the old zip"));
    // The input is missing: the package that was there stays.
    EXPECT_FALSE(encryptor.EncryptPackageFile(Path("missing.zip"), Path("old.pxtp"), {}));
    EXPECT_EQ(ReadAll(Path("old.pxtp")), QByteArray("the old package"));
    // A wrong password: the output that was there stays.
    WriteAll(Path("in.zip"), QByteArray(40, 'z'));
    ASSERT_TRUE(encryptor.EncryptPackageFile(Path("in.zip"), Path("p.pxtp"), QStringLiteral("right")));
    EXPECT_FALSE(encryptor.DecryptPackageFile(Path("p.pxtp"), Path("old.zip"), QStringLiteral("wrong")));
    EXPECT_EQ(ReadAll(Path("old.zip")), QByteArray("the old zip"));
    // A folder cannot be replaced by a package.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.pxtp")));
    // The target is a folder, so the pass fails and the folder stays.
    EXPECT_FALSE(encryptor.EncryptPackageFile(Path("in.zip"), Path("folder.pxtp"), {}));
    EXPECT_TRUE(QFileInfo(Path("folder.pxtp")).isDir());
}

TEST(EncryptionPassword, DialogRules)
{
    // From the cases: with minimumLength, fewer than two characters is refused; the same-character
    // check refuses "aaaa" but not "aaab" or a single "a"; with both checks, "a" gets only the
    // too-short message; 34 characters are refused without either check.
    const struct {
        const char* text;
        bool sameCharacterCheck;
        bool minimumLength;
        std::optional<StringId> refusal;
    } cases[] = {
        {"a", false, true, IDS_PASSWORD_TOO_SHORT},
        {"", false, true, IDS_PASSWORD_TOO_SHORT},
        {"ab", false, true, std::nullopt},
        {"aaaa", true, false, IDS_PASSWORD_SAME_CHARACTER},
        {"aaab", true, false, std::nullopt},
        {"aaaa", false, true, std::nullopt},
        {"a", true, false, std::nullopt},
        {"a", true, true, IDS_PASSWORD_TOO_SHORT},
        {"0123456789012345678901234567890123", false, false, IDS_PASSWORD_TOO_LONG},
    };
    for (const auto& c : cases) {
        CTestHost host;
        CEncryptionPassword dialog(host, {false, c.sameCharacterCheck, c.minimumLength});
        const bool accepted = dialog.TryAccept(QString::fromLatin1(c.text));
        EXPECT_EQ(accepted, !c.refusal.has_value()) << c.text;
        if (c.refusal) {
            ASSERT_EQ(host.messages.size(), 1u) << c.text;
            EXPECT_EQ(host.messages[0].stringId, *c.refusal) << c.text;
            // Only the too-long message has its text checked, because it carries the 32-character
            // limit.
            if (*c.refusal == IDS_PASSWORD_TOO_LONG) {
                EXPECT_EQ(host.messages[0].text, u"Please enter no more than 32 characters.");
            }
        } else {
            EXPECT_TRUE(host.messages.empty()) << c.text;
            EXPECT_EQ(dialog.Password(), QString::fromLatin1(c.text));
        }
    }
    CTestHost host;
    EXPECT_EQ(
        CEncryptionPassword(host, {true, false, false}).PromptText(), QStringLiteral("Please reenter the password."));
    EXPECT_EQ(CEncryptionPassword(host, {}).PromptText(), QStringLiteral("&Please enter the password:"));
}

} // namespace
