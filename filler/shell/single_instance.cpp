/*
 * Hands a package path from a second start to the running copy over a user-only local socket. The
 * helpers in handover build and check messages, socket names and the private folder;
 * CInstanceServer is the listening side, and ChooseInstance is the side that starts. A message is
 * a length-prefixed topic block followed by one path block, or two when the topic is the print-job
 * topic. The server parses each connection as its bytes arrive, answers "1" once the message is
 * whole and valid, then emits its signals. ChooseInstance tries to hand over, then tries again
 * under a lock file before it removes any stale socket and listens.
 */
#include "filler/shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Only warnings and worse show by default, so the qCInfo of a successful hand-over stays hidden
// unless the category is enabled.
Q_LOGGING_CATEGORY(lcHandOver, "tessilo.handover", QtWarningMsg)

namespace handover {

namespace {

// Each block is a 4-byte big-endian length followed by the bytes, so a 3-byte path adds 7 bytes;
// Serve reads the lengths back with qFromBigEndian.
void AppendBlock(QByteArray& message, const QByteArray& bytes)
{
    const quint32 length = qToBigEndian(quint32(bytes.size()));
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(bytes);
}

// A folder of this user alone: a real folder (not a link), owned by the
// user, that no one else may enter.
bool IsPrivateFolder(const QString& path, QString& why)
{
    // lstat rather than stat, so a symbolic link is judged as itself and fails the folder test
    // instead of passing as its target.
    struct stat info = {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) {
        why = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (info.st_uid != geteuid()) {
        why = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    // Any group or other permission bit refuses the folder: mode 0750 fails, 0700 passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        why = QStringLiteral("others may enter %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

QByteArray EncodeMessage(const QString& path, const QByteArray& topic)
{
    // The topic comes first because the server refuses a wrong topic before it waits for any path
    // bytes.
    QByteArray message;
    AppendBlock(message, topic);
    AppendBlock(message, path.toUtf8());
    return message;
}

QByteArray PrintJobTopic()
{
    // A server that accepts only the plain kTopic compares this block, finds it different and
    // drops the connection without answering, so HandOver reports the print job as not handed
    // over.
    return QByteArray(kTopic) + '\0' + QByteArray("print-job");
}

QByteArray EncodePrintJobMessage(const QString& path, const QString& printJob)
{
    QByteArray message = EncodeMessage(path, PrintJobTopic());
    // The third block; Serve expects it only when the topic equals PrintJobTopic.
    AppendBlock(message, printJob.toUtf8());
    return message;
}

QString CanonicalXDisplay(const QString& display)
{
    // "[protocol/][host]:number[.screen]", read as the X client library
    // reads it: the protocol ends at the last slash, the host at the last
    // colon. A name it would not read stays as it is.
    QString name = display;
    QString protocol;
    // Example: "unix/:063.0" gives protocol "unix" and name ":063.0".
    if (const qsizetype slash = name.lastIndexOf(u'/'); slash >= 0) {
        protocol = name.left(slash).toLower();
        name = name.mid(slash + 1);
    }
    const qsizetype colon = name.lastIndexOf(u':');
    // Without a colon there is no display number, so the input is returned unchanged.
    if (colon < 0) {
        return display;
    }
    const QString rest = name.mid(colon + 1);
    const qsizetype dot = rest.indexOf(u'.');
    const QString number = dot < 0 ? rest : rest.left(dot);
    const QString screen = dot < 0 ? QString() : rest.mid(dot + 1);
    auto digitsOnly = [](const QString& text) {
        return !text.isEmpty()
            && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // A trailing dot with nothing after it, as in ":1.", leaves the screen empty and so returns
    // the name unchanged.
    if (!digitsOnly(number) || (dot >= 0 && !digitsOnly(screen))) {
        return display;
    }
    // The host is lowercased so that "HOST:1" and "host:1" name the same server.
    QString host = name.left(colon).toLower();
    // The local server under each of its spellings: no host, the host
    // "unix" or the protocol "unix".
    if (host == QLatin1String("unix") || protocol == QLatin1String("unix")) {
        host.clear();
    }
    // The number without its leading zeros.
    qsizetype first = 0;
    // The loop stops before the last character, so "000" becomes "0" rather than empty; in the
    // example, "063" becomes "63" and the result is ":63".
    while (first + 1 < number.size() && number[first] == u'0') {
        ++first;
    }
    return host + u':' + number.mid(first);
}

// Example: ":0" spells as "_3A0" (":" is code 3A), giving kServerName followed by "-_3A0".
QString ServerName(const QString& display)
{
    // The longest display part a name spells out; a longer one is named by
    // its whole name's hash, so that a socket's path can hold it.
    constexpr qsizetype kMostSpelledCharacters = 40;
    QString name = QLatin1String(kServerName);
    if (display.isEmpty()) {
        return name;
    }
    QString spelled;
    for (const QChar c : display) {
        const char16_t code = c.unicode();
        if ((code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9')
            || code == u'.') {
            spelled += c;
        } else {
            spelled += u'_' + QString::number(code, 16).toUpper();
        }
        // The loop stops as soon as the limit is passed, so a very long display is never spelled
        // out in full.
        if (spelled.size() > kMostSpelledCharacters) {
            break;
        }
    }
    if (spelled.size() <= kMostSpelledCharacters) {
        return name + u'-' + spelled;
    }
    // A spelled name never holds "-", so a hashed one never meets it.
    const QByteArray hash = QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256);
    // A single "-" marks a spelled name and a double "--" marks a hashed one: the first 40 hex
    // digits of the SHA-256 of the whole display.
    return name + QStringLiteral("--") + QString::fromLatin1(hash.toHex().left(40));
}

QString DisplayArgument(int argc, const char* const* argv)
{
    // The toolkit's X platform reads "-display NAME" (or "--display NAME")
    // wherever it stands, before it looks at $DISPLAY.
    QString display;
    // i + 1 < argc makes sure a value follows, so a trailing "-display" is ignored; the loop goes
    // on after a match, so the last occurrence wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-display") == 0 || qstrcmp(argv[i], "--display") == 0) {
            // ++i consumes the value, so a value that starts with "-" is not taken as the next
            // option.
            display = QString::fromLocal8Bit(argv[++i]);
        }
    }
    return display;
}

QString DisplayOfThisStart(const QString& displayArgument)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        // The argument wins over $DISPLAY, and both go through CanonicalXDisplay so that spellings
        // of the same X display share one server name.
        return CanonicalXDisplay(displayArgument.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayArgument);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
        // An unset WAYLAND_DISPLAY falls back to "wayland-0".
        return display.isEmpty() ? QStringLiteral("wayland-0") : display;
    }
    // Other platforms, offscreen among them, give an empty display and so the plain server name.
    return QString();
}

QString PrivateFolder(QString* why)
{
    QString reason;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is passed over without a reason, and the fallback below is tried
    // instead.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime, reason)) {
        return runtime;
    }
    const QString own = QDir::tempPath() + QStringLiteral("/tessilo-") + QString::number(geteuid());
    // EEXIST is accepted because an existing folder is then checked by IsPrivateFolder, which
    // refuses one owned by another user or open to others.
    if (mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        reason = QStringLiteral("cannot create %1").arg(own);
    } else if (IsPrivateFolder(own, reason)) {
        return own;
    }
    // Only the last failure's reason is reported, since the fallback overwrites the one from the
    // runtime folder.
    if (why) {
        *why = reason;
    }
    return QString();
}

PathAction CheckPath(const QString& path, QString* why)
{
    auto drop = [why](const QString& reason) {
        if (why) {
            *why = reason;
        }
        return PathAction::Drop;
    };
    if (path.isEmpty()) {
        // An empty path means "only bring the window to the front"; why is not set.
        return PathAction::RaiseOnly;
    }
    // Tested before stat, because the C string given to stat would end at the zero and name a
    // different file.
    if (path.contains(QChar(0))) {
        return drop(QStringLiteral("the path holds a zero character"));
    }
    if (!QDir::isAbsolutePath(path)) {
        return drop(QStringLiteral("the path is not absolute"));
    }
    if (!path.endsWith(QLatin1String(".pxtp"), Qt::CaseInsensitive)) {
        return drop(QStringLiteral("the path does not end in .pxtp"));
    }
    struct stat info = {};
    // stat follows links, so a link to an existing regular .pxtp file is opened.
    if (stat(QFile::encodeName(path).constData(), &info) != 0) {
        return drop(QStringLiteral("the file does not exist"));
    }
    if (!S_ISREG(info.st_mode)) {
        return drop(QStringLiteral("the path is not a regular file"));
    }
    return PathAction::Open;
}

QString PackagePathFromArguments(const QStringList& arguments)
{
    bool options = true;
    for (const QString& argument : arguments) {
        // After "--", arguments starting with "-" are taken as paths.
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(u'-')) {
            continue;
        }
        if (argument.endsWith(QLatin1String(".pxtp"), Qt::CaseInsensitive)) {
            // The path is resolved against the current directory and cleaned of "." and ".."
            // parts, so the running copy receives an absolute path.
            return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
        }
    }
    return QString();
}

} // namespace handover

