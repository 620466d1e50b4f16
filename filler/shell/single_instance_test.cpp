#include "filler/shell/single_instance.h"

#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using handover::PathAction;

QByteArray Block(const QByteArray& bytes, quint32 declaredLength)
{
    const quint32 length = qToBigEndian(declaredLength);
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + bytes;
}

QByteArray Block(const QByteArray& bytes)
{
    return Block(bytes, quint32(bytes.size()));
}

// Spins the event loop until done() or the time is up.
template <class Done> bool WaitFor(Done done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(HandOver, PackagePathOfTheCommandLine)
{
    const QString cwd = QDir::currentPath();
    const struct {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("/x/a.pxtp")}, QStringLiteral("/x/a.pxtp")},
        {{QStringLiteral("/x/A.PXTP")}, QStringLiteral("/x/A.PXTP")},
        {{QStringLiteral("a.pxtp")}, cwd + QStringLiteral("/a.pxtp")},
        {{QStringLiteral("--verbose"), QStringLiteral("/x/a.pxtp")}, QStringLiteral("/x/a.pxtp")}, // a switch first
        {{QStringLiteral("notes.txt"), QStringLiteral("/x/b.pxtp")}, QStringLiteral("/x/b.pxtp")},
        {{QStringLiteral("/x/a.pxtp.txt")}, QString()},
        {{QStringLiteral("--"), QStringLiteral("-odd.pxtp")}, cwd + QStringLiteral("/-odd.pxtp")},
        {{QStringLiteral("-odd.pxtp")}, QString()}, // an option
        {{QStringLiteral("/x/../y/./c.pxtp")}, QStringLiteral("/y/c.pxtp")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handover::PackagePathFromArguments(c.arguments), c.expected) << c.arguments.join(u' ').toStdString();
    }
}

class HandOverFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_package = m_dir.filePath(QStringLiteral("Urlaubsantrag ÄÖÜ – ✓.pxtp"));
        Touch(m_package);
        Touch(m_dir.filePath(QStringLiteral("UPPER.PXTP")));
        Touch(m_dir.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.pxtp")));
        ASSERT_EQ(mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.pxtp"))).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(m_package, m_dir.filePath(QStringLiteral("link.pxtp"))));
    }
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a package");
    }

    QTemporaryDir m_dir;
    QString m_package;
};

TEST_F(HandOverFiles, WhatAPathAsksFor)
{
    const struct {
        QString path;
        PathAction expected;
    } cases[] = {
        {QString(), PathAction::RaiseOnly},
        {m_package, PathAction::Open},
        {m_dir.filePath(QStringLiteral("UPPER.PXTP")), PathAction::Open},
        {m_dir.filePath(QStringLiteral("link.pxtp")), PathAction::Open},
        {QStringLiteral("relative.pxtp"), PathAction::Drop},
        {m_dir.filePath(QStringLiteral("missing.pxtp")), PathAction::Drop},
        {m_dir.filePath(QStringLiteral("folder.pxtp")), PathAction::Drop},
        {m_dir.filePath(QStringLiteral("pipe.pxtp")), PathAction::Drop},
        {m_dir.filePath(QStringLiteral("notes.txt")), PathAction::Drop},
        {m_package + QChar(0) + QStringLiteral(".pxtp"), PathAction::Drop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handover::CheckPath(c.path), c.expected) << c.path.toStdString();
    }
}

// A running copy's server in a private folder, and what it reported.
class HandOverServer : public HandOverFiles {
protected:
    void SetUp() override
    {
        HandOverFiles::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        m_socketPath = m_runtime.filePath(QLatin1String(handover::kServerName));
        m_server.SetTimeout(1500);
        ASSERT_TRUE(m_server.Listen(m_socketPath));
        QObject::connect(&m_server, &CInstanceServer::raiseRequested, [this] { ++m_raised; });
        QObject::connect(
            &m_server, &CInstanceServer::openRequested, [this](const QString& path) { m_opened.append(path); });
        QObject::connect(
            &m_server, &CInstanceServer::messageDropped, [this](const QString& why) { m_dropped.append(why); });
    }

    struct Outcome {
        bool answered = false; // the server's one byte came
        int raised = 0;
        QStringList opened;
        QStringList dropped;
    };

