#include "filler/shell/application.h"

#include "filler/shell/main_frame.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler only writes a byte; the event loop reads it
// and closes the main window the ordinary way.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

void InstallTerminationHandlers()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int RunTessilo(int argc, char** argv)
{
    // First of all, so that a signal during start-up is not lost: the byte
    // waits in the pipe until the event loop reads it.
    InstallTerminationHandlers();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("PXT Rerori"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessilo"));

    CPXTMainFrame frame;

    QSocketNotifier* notifier = nullptr;
    if (g_signalPipe[0] >= 0) {
        notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &frame);
        QObject::connect(notifier, &QSocketNotifier::activated, &frame, [&frame]() {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = read(g_signalPipe[0], &byte, 1);
            frame.close();
        });
    }

    frame.show();
    return QApplication::exec();
}
