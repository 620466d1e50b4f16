// What the program and its script process (script_process.h) say to each
// other: one request a call of the document's script glue (a commit's push,
// data scripts and pull together), one answer to each. Both sides are this
// program's own; the answer is read as a stranger's all the same (a script
// process may have been made to write anything): sizes are checked, a frame
// that does not read whole is a failed process.
//
// A frame is its length (8 bytes, little-endian), how many long texts go
// apart (4 bytes) and their lengths (8 bytes each), a QDataStream's bytes,
// then the long texts' characters: a record's value of millions of letters
// is sent from its own storage and read into the text the other side keeps,
// never copied into the stream and out of it.
#pragma once

#include "filler/script/script_host.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace scriptwire {

// The largest frame either side takes: the values of a record and the texts
// of its scripts, or what the scripts give back (bounded per text by the
// document's glue).
inline constexpr qint64 kMaxFrameBytes = qint64(1) << 30;

// One step of a request, run in order.
struct Op {
    enum class Type : quint8 {
        // Builds or refreshes the element objects from the values (running
        // the init scripts first when the objects are new).
        Push,
        // Runs one text with the elements as its scope.
        RunText,
        // The hooks, calculations and validation scripts.
        DataScripts,
        // Reads every element object back.
        Pull,
        // Reads one element object back.
        ReadElement,
        // Runs the init scripts.
        Init,
        // Collects the engine's garbage and measures what it holds.
        MeasureHeap,
    };
    Type type = Type::Push;
    // Push: the elements by position, their type codes and scales, the text
    // each pushes (empty for a refused value; not sent again, and `kept`
    // set, when it is the text the last push gave that position), whether
    // its value is refused, and whether the person emptied it in the record.
    QStringList names;
    QList<qint32> types;
    QList<qint32> scales;
    QStringList texts;
    QList<bool> kept;
    QList<bool> refused;
    QList<bool> emptied;
    // Push (when the objects are new) and Init: the init scripts, id and
    // body. DataScripts: the calculations' elements and texts, and each
    // element's validation script (empty when none), in the form's order.
    QStringList ids;
    QStringList bodies;
    QStringList validations;
    // RunText: the name, the text, its mode and source.
    QString name;
    QString text;
    qint32 mode = 0;
    qint32 source = 0;
    // ReadElement: the position.
    qint32 index = -1;
    // DataScripts: whether the element objects exist (calculations run only
    // then).
    bool built = false;
    // Push: the elements' names, types and scales are those of the last
    // push, not sent again. DataScripts: the calculations and validation
    // scripts are those the last one sent. A document's are the same from
    // one commit to the next: its process is given them once.
    bool same = false;
};

// What reading an element object back gave.
struct Pulled {
    enum class Kind : quint8 {
        Unreadable, // no object, or a value that cannot be read back
        TooLarge, // a text past the bound asked for
        Empty, // "_empty" set
        Number, // a number element's assigned number (`number`)
        Text, // an assigned value's text (`text`)
        Pushed, // the very text that was pushed, left as it was
        Saved, // not assigned: the record's saved value
    };
    Kind kind = Kind::Unreadable;
    double number = 0;
    QString text;
    // The element's error text ("errorMsg"), and whether it was past the bound.
    QString error;
    bool errorTooLarge = false;
};

struct OpResult {
    // RunText: the script's string value, and whether it was past the bound.
    QString text;
    bool tooLarge = false;
    // Pull: every element by position; ReadElement: the one.
    QList<Pulled> pulled;
    // MeasureHeap: the engine's heap in bytes.
    qint64 bytes = 0;
};

struct Request {
    // The document whose scripts run, and the documents let go since the last
    // request (their globals go).
    quint64 document = 0;
    QList<quint64> forget;
    // The document's limits: one run's time, the piece of work's script
    // time, its memory; whether overruns count toward blocking.
    qint64 timeLimitMs = 0;
    qint64 busyMs = 0;
    qint64 memoryBytes = 0;
    bool countOverruns = true;
    // The piece of work the request belongs to (the program's work serial,
    // or where none is timed the turn of its event loop), and the time it
    // has left (negative when none is timed).
    quint64 workSerial = 0;
    quint64 workTurn = 0;
    qint64 workLeftNs = -1;
    // Scripts that the program ended with their process often enough to be
    // blocked, by their key's hash (ScriptKeyHash).
    QList<quint64> blocked;
    // When positive, each reading of the runs' clock moves it on by this much
    // in place of the CPU time (tests).
    qint64 runCostNs = 0;
    // The longest text a pull or a run gives back, in code units.
    qint64 maxValueChars = 0;
    QList<Op> ops;
    // How many of the steps, in order, each piece of work takes (an
    // export's records, one piece each); empty: the steps are one piece.
    // Each piece has the time workLeftNs gives and an answer of its own.
    QList<qint32> pieces;
};