    // Sends the bytes as a second start would and waits for the server to
    // answer, drop the connection, or give up.
    Outcome Send(const QByteArray& bytes, bool keepOpen = false)
    {
        m_raised = 0;
        m_opened.clear();
        m_dropped.clear();
        QLocalSocket client;
        client.connectToServer(m_socketPath);
        EXPECT_TRUE(client.waitForConnected(2000));
        client.write(bytes);
        client.flush();
        Outcome outcome;
        QByteArray reply;
        WaitFor(
            [&] {
                reply += client.readAll();
                return !reply.isEmpty() || client.state() == QLocalSocket::UnconnectedState;
            },
            keepOpen ? 4000 : 3000);
        WaitFor([] { return false; }, 50); // let the server finish what it does
        reply += client.readAll();
        outcome.answered = reply == "1";
        outcome.raised = m_raised;
        outcome.opened = m_opened;
        outcome.dropped = m_dropped;
        return outcome;
    }

    QTemporaryDir m_runtime;
    QString m_socketPath;
    CInstanceServer m_server;
    int m_raised = 0;
    QStringList m_opened;
    QStringList m_dropped;
};

// A path arrives whole, in UTF-8 (no code page loses a character on the
// way); everything that is no package path of this user is dropped; an
// empty path only raises the window.
TEST_F(HandOverServer, MessagesAreCheckedBeforeAnythingOpens)
{
    const QByteArray topic(handover::kTopic);
    const struct {
        const char* what;
        QByteArray message;
        bool answered;
        int raised;
        QStringList opened;
        bool dropped;
    } cases[] = {
        {"a package", handover::EncodeMessage(m_package), true, 1, {m_package}, false},
        {"capital extension", handover::EncodeMessage(m_dir.filePath(QStringLiteral("UPPER.PXTP"))), true, 1,
            {m_dir.filePath(QStringLiteral("UPPER.PXTP"))}, false},
        {"empty path", handover::EncodeMessage(QString()), true, 1, {}, false},
        {"wrong topic", handover::EncodeMessage(m_package, "tessilo_topic"), false, 0, {}, true},
        {"relative", handover::EncodeMessage(QStringLiteral("a.pxtp")), true, 1, {}, true},
        {"missing", handover::EncodeMessage(m_dir.filePath(QStringLiteral("missing.pxtp"))), true, 1, {}, true},
        {"directory", handover::EncodeMessage(m_dir.filePath(QStringLiteral("folder.pxtp"))), true, 1, {}, true},
        {"fifo", handover::EncodeMessage(m_dir.filePath(QStringLiteral("pipe.pxtp"))), true, 1, {}, true},
        {"not a package", handover::EncodeMessage(m_dir.filePath(QStringLiteral("notes.txt"))), true, 1, {}, true},
        {"oversized path", Block(topic) + Block(QByteArray(16, 'a'), 1u << 20), false, 0, {}, true},
        {"oversized topic", Block(topic, 100000) + topic, false, 0, {}, true},
        {"longer than a path may be", Block(topic) + Block(QByteArray(5000, 'a')), false, 0, {}, true},
        {"bytes after the path", handover::EncodeMessage(m_package) + "x", false, 0, {}, true},
        {"not UTF-8", Block(topic) + Block(QByteArray("/tmp/\xff\xfe.pxtp")), false, 0, {}, true},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Send(c.message);
        EXPECT_EQ(outcome.answered, c.answered) << c.what;
        EXPECT_EQ(outcome.raised, c.raised) << c.what;
        EXPECT_EQ(outcome.opened, c.opened) << c.what;
        EXPECT_EQ(!outcome.dropped.isEmpty(), c.dropped) << c.what;
    }
}

