/*
 * Tests the desktop registration: QuoteExecArgument against a table of paths, RegisterFileType
 * checked by the desktop's own validation and mime tools, and the program's --register-file-type
 * option run without a display. Each registration uses a fresh QTemporaryDir as its data home, so
 * the user's own folders are not written.
 */
#include "filler/shell/file_type.h"

#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString ReadText(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty string, which then fails the contains checks
    // instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Exec arguments by the desktop entry rules: quoted when they hold a
// reserved character, with '"', '`', '$' and '\' escaped inside the quotes,
// '%' doubled, and every backslash doubled once more for the string value.
TEST(FileType, ExecArgumentQuoting)
{
    // The expected values are C literals, so each pair of backslashes there is one backslash in
    // the result: "/opt/a$b/tessilo" expects the quoted path with two backslashes before the
    // dollar sign, one from quoting and one from the string-value escape.
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"/usr/bin/tessilo", "/usr/bin/tessilo"},
        {"/opt/Form Filler/tessilo", "\"/opt/Form Filler/tessilo\""},
        {"/opt/a$b/tessilo", "\"/opt/a\\\\$b/tessilo\""},
        {"/opt/say \"hi\"/t", "\"/opt/say \\\\\"hi\\\\\"/t\""},
        {"/opt/50%/tessilo", "/opt/50%%/tessilo"},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/it's", "\"/opt/it's\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.expected)) << c.argument;
    }
}

// What the entries say, checked by the desktop's own tools: the desktop
// entry passes desktop-file-validate (also for a program path that needs
// quotes), and update-mime-database maps "*.pxtp" to the package type.
TEST(FileType, RegistrationPassesTheDesktopTools)
{
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    // The program path holds a space, so the Exec line must carry it in quotes.
    const FileTypeRegistration result = RegisterFileType(dataHome.path(), QStringLiteral("/opt/Orvane Forms/tessilo"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QString desktopFile = dataHome.filePath(QStringLiteral("applications/tessilo.desktop"));
    const QString mimeFile = dataHome.filePath(QStringLiteral("mime/packages/tessilo-pxtp.xml"));
    // The order checks that the mime entry was written before the desktop entry.
    EXPECT_EQ(result.written, QStringList({mimeFile, desktopFile}));

    const QString entry = ReadText(desktopFile);
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/Orvane Forms/tessilo\" %f\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-pxtp-package;\n")));
    const QString mime = ReadText(mimeFile);
    EXPECT_TRUE(mime.contains(QStringLiteral("<comment>Paxtile® Rerori Package</comment>")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.pxtp\"/>")));

    const std::string validate = tesstest::FindProgram("desktop-file-validate");
    // A missing tool counts as a failure rather than a skip, so a machine without it cannot pass
    // unnoticed.
    if (validate.empty()) {
        ADD_FAILURE() << "desktop-file-validate is not installed (scripts/install-deps installs it)";
    } else {
        const tesstest::RunResult check
            = tesstest::RunProgram({validate, QFile::encodeName(desktopFile).toStdString()});
        EXPECT_TRUE(check.Ok()) << check.out << check.err;
        // Empty output means the validator reported no warnings either, not only no errors.
        EXPECT_EQ(check.out + check.err, "");
    }

    if (tesstest::FindProgram("update-mime-database").empty()) {
        ADD_FAILURE() << "update-mime-database is not installed (shared-mime-info)";
    } else {
        EXPECT_TRUE(result.toolsRun.contains(QStringLiteral("update-mime-database")));
        // globs2 lines read weight:type:pattern, so matching from the first colon on accepts any
        // weight.
        const QString globs = ReadText(dataHome.filePath(QStringLiteral("mime/globs2")));
        EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-pxtp-package:*.pxtp"))) << globs.toStdString();
    }
}

// `tessilo --register-file-type` writes both files below XDG_DATA_HOME,
// with the program's own path, and needs no display.
TEST(FileType, ProgramRegistersOnRequest)
{
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    // Without DISPLAY and QT_QPA_PLATFORM the run has no display to use, so it passes only when
    // registration needs none.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESSILO_PROGRAM), {QStringLiteral("--register-file-type")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString entry = ReadText(dataHome.filePath(QStringLiteral("applications/tessilo.desktop")));
    // The expected Exec line holds TESSILO_PROGRAM unquoted, so this check holds only for a
    // program path without reserved characters or percent signs.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + QStringLiteral(TESSILO_PROGRAM) + QStringLiteral(" %f\n")))
        << entry.toStdString();
    EXPECT_TRUE(QFile::exists(dataHome.filePath(QStringLiteral("mime/packages/tessilo-pxtp.xml"))));
}

} // namespace
