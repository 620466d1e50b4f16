// pxtp: the package tool. Packs a folder into a form package, unpacks one,
// shows what a package holds and verifies it, on the same library code as
// the program and without a window.
//
//   pxtp info PACKAGE [--password P] [--json]
//   pxtp list PACKAGE [--password P]
//   pxtp unpack PACKAGE DIR [--password P]
//   pxtp pack DIR PACKAGE [--password P]
//   pxtp verify PACKAGE [--password P]
//
// "--password -" reads the password from the first line of standard input,
// so that it does not show in the process list. An empty password is
// refused: a package without one is made by leaving --password out.
//
// unpack writes only new files: it refuses, before writing anything, a folder
// that already holds a file of a member's name.
//
// Every failure is a message on standard error and a non-zero exit status:
// 1 for a package or file that cannot be handled, 2 for a wrong command line.
// --help prints the usage on standard output, --version the version.
//
// The program's messages (why a package does not open, why a document is
// refused) come in the language of the person's locale (LC_ALL, LC_MESSAGES,
// LANG), where the program has it.
#include "filler/document/ui_language.h"
#include "platform/cli/standard_options.h"
#include "platform/process/child_process.h"
#include "tools/pxtp/console_host.h"
#include "tools/pxtp/package_commands.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <QTranslator>

namespace {

constexpr char kUsage[] = "usage: pxtp info PACKAGE [--password P] [--json]\n"
                          "       pxtp list PACKAGE [--password P]\n"
                          "       pxtp unpack PACKAGE DIR [--password P]\n"
                          "       pxtp pack DIR PACKAGE [--password P]\n"
                          "       pxtp verify PACKAGE [--password P]\n"
                          "       pxtp --help | --version\n"
                          "--password - reads the password from standard input.\n";

// A wrong command line: the usage on standard error, status 2.
int Usage()
{
    QTextStream(stderr) << kUsage;
    return 2;
}

// The first line of standard input, without its line end.
QString ReadPasswordLine()
{
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    return in.readLine();
}

} // namespace

int main(int argc, char** argv)
{
    // A converter that stops reading what we write to it must not end us.
    pproc::IgnoreSigpipe();
    QCoreApplication app(argc, argv);
    // The program's messages in the person's language, from the
    // translation files beside the tool, as the program has them.
    QTranslator translator;
    InstallMessagesTranslation(translator, QCoreApplication::applicationDirPath());
    QStringList args = QCoreApplication::arguments().mid(1);

    // The form model's messages go to standard error as well.
    CConsoleHost host;
    bool json = false;
    bool passwordGiven = false;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            QTextStream(stdout) << kUsage;
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            QTextStream(stdout) << "pxtp " << pcli::Version() << "\n";
            return 0;
        }
        if (arg == QLatin1String("--password")) {
            if (i + 1 >= args.size()) {
                return Usage();
            }
            host.password = args[++i];
            passwordGiven = true;
        } else if (arg.startsWith(QLatin1String("--password="))) {
            host.password = arg.mid(11);
            passwordGiven = true;
        } else if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return Usage();
        } else {
            positional.append(arg);
        }
    }
    if (positional.isEmpty()) {
        return Usage();
    }
    if (host.password == QLatin1String("-")) {
        host.password = ReadPasswordLine();
    }
    if (passwordGiven && host.password.isEmpty()) {
        QTextStream(stderr) << "pxtp: the password is empty; leave --password out for a package without one\n";
        return 2;
    }
    const QString command = positional.takeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (command == QLatin1String("info") && positional.size() == 1) {
        return CommandInfo(host, positional[0], json, out, err);
    }
    if (command == QLatin1String("list") && positional.size() == 1 && !json) {
        return CommandList(host, positional[0], out, err);
    }
    if (command == QLatin1String("unpack") && positional.size() == 2 && !json) {
        return CommandUnpack(host, positional[0], positional[1], out, err);
    }
    if (command == QLatin1String("pack") && positional.size() == 2 && !json) {
        return CommandPack(host, positional[0], positional[1], out, err);
    }
    if (command == QLatin1String("verify") && positional.size() == 1 && !json) {
        return CommandVerify(host, positional[0], out, err);
    }
    return Usage();
}