// A print job travels with its package: the running copy receives both;
// a job whose path is not absolute, or that comes without its path, is
// refused before anything opens. A copy that knows only the plain message
// compares the first block with the topic exactly, so it refuses a message
// with a job before it reads a path, and never takes the package alone.
TEST_F(HandOverServer, APrintJobTravelsWithItsPackage)
{
    QList<std::pair<QString, QString>> asked;
    QObject::connect(
        &m_server, &CInstanceServer::openRequested, [&asked](const QString& path, const QString& printJob) {
            asked.append({path, printJob});
        });
    const QString job = m_dir.filePath(QStringLiteral("close after.pjd"));
    const QByteArray topic = handover::PrintJobTopic();
    const struct {
        const char* what;
        QByteArray message;
        bool answered;
        QList<std::pair<QString, QString>> asked;
    } cases[] = {
        {"a package and its job", handover::EncodePrintJobMessage(m_package, job), true, {{m_package, job}}},
        {"a package alone", handover::EncodeMessage(m_package), true, {{m_package, QString()}}},
        {"a relative job", handover::EncodePrintJobMessage(m_package, QStringLiteral("job.pjd")), false, {}},
        {"an empty job", handover::EncodePrintJobMessage(m_package, QString()), false, {}},
        {"the job's block missing", handover::EncodeMessage(m_package, topic), false, {}},
        {"bytes after the job", handover::EncodePrintJobMessage(m_package, job) + "x", false, {}},
        {"a job without a package", handover::EncodePrintJobMessage(QString(), job), true, {}},
    };
    for (const auto& c : cases) {
        asked.clear();
        const Outcome outcome = Send(c.message);
        EXPECT_EQ(outcome.answered, c.answered) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
    EXPECT_NE(topic, QByteArray(handover::kTopic));
    EXPECT_TRUE(topic.startsWith(QByteArray(handover::kTopic)));
    EXPECT_LE(quint32(topic.size()), handover::kMaxTopicBytes);
}

// A running copy that takes the connection but not the print job (as an
// older copy does): the second start says that it could not hand the job
// over, and does not count it as handed over.
TEST_F(HandOverFiles, AJobTheRunningCopyDoesNotTakeIsToldBySecondStart)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QLocalServer older;
    ASSERT_TRUE(older.listen(runtime.filePath(QLatin1String(handover::kServerName))));
    QList<QLocalSocket*> held; // read, never answered
    QObject::connect(&older, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = older.nextPendingConnection()) {
            held.append(socket);
        }
    });
    std::atomic<int> kind {-1};
    QString detail;
    const QString job = m_dir.filePath(QStringLiteral("job.pjd"));
    std::thread second([&] {
        InstanceChoice choice = ChooseInstance(runtime.path(), m_package, job);
        detail = choice.detail;
        kind = choice.kind;
    });
    WaitFor([&] { return kind != -1; }, 20000);
    second.join();
    EXPECT_EQ(kind, InstanceChoice::HandOverFailed);
    EXPECT_TRUE(detail.contains(job)) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("print job"))) << detail.toStdString();
}

// A message that never completes is dropped after the time-out.
TEST_F(HandOverServer, SlowMessageTimesOut)
{
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = Send(Block(QByteArray(handover::kTopic)), true);
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.raised, 0);
    ASSERT_EQ(outcome.dropped.size(), 1);
    EXPECT_TRUE(outcome.dropped[0].contains(QLatin1String("time"))) << outcome.dropped[0].toStdString();
    EXPECT_GE(timer.elapsed(), 1400);
}

// The choice between handing over and listening: the first start listens,
// the next hands over (in another thread, as another process would) and
// the first receives the path; a socket left by a copy that died is taken
// over.
TEST_F(HandOverFiles, FirstStartListensNextHandsOver)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    InstanceChoice first = ChooseInstance(runtime.path(), QString());
    ASSERT_EQ(first.kind, InstanceChoice::FirstCopy) << first.detail.toStdString();
    ASSERT_TRUE(first.server);
    QStringList opened;
    QObject::connect(
        first.server.get(), &CInstanceServer::openRequested, [&opened](const QString& path) { opened.append(path); });

    std::atomic<int> secondKind {-1};
    std::thread second([&] { secondKind = ChooseInstance(runtime.path(), m_package).kind; });
    WaitFor([&] { return secondKind != -1 && !opened.isEmpty(); });
    second.join();
    EXPECT_EQ(secondKind, InstanceChoice::HandedOver);
    EXPECT_EQ(opened, QStringList({m_package}));

    // The copy goes away without cleaning up: its socket stays, answered
    // by nobody.
    const QString socketPath = runtime.filePath(QLatin1String(handover::kServerName));
    first.server.reset();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath));
    InstanceChoice next = ChooseInstance(runtime.path(), QString());
    EXPECT_EQ(next.kind, InstanceChoice::FirstCopy) << next.detail.toStdString();
}

