/*
 * Installs a Qt message handler that cuts each message to kMostToldCharacters and folds runs of
 * identical messages into one written line plus a count line. All state sits in one function-local
 * LogState guarded by a recursive mutex. Take compares each message with the last one written and
 * either counts it, or flushes the pending count through WriteRepeats and then writes it. Write
 * forwards to the handler installed before, or to standard error when there was none. The
 * constructor starts the folding, and the destructor flushes the count and restores the earlier
 * handler.
 */
#include "filler/model/message_log.h"

#include "filler/model/string_table.h"

#include <QByteArray>
#include <QLocale>
#include <QMessageLogContext>
#include <QRecursiveMutex>

#include <cstdio>
#include <utility>

namespace {

// The characters of a repeated message that its count line quotes.
constexpr qsizetype kRepeatQuoted = 120;

struct LogState {
    // Recursive: a handler further on that logs comes back here on the same
    // thread.
    QRecursiveMutex mutex;
    bool installed = false;
    QtMessageHandler next = nullptr;
    // The last message written, and how often it came again since.
    bool written = false;
    QtMsgType type = QtDebugMsg;
    QByteArray category;
    QString text;
    qint64 repeats = 0;
};

LogState& State()
{
    // Built on first use; C++ makes this initialisation thread-safe.
    static LogState state;
    return state;
}

void Write(QtMessageHandler next, QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (next) {
        next(type, context, text);
        return;
    }
    // qFormatLogMessage applies Qt's message pattern, and the flush makes the line appear at once.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    std::fflush(stderr);
}

// With the state's lock held.
void WriteRepeats(LogState& state)
{
    if (state.repeats == 0) {
        return;
    }
    // The count is zeroed before writing, so a message that the next handler logs while this one
    // is written starts a fresh run.
    const qint64 repeats = std::exchange(state.repeats, 0);
    // The context carries only the category; file, line and function are null.
    const QMessageLogContext context(nullptr, 0, nullptr, state.category.constData());
    Write(state.next, state.type, context, CMessageLog::RepeatText(state.text, repeats));
}

void Take(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LogState& state = State();
    const QString cut = CutForMessage(text, kMostToldCharacters);
    const QByteArray category(context.category ? context.category : "default");
    QMutexLocker lock(&state.mutex);
    // Fatal messages are always written, never counted. The comparison uses the cut text, so two
    // long messages that differ only beyond the cut count as repeats.
    if (type != QtFatalMsg && state.written && type == state.type && category == state.category && cut == state.text) {
        ++state.repeats;
        return;
    }
    WriteRepeats(state);
    state.written = true;
    state.type = type;
    state.category = category;
    state.text = cut;
    Write(state.next, type, context, cut);
}

} // namespace

CMessageLog::CMessageLog()
{
    LogState& state = State();
    QMutexLocker lock(&state.mutex);
    Q_ASSERT(!state.installed);
    state.installed = true;
    state.written = false;
    state.repeats = 0;
    state.next = qInstallMessageHandler(&Take);
}

CMessageLog::~CMessageLog()
{
    LogState& state = State();
    QMutexLocker lock(&state.mutex);
    WriteRepeats(state);
    qInstallMessageHandler(state.next);
    state.installed = false;
    state.written = false;
    state.text.clear();
}

void CMessageLog::EndRepeats()
{
    LogState& state = State();
    QMutexLocker lock(&state.mutex);
    if (state.installed) {
        WriteRepeats(state);
    }
}

QString CMessageLog::RepeatText(const QString& message, qint64 repeats)
{
    // The log is the program's own English, its numbers grouped as in
    // English.
    const QString quoted = CutForMessage(message.section(u'\n', 0, 0), kRepeatQuoted);
    // A count of 1 gives "... (repeated once)" and 4999 gives "... (repeated 4,999 times)".
    return repeats == 1
        ? QStringLiteral("%1 (repeated once)").arg(quoted)
        : QStringLiteral("%1 (repeated %2 times)").arg(quoted, QLocale(QLocale::English).toString(repeats));
}
