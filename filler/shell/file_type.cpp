/*
 * Builds the two desktop registration files for the package type and installs them below a data
 * folder. RegisterFileType drives the work: it creates the folders, writes the shared-mime-info
 * entry from PackageMimeInfo and the desktop entry from DesktopEntry through WriteText, then runs
 * the update tools through RunTool. DesktopEntry quotes the program path with QuoteExecArgument so
 * that the Exec key reads it back as one argument. Each step stops at the first failure and leaves
 * the reason in the result, and the result's lists show how far the work got.
 */
#include "filler/shell/file_type.h"

#include "platform/io/atomic_file.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>
#include <span>
#include <string>

namespace {

// Writes the text as UTF-8 through the atomic file writer; on failure error becomes "<path>:
// <reason>" with the writer's own reason.
bool WriteText(const QString& path, const QString& text, QString& error)
{
    const QByteArray bytes = text.toUtf8();
    std::string reason;
    // encodeName gives the path in the file system's local 8-bit encoding, which the std::string
    // interface of the writer takes.
    if (!pio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
            reason)) {
        error = QStringLiteral("%1: %2").arg(path, QString::fromStdString(reason));
        return false;
    }
    return true;
}

// Runs an update tool when it is installed: an argument list, a time-out,
// its output read and dropped. True when it is not installed or succeeded.
bool RunTool(const QString& name, const QStringList& arguments, QStringList& ran, QString& error)
{
    // A tool that is not found on the search path counts as success and is not added to ran.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        return true;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Input and the merged output both use the null device, so the tool gets no input to wait for
    // and this process has no output to read.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // The tool has ten seconds to start and sixty to finish; one that misses either is killed and
    // given one more second to end before the error is set.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(1000);
        error = QStringLiteral("%1 did not finish").arg(name);
        return false;
    }
    // A tool is listed once it has finished, even when it then fails on its exit status or code.
    ran.append(name);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("%1 failed").arg(name);
        return false;
    }
    return true;
}

} // namespace

QString PackageMimeInfo()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>%2</comment>\n"
                          "    <generic-icon name=\"x-office-document\"/>\n"
                          "    <glob pattern=\"*.pxtp\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(QLatin1String(kPackageMimeType), QString::fromUtf8(kPackageDescription));
}

QString QuoteExecArgument(const QString& argument)
{
    // Characters that make the argument need quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted so that it still stands as an argument: it becomes two quote
    // characters.
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        quote = quote || reserved.contains(c);
    }
    QString result;
    if (quote) {
        result += u'"';
        for (const QChar c : argument) {
            // Inside quotes, these four take a backslash.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
                result += u'\\';
            }
            result += c;
        }
        result += u'"';
    } else {
        result = argument;
    }
    // A literal percent sign is written twice (field codes start with it),
    // and the value of a string key escapes each backslash once more.
    result.replace(u'%', QStringLiteral("%%"));
    // Backslashes are doubled after the quoting step, so those that quoting added are doubled too:
    // "/opt/a$b/tessilo" becomes "/opt/a\$b/tessilo" in quotes, then "/opt/a\\$b/tessilo".
    result.replace(u'\\', QStringLiteral("\\\\"));
    return result;
}

QString DesktopEntry(const QString& programPath)
{
    // The multi-argument arg fills %1 to %3 in one pass and touches only digit markers, so the
    // field code %f stays and a percent sign in the substituted path is not read as a marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tessilo\n"
                          "GenericName=Form Filler\n"
                          "Comment=Fill in %1 files\n"
                          "Exec=%2 %f\n"
                          "Icon=x-office-document\n"
                          "Terminal=false\n"
                          "MimeType=%3;\n"
                          "Categories=Office;\n")
        .arg(QString::fromUtf8(kPackageDescription), QuoteExecArgument(programPath), QLatin1String(kPackageMimeType));
}

QString UserDataHome()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and the
    // default below the home folder is used instead.
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) {
        return fromEnvironment;
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

FileTypeRegistration RegisterFileType(const QString& dataHome, const QString& programPath)
{
    FileTypeRegistration result;
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString packagesFolder = mimeFolder + QStringLiteral("/packages");
    const QString applicationsFolder = dataHome + QStringLiteral("/applications");
    // mkpath also creates dataHome and the mime folder when they are missing; a failure here
    // returns with written still empty.
    for (const QString& folder : {packagesFolder, applicationsFolder}) {
        if (!QDir().mkpath(folder)) {
            result.error = QStringLiteral("cannot create %1").arg(folder);
            return result;
        }
    }
    const QString mimeFile = packagesFolder + QStringLiteral("/tessilo-pxtp.xml");
    const QString desktopFile = applicationsFolder + QStringLiteral("/tessilo.desktop");
    // The mime entry is written first; each failure returns with ok false, error set and written
    // listing only the files already done.
    if (!WriteText(mimeFile, PackageMimeInfo(), result.error)) {
        return result;
    }
    result.written.append(mimeFile);
    if (!WriteText(desktopFile, DesktopEntry(programPath), result.error)) {
        return result;
    }
    result.written.append(desktopFile);
    // The desktop database update runs only when the mime update succeeded or its tool is missing,
    // because the || stops at the first failure.
    if (!RunTool(QStringLiteral("update-mime-database"), {mimeFolder}, result.toolsRun, result.error)
        || !RunTool(QStringLiteral("update-desktop-database"), {applicationsFolder}, result.toolsRun, result.error)) {
        return result;
    }
    result.ok = true;
    return result;
}
