// One running copy of Tessilo per user.
//
// The running copy listens on the local socket "TESSILO_SERVER" in a
// private folder of the user ($XDG_RUNTIME_DIR, else a folder of its own
// below the temporary folder, mode 0700). A second start connects to it,
// hands over its package path and ends without opening a window; the
// running copy comes to the front and opens the package.
//
// Each message is the topic "TESSILO_TOPIC" and the path in UTF-8, each a
// 32-bit big-endian length followed by its bytes; the running copy answers
// one byte once it has read the message. A start with a print job
// (--print-job) sends the topic block "TESSILO_TOPIC", a zero byte and
// "print-job", then the path and the print job's path: a copy that knows
// only the plain message refuses that topic before it reads a path, so the
// job is never lost in silence (the second start says it could not hand it
// over). It takes messages only from its
// own user (the peer's user id, SO_PEERCRED), only as large as a path may
// be, and only as fast as a real start sends them (a time-out). A message
// with another topic is refused without effect. The path is opened only
// when it is absolute, names an existing regular file and ends in ".pxtp"
// (any case); an empty path only brings the window to the front; any other
// path is dropped and logged.
//
// A start hands over at once to a copy that listens, beside any other
// start doing the same. Only when none listens does a lock file beside the
// socket make the choice between handing over and listening one at a time,
// so two starts at once never give two running copies; a socket left by a
// copy that died is removed before listening. A start whose message the
// running copy took but did not answer ends and says so.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace handover {

inline constexpr char kServerName[] = "TESSILO_SERVER";
inline constexpr char kTopic[] = "TESSILO_TOPIC";
// The longest path a message may carry, in bytes.
inline constexpr quint32 kMaxPathBytes = 4096;
// The longest topic a message may carry, in bytes.
inline constexpr quint32 kMaxTopicBytes = 64;
// How long either side waits for the other's bytes.
inline constexpr int kTimeoutMs = 3000;
// How long a second start waits for the running copy's answer, which the
// copy gives as soon as its window's thread takes the message (a loaded
// machine and a package being opened may hold it a few seconds).
inline constexpr int kAnswerTimeoutMs = 10000;

// The name the running copy listens under in the private folder: one copy
// for each display a person works on, so that a package started on one
// desktop opens in a window there, never in a copy that shows another
// (a start without a display, offscreen, has the plain name). A display's
// name is written with letters, digits and dots only, each other character
// as "_" and its code in hex; a name too long for a socket's path is
// written as the hash of its whole name, so that no two displays share one.
QString ServerName(const QString& display);

// An X display's one name under every spelling of it: its host and its
// number, without the screen, the leading zeros of the number or a host or
// protocol "unix" that only names the local server (":63", "unix:63",
// ":63.0" and "unix/:063" are all ":63"). A name the X client library would
// not read stays as it is.
QString CanonicalXDisplay(const QString& display);

// The display named by "-display NAME" among the program's arguments (as
// the toolkit's X platform reads it); empty when none is.
QString DisplayArgument(int argc, const char* const* argv);

// The display this start's window goes to: the Wayland or X display the
// toolkit's platform plugin connects to (an X display by its canonical
// name, from displayArgument or else $DISPLAY); empty for any other plugin.
QString DisplayOfThisStart(const QString& displayArgument = {});

// The topic block of a message that carries a print job as well.
QByteArray PrintJobTopic();

// The message that hands over path.
QByteArray EncodeMessage(const QString& path, const QByteArray& topic = QByteArray(kTopic));
// The message that hands over path and the print job at printJob.
QByteArray EncodePrintJobMessage(const QString& path, const QString& printJob);

// The user's private folder for the socket; empty (with the reason) when
// none can be had safely: $XDG_RUNTIME_DIR when it is a folder of the user
// that no one else may enter, else "<temp>/tessilo-<uid>", made with mode
// 0700 and checked in the same way.
QString PrivateFolder(QString* why = nullptr);

// What a handed-over path asks for.
enum class PathAction { Open, RaiseOnly, Drop };
PathAction CheckPath(const QString& path, QString* why = nullptr);

// The package path of a command line (the arguments after the program's
// name): the first argument that is not an option ("-..."; "--" ends the
// options) and ends in ".pxtp" (any case), made absolute; empty when there
// is none.
QString PackagePathFromArguments(const QStringList& arguments);

} // namespace handover

// The running copy's end: it listens and reports what second starts ask.
class CInstanceServer : public QObject {
    Q_OBJECT

public:
    explicit CInstanceServer(QObject* parent = nullptr);
    ~CInstanceServer() override;

    // Listens at socketPath (a socket of the user alone); false when it
    // cannot.
    bool Listen(const QString& socketPath);
    QString SocketPath() const;

    // For tests: how long a connection may take to deliver its message.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

signals:
    // A second start of the same user connected with the right topic.
    void raiseRequested();
    // ... and handed over a path that may be opened, with the print-job
    // description to run on it (absolute; empty for none).
    void openRequested(const QString& path, const QString& printJob);
    // A connection or message that was refused, and why (also logged).
    void messageDropped(const QString& why);

private:
    void OnNewConnection();
    void Serve(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    int m_timeoutMs = handover::kTimeoutMs;
};

// What a start is.
struct InstanceChoice {
    enum Kind {
        FirstCopy, // this process listens (server set) and runs the program
        HandedOver, // a running copy took the path: this process ends
        HandOverFailed, // a running copy took the connection, not the path: this process ends
        Alone, // no single-instance service could be had: run without it
    };
    Kind kind = Alone;
    std::unique_ptr<CInstanceServer> server;
    QString detail; // why Alone or HandOverFailed
};

// Decides, under the lock in folder, whether this start hands path (and
// the print job at printJob, when given) over to a running copy on the
// same display or becomes the running copy itself.
InstanceChoice ChooseInstance(
    const QString& folder, const QString& path, const QString& printJob = {}, const QString& display = {});