CInstanceServer::CInstanceServer(QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<QLocalServer>())
{
    // UserAccessOption limits the socket file to the user; Serve checks the peer's uid as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    connect(m_server.get(), &QLocalServer::newConnection, this, &CInstanceServer::OnNewConnection);
}

CInstanceServer::~CInstanceServer()
{
    m_server->close();
}

bool CInstanceServer::Listen(const QString& socketPath)
{
    if (!m_server->listen(socketPath)) {
        qCWarning(lcHandOver) << "cannot listen at" << socketPath << m_server->errorString();
        return false;
    }
    return true;
}

QString CInstanceServer::SocketPath() const
{
    return m_server->fullServerName();
}

void CInstanceServer::OnNewConnection()
{
    // Drains every pending connection, not just one, since one newConnection may stand for
    // several; parenting each socket to this frees it with the server at the latest.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        Serve(socket);
    }
}

void CInstanceServer::Serve(QLocalSocket* socket)
{
    // The flag is shared by drop, the timer and the readyRead handler, so each connection ends
    // exactly once, either dropped or answered.
    auto done = std::make_shared<bool>(false);
    auto drop = [this, socket, done](const QString& why) {
        if (*done) {
            return;
        }
        *done = true;
        qCWarning(lcHandOver) << "hand-over dropped:" << why;
        emit messageDropped(why);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    };

    // Only the user's own starts may hand over.
    struct ucred peer = {};
    // SO_PEERCRED gives the connecting process's credentials; a short result or another effective
    // uid refuses the connection before any byte is read.
    socklen_t length = sizeof peer;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
        || length != sizeof peer || peer.uid != geteuid()) {
        drop(QStringLiteral("the connection comes from another user"));
        return;
    }

    // The timer runs in the socket's context, so it dies with the socket; after a success the done
    // flag turns its drop into a no-op.
    QTimer::singleShot(m_timeoutMs, socket, [drop] { drop(QStringLiteral("the message did not arrive in time")); });

    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, drop, done] {
        if (*done) {
            return;
        }
        // 4 + 64 + 2 * (4 + 4096) = 8268 bytes, the largest print-job message.
        constexpr qsizetype kMaxMessage = 4 + handover::kMaxTopicBytes + 2 * (4 + handover::kMaxPathBytes);
        // Reads at most one byte past the limit, so an oversized message is caught without
        // buffering more than that.
        buffer->append(socket->read(kMaxMessage + 1 - buffer->size()));
        if (buffer->size() > kMaxMessage) {
            drop(QStringLiteral("the message is too long"));
            return;
        }
        auto lengthAt = [&buffer](qsizetype offset) {
            quint32 value = 0;
            memcpy(&value, buffer->constData() + offset, sizeof value);
            return qFromBigEndian(value);
        };
        if (buffer->size() < 4) {
            // A partial message waits for the next readyRead; each call re-parses the buffer from
            // its start.
            return;
        }
        const quint32 topicLength = lengthAt(0);
        // Checked before the topic's bytes arrive, so a huge length is refused at once.
        if (topicLength > handover::kMaxTopicBytes) {
            drop(QStringLiteral("the topic is too long"));
            return;
        }
        if (buffer->size() < 4 + qsizetype(topicLength)) {
            return;
        }
        const QByteArray topic = buffer->mid(4, topicLength);
        const bool withJob = topic == handover::PrintJobTopic();
        if (topic != QByteArray(handover::kTopic) && !withJob) {
            drop(QStringLiteral("the topic is not %1").arg(QLatin1String(handover::kTopic)));
            return;
        }
        // The path blocks: the package, then the print job's when it comes.
        QStringList paths;
        qsizetype at = 4 + qsizetype(topicLength);
        // withJob decides the number of path blocks: 2 for the print-job topic, else 1.
        for (int block = 0; block < (withJob ? 2 : 1); ++block) {
            if (buffer->size() < at + 4) {
                return;
            }
            const quint32 length = lengthAt(at);
            if (length > handover::kMaxPathBytes) {
                drop(QStringLiteral("the path is too long"));
                return;
            }
            at += 4;
            if (buffer->size() < at + qsizetype(length)) {
                return;
            }
            // A fresh stateless decoder per block; hasError catches any invalid UTF-8 sequence in
            // that block.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            paths.append(decoder(buffer->mid(at, length)));
            if (decoder.hasError()) {
                drop(QStringLiteral("the path is not UTF-8"));
                return;
            }
            at += qsizetype(length);
        }
        // Extra bytes after the last block refuse the whole message.
        if (buffer->size() > at) {
            drop(QStringLiteral("the message goes on after the path"));
            return;
        }
        const QString path = paths.value(0);
        const QString printJob = paths.value(1);
        // Only a non-empty, absolute print-job path without a zero character is accepted; the
        // package path is checked later by CheckPath.
        if (withJob && (printJob.isEmpty() || printJob.contains(QChar(0)) || !QDir::isAbsolutePath(printJob))) {
            drop(QStringLiteral("the print job's path is not absolute"));
            return;
        }

        // Whole: the second start may end.
        *done = true;
        socket->disconnect(this);
        // The "1" goes out before the signals, so the second start can end while this copy opens
        // the package.
        socket->write("1", 1);
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();

        qCInfo(lcHandOver) << "handed over:" << path << "print job:" << printJob;
        // Emitted for every accepted message, even when the path turns out to be dropped below.
        emit raiseRequested();
        QString why;
        switch (handover::CheckPath(path, &why)) {
        case handover::PathAction::Open:
            emit openRequested(path, printJob);
            break;
        case handover::PathAction::RaiseOnly:
            if (!printJob.isEmpty()) {
                qCWarning(lcHandOver) << "print job without a package dropped:" << printJob;
                emit messageDropped(QStringLiteral("a print job without a package"));
            }
            break;
        case handover::PathAction::Drop:
            qCWarning(lcHandOver) << "handed-over path dropped:" << path << why;
            emit messageDropped(why);
            break;
        }
    });
    // A peer that leaves early frees its socket; deleteLater may safely be requested more than
    // once.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before the connect above would raise no further readyRead, so the handler
    // is run by hand.
    if (socket->bytesAvailable() > 0) {
        emit socket->readyRead();
    }
}