// A copy runs for each display: a start on another display runs a copy of
// its own there (its package never opens in a window the person cannot
// see), a start on the same display hands over. Each display has a name
// of its own that a socket's path can hold.
TEST_F(HandOverFiles, EachDisplayHasItsOwnCopy)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    InstanceChoice first = ChooseInstance(runtime.path(), QString(), QString(), QStringLiteral(":1"));
    ASSERT_EQ(first.kind, InstanceChoice::FirstCopy) << first.detail.toStdString();
    QStringList opened;
    QObject::connect(
        first.server.get(), &CInstanceServer::openRequested, [&opened](const QString& path) { opened.append(path); });

    InstanceChoice other = ChooseInstance(runtime.path(), m_package, QString(), QStringLiteral(":2"));
    EXPECT_EQ(other.kind, InstanceChoice::FirstCopy) << other.detail.toStdString();
    InstanceChoice offscreen = ChooseInstance(runtime.path(), m_package);
    EXPECT_EQ(offscreen.kind, InstanceChoice::FirstCopy) << offscreen.detail.toStdString();

    std::atomic<int> sameKind {-1};
    std::thread same(
        [&] { sameKind = ChooseInstance(runtime.path(), m_package, QString(), QStringLiteral(":1")).kind; });
    WaitFor([&] { return sameKind != -1 && !opened.isEmpty(); });
    same.join();
    EXPECT_EQ(sameKind, InstanceChoice::HandedOver);
    EXPECT_EQ(opened, QStringList({m_package}));

    const struct {
        const char* display;
        const char* name;
    } names[] = {
        {"", "TESSILO_SERVER"},
        {":1", "TESSILO_SERVER-_3A1"},
        {"host.example:10.0", "TESSILO_SERVER-host.example_3A10.0"},
        {"wayland-0", "TESSILO_SERVER-wayland_2D0"},
        {"../x/y", "TESSILO_SERVER-.._2Fx_2Fy"},
    };
    for (const auto& row : names) {
        EXPECT_EQ(handover::ServerName(QString::fromUtf8(row.display)), QLatin1String(row.name)) << row.display;
    }
    EXPECT_LE(handover::ServerName(QString(1000, u':')).size(), 90);
}