// One answer to each piece of a request, in order.
struct Answer {
    // Whether the document's processor runs (it stops for good past its memory).
    bool running = false;
    quint64 compiled = 0;
    QList<OpResult> results;
    // The problems the runs told, in order.
    QList<ScriptProblem> problems;
    // The scripts the process blocked meanwhile, by their key's hash: the
    // program gives them to every later process (Request::blocked).
    QList<quint64> blocked;
};

// What the script process writes where the program reads it after the
// process was ended: the outermost run under way (a page of shared memory).
struct RunUnderWay {
    qint32 running = 0;
    qint32 source = 0;
    qint32 limitMs = 0;
    qint32 nameLength = 0;
    quint64 keyHash = 0;
    static constexpr int kNameChars = 200;
    char16_t name[kNameChars] = {};
};

// The hash a script is known by across script processes.
quint64 ScriptKeyHash(const QString& key);

// A text at least this long goes apart from the stream.
inline constexpr qsizetype kTextApart = 4096;

// A message as it travels: its stream, and the long texts that go apart, in
// the order the stream names them.
struct Frame {
    QByteArray bytes;
    QList<QString> texts;
};

Frame Encode(const Request& request);
Frame Encode(const Answer& answer);
std::optional<Request> DecodeRequest(const Frame& frame);
std::optional<Answer> DecodeAnswer(const Frame& frame);

// The moment by the wall clock past which a side waits no longer for the
// other (a process stopped, or stalled in the middle of a frame).
using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// Writes one frame whole to the descriptor (retrying short writes and
// interrupts); false when the other side is gone, or has not taken it all
// by `until`. Bytes alone are a frame with no texts apart. With a pipe, the
// texts apart go through it, their pages lent to it rather than copied: they
// must stay as they are until the other side has read them (has answered,
// or has ended). A frame left half written leaves the stream unusable.
bool WriteFrame(int fd, const Frame& frame, int textsPipe = -1, Deadline until = kNoDeadline);
bool WriteFrame(int fd, const QByteArray& bytes);
// Reads the frames of one descriptor in turn: each whole (blocking);
// nothing at the end of the stream, on a frame past kMaxFrameBytes or one
// whose parts do not add up. What
// it read past a frame (the next answers of a request of several pieces) it
// keeps for the next.
class FrameReader {
public:
    // With a pipe, the texts apart are read from it (WriteFrame's).
    explicit FrameReader(int fd = -1, int textsPipe = -1);
    // Another descriptor (another process), nothing kept.
    void Reset(int fd, int textsPipe = -1);
    // Whether a whole frame was read already: a wait on the descriptor
    // would not see it.
    bool HasFrame() const;
    // The next frame; nothing, and Late() true, when it has not come whole
    // by `until` (the stream is left in the middle of a frame: the other
    // side is to be ended).
    std::optional<Frame> Read(Deadline until = kNoDeadline);
    bool Late() const { return m_late; }

private:
    // The length of the frame the kept bytes begin with (-1 while unknown).
    qint64 NextSize() const;
    // The little-endian number of `bytes` bytes at `at` past the kept ones' start.
    quint64 Number(qsizetype at, int bytes) const;
    // Reads until at least `bytes` bytes are kept; false at the end.
    bool Fill(qsizetype bytes);
    // Moves the next `bytes` bytes to `data`; false at the end.
    bool Take(char* data, qsizetype bytes);

    int m_fd = -1;
    int m_textsPipe = -1;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    Deadline m_until = kNoDeadline;
    bool m_late = false;
};

// How long a side waits awake for the other's frame when they follow each
// other closely (an export's records, one request each): a side that went
// to sleep costs a wake-up each time, more than the other side's work.
inline constexpr std::chrono::microseconds kAwakeWait {300};
// A frame that came within this of the last one of the other side: the
// next is waited for awake.
inline constexpr std::chrono::microseconds kQuickFrame {1000};

// Waits awake (giving the processor to whoever needs it meanwhile) until a
// frame's first bytes can be read from the descriptor, or the end of the
// stream, for at most `wait`; true when they came.
bool AwaitFrameAwake(int fd, std::chrono::microseconds wait);

} // namespace scriptwire