namespace {

// Hands path over to the copy listening at socketPath. Nothing when no copy
// takes the connection; HandOverFailed when one took it and did not answer.
std::optional<InstanceChoice> HandOver(const QString& socketPath, const QString& path, const QString& printJob)
{
    QLocalSocket client;
    client.connectToServer(socketPath);
    // A one-second wait for a connection; failure means no copy listens, and the caller may go on
    // to listen itself.
    if (!client.waitForConnected(1000)) {
        return std::nullopt;
    }
    InstanceChoice choice;
    client.write(printJob.isEmpty() ? handover::EncodeMessage(path) : handover::EncodePrintJobMessage(path, printJob));
    // Every step must succeed: the bytes written within kTimeoutMs, any answer within
    // kAnswerTimeoutMs, and that answer exactly "1".
    bool answered = client.waitForBytesWritten(handover::kTimeoutMs);
    answered = answered && (client.bytesAvailable() > 0 || client.waitForReadyRead(handover::kAnswerTimeoutMs));
    answered = answered && client.read(1) == "1";
    client.disconnectFromServer();
    if (answered) {
        choice.kind = InstanceChoice::HandedOver;
        return choice;
    }
    // A running copy that took the connection but not the message:
    // never start a second one beside it.
    choice.kind = InstanceChoice::HandOverFailed;
    choice.detail = printJob.isEmpty()
        ? QStringLiteral("the running copy did not answer")
        : QStringLiteral("the print job %1 could not be handed over: the running copy did not take it "
                         "(an older version takes no print jobs); nothing was printed")
              .arg(printJob);
    return choice;
}

} // namespace