// An X display has one name under all its spellings, and two displays keep
// two names however long their names and however much of them they share.
TEST(DisplayNames, EachDisplayHasOneWholeName)
{
    const struct {
        const char* spelled;
        const char* canonical;
    } rows[] = {
        {":63", ":63"},
        {":63.0", ":63"},
        {":63.1", ":63"},
        {"unix:63", ":63"},
        {"unix:63.0", ":63"},
        {"UNIX:63", ":63"},
        {"unix/:63", ":63"},
        {"unix/unix:63.2", ":63"},
        {":063", ":63"},
        {":0", ":0"},
        {":00", ":0"},
        {"localhost:10.0", "localhost:10"},
        {"Host.Example:10.0", "host.example:10"},
        {"tcp/host.example:10", "host.example:10"},
        {"[::1]:5.0", "[::1]:5"},
        // Names the X library would not read stay as they are.
        {"", ""},
        {"wayland-0", "wayland-0"},
        {":", ":"},
        {":x", ":x"},
        {":63.", ":63."},
        {":63.0.0", ":63.0.0"},
        {":-1", ":-1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(handover::CanonicalXDisplay(QString::fromUtf8(row.spelled)), QString::fromUtf8(row.canonical))
            << row.spelled;
    }

    // Long names that agree in all but their last character keep apart,
    // and each stays short enough for a socket's path.
    const QString common = QStringLiteral("a-very-long-host-name.of.some.example.domain");
    const QStringList longNames = {common + QStringLiteral(":1"), common + QStringLiteral(":2"),
        QString(200, u'h') + QStringLiteral(":1"), QString(200, u'h') + QStringLiteral(":2")};
    QSet<QString> serverNames;
    for (const QString& name : longNames) {
        const QString serverName = handover::ServerName(handover::CanonicalXDisplay(name));
        EXPECT_LE(serverName.size(), 60) << serverName.toStdString();
        serverNames.insert(serverName);
    }
    EXPECT_EQ(serverNames.size(), longNames.size());

    // The toolkit's option, wherever it stands.
    const char* const arguments[] = {"tessilo", "-display", ":5", "form.pxtp", "--display", "unix:7.0"};
    EXPECT_EQ(handover::DisplayArgument(6, arguments), QStringLiteral("unix:7.0"));
    EXPECT_EQ(handover::DisplayArgument(3, arguments), QStringLiteral(":5"));
    EXPECT_EQ(handover::DisplayArgument(2, arguments), QString());
}

// Many starts at once while the running copy's window is busy (free for
// its messages a tenth of every second): each hands its package over, none
// waits for another's hand-over, and none ends up running on its own.
TEST_F(HandOverFiles, ManyStartsAtOnceAllHandOverToABusyCopy)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    InstanceChoice first = ChooseInstance(runtime.path(), QString());
    ASSERT_EQ(first.kind, InstanceChoice::FirstCopy) << first.detail.toStdString();
    int opened = 0;
    QObject::connect(first.server.get(), &CInstanceServer::openRequested, [&opened] { ++opened; });

    constexpr int kStarts = 16;
    std::atomic<int> done {0};
    std::vector<int> kinds(kStarts, -1);
    std::vector<std::string> details(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
            InstanceChoice choice = ChooseInstance(runtime.path(), m_package);
            kinds[size_t(i)] = choice.kind;
            details[size_t(i)] = choice.detail.toStdString();
            ++done;
        });
    }
    QElapsedTimer waited;
    waited.start();
    while (done < kStarts && waited.elapsed() < 120000) {
        QThread::msleep(1000); // busy
        QElapsedTimer free;
        free.start();
        while (free.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    for (std::thread& start : starts) {
        start.join();
    }
    for (int i = 0; i < kStarts; ++i) {
        EXPECT_EQ(kinds[size_t(i)], InstanceChoice::HandedOver) << i << ": " << details[size_t(i)];
    }
    WaitFor([&] { return opened == kStarts; });
    EXPECT_EQ(opened, kStarts);
}

TEST(HandOver, PrivateFolderOfTheUser)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime; // mode 0700
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(handover::PrivateFolder(), runtime.path());

    // A runtime folder others may enter is not used: the program's own
    // folder below the temporary folder is.
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    const QString own = handover::PrivateFolder();
    EXPECT_EQ(own, QDir::tempPath() + QStringLiteral("/tessilo-") + QString::number(geteuid()));
    struct stat info = {};
    ASSERT_EQ(lstat(QFile::encodeName(own).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    if (saved.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", saved);
    }
}

// The server takes messages from its own user alone, even when the socket
// could be reached by others: a client dropped to another user is refused.
TEST_F(HandOverServer, AnotherUserIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    const std::string setpriv = tesstest::FindProgram("setpriv");
    const std::string python = tesstest::FindProgram("python3");
    if (setpriv.empty() || python.empty()) {
        GTEST_SKIP() << "needs setpriv and python3";
    }
    // Open the way through the file system, so that only the server's own
    // check stands between the other user and the running copy.
    ASSERT_EQ(chmod(QFile::encodeName(m_runtime.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(m_socketPath).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);

    const QByteArray message = handover::EncodeMessage(m_package);
    const std::string script = "import socket, sys\n"
                               "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                               "s.settimeout(5)\n"
                               "s.connect(sys.argv[1])\n"
                               "s.sendall(bytes.fromhex(sys.argv[2]))\n"
                               "try:\n"
                               "    reply = s.recv(1)\n"
                               "except OSError:\n"
                               "    reply = b''\n"
                               "print('answered' if reply == b'1' else 'refused')\n";
    m_raised = 0;
    m_opened.clear();
    m_dropped.clear();
    std::atomic<bool> done {false};
    tesstest::RunResult result;
    std::thread client([&] {
        tesstest::RunOptions options;
        options.timeout = std::chrono::milliseconds(20000);
        result
            = tesstest::RunProgram({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", python, "-c", script,
                                       QFile::encodeName(m_socketPath).toStdString(), message.toHex().toStdString()},
                options);
        done = true;
    });
    WaitFor([&] { return done.load(); }, 25000);
    client.join();
    ASSERT_TRUE(result.Ok()) << result.err;
    EXPECT_EQ(result.out, "refused\n");
    EXPECT_EQ(m_raised, 0);
    EXPECT_TRUE(m_opened.isEmpty());
    ASSERT_FALSE(m_dropped.isEmpty());
    EXPECT_TRUE(m_dropped[0].contains(QLatin1String("another user"))) << m_dropped[0].toStdString();
}

} // namespace