InstanceChoice ChooseInstance(
    const QString& folder, const QString& path, const QString& printJob, const QString& display)
{
    InstanceChoice choice;
    const QString socketPath = folder + u'/' + handover::ServerName(display);
    // sun_path must also hold the closing zero byte, hence >=; a path that is too long leaves the
    // start Alone with this detail.
    if (QFile::encodeName(socketPath).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        choice.detail = QStringLiteral("the socket path %1 is too long").arg(socketPath);
        return choice;
    }
    // A running copy takes the path at once: many starts at once hand over
    // side by side, none waits for another's hand-over.
    if (std::optional<InstanceChoice> handed = HandOver(socketPath, path, printJob)) {
        return std::move(*handed);
    }
    // None listens: one start at a time decides, so that two starts at once
    // give one running copy. The lock is held only while deciding.
    QLockFile lock(socketPath + QStringLiteral(".lock"));
    // A start that cannot get the lock within ten seconds runs Alone rather than risk a second
    // listener.
    if (!lock.tryLock(10000)) {
        choice.detail = QStringLiteral("the lock %1 is held").arg(socketPath + QStringLiteral(".lock"));
        return choice;
    }
    // A start that decided first listens now.
    if (std::optional<InstanceChoice> handed = HandOver(socketPath, path, printJob)) {
        return std::move(*handed);
    }

    // No copy answers: a socket left by one that died goes.
    QLocalServer::removeServer(socketPath);
    auto server = std::make_unique<CInstanceServer>();
    if (!server->Listen(socketPath)) {
        choice.detail = QStringLiteral("cannot listen at %1").arg(socketPath);
        return choice;
    }
    choice.kind = InstanceChoice::FirstCopy;
    choice.server = std::move(server);
    // The lock is released only on return, after listening has begun, so a start waiting on it
    // finds the listener on its second try.
    return choice;
}
