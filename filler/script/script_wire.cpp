#include "filler/script/script_wire.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <type_traits>
#include <unistd.h>

#include <vector>

namespace scriptwire {

namespace {

// The stream's layout is QDataStream's (version 6.0) in this machine's own
// byte order: both sides run on this machine, so that a number or a text
// is copied whole, never turned byte by byte. It is written and read here
// directly rather than through a QDataStream on a buffer, whose every
// number and flag goes through the device's read and write calls (a
// commit's request and answer hold thousands of them).
//
// A text: its length in bytes (quint32; 0xffffffff for a null text), then
// its UTF-16 code units. A list: its count (quint32), then its items. A
// flag: one byte, 0 or 1.
constexpr quint32 kNullText = 0xffffffff;

// Writes a message's fields to its stream; a long text goes with the frame's
// texts, after the stream, as its own characters. The stream is gathered in
// a buffer of its own and becomes the frame's bytes at Finish.
class Writer {
public:
    explicit Writer(Frame& frame)
        : m_frame(frame)
    {
    }

    void Finish() { m_frame.bytes = QByteArray(m_out.data(), qsizetype(m_out.size())); }

    template <class T>
    requires std::is_arithmetic_v<T> Writer& operator<<(T value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            m_out.push_back(char(value ? 1 : 0));
        } else {
            Put(&value, sizeof value);
        }
        return *this;
    }
    Writer& operator<<(const QString& text)
    {
        const bool apart = text.size() >= kTextApart;
        *this << apart;
        if (apart) {
            m_frame.texts.append(text);
        } else {
            Inline(text);
        }
        return *this;
    }
    // A list of numbers or flags: its items' bytes in one piece.
    template <class T>
    requires std::is_arithmetic_v<T> Writer& operator<<(const QList<T>& items)
    {
        *this << quint32(items.size());
        if constexpr (std::is_same_v<T, bool>) {
            for (const bool item : items) {
                *this << item;
            }
        } else {
            Put(items.constData(), size_t(items.size()) * sizeof(T));
        }
        return *this;
    }
    template <class T> Writer& operator<<(const QList<T>& items)
    {
        *this << quint32(items.size());
        for (const T& item : items) {
            *this << item;
        }
        return *this;
    }
    Writer& operator<<(const Op& op)
    {
        return *this << quint8(op.type) << op.names << op.types << op.scales << op.texts << op.kept << op.refused
                     << op.emptied << op.ids << op.bodies << op.validations << op.name << op.text << op.mode
                     << op.source << op.index << op.built << op.same;
    }
    Writer& operator<<(const Pulled& pulled)
    {
        return *this << quint8(pulled.kind) << pulled.number << pulled.text << pulled.error << pulled.errorTooLarge;
    }
    Writer& operator<<(const OpResult& result)
    {
        return *this << result.text << result.tooLarge << result.pulled << result.bytes;
    }
    // A problem's texts go in the stream whatever their length.
    Writer& operator<<(const ScriptProblem& problem)
    {
        *this << qint32(problem.kind) << qint32(problem.source);
        Inline(problem.name);
        Inline(problem.message);
        *this << qint32(problem.line) << qint32(problem.timeLimitMs) << qint32(problem.memoryLimitMiB)
              << qint32(problem.sizeLimitKiB) << problem.blocked << quint32(problem.notRecalculated.size());
        for (const QString& name : problem.notRecalculated) {
            Inline(name);
        }
        return *this;
    }

private:
    // A text in the stream.
    void Inline(const QString& text)
    {
        if (text.isNull()) {
            *this << kNullText;
            return;
        }
        *this << quint32(text.size() * qsizetype(sizeof(char16_t)));
        Put(text.constData(), size_t(text.size()) * sizeof(char16_t));
    }

    void Put(const void* data, size_t bytes)
    {
        // An empty list's items may be no memory at all.
        if (bytes == 0) {
            return;
        }
        const auto* from = static_cast<const char*>(data);
        m_out.insert(m_out.end(), from, from + bytes);
    }

    Frame& m_frame;
    std::vector<char> m_out;
};

// Reads what Writer wrote. The other side may have been made to write
// anything: a count larger than the bytes left could hold, a text apart
// that the frame has not, or a stream that ends early, is a corrupt frame.
// Once corrupt, every further read gives the empty value.
class Reader {
public:
    explicit Reader(const Frame& frame)
        : m_at(frame.bytes.constData())
        , m_end(frame.bytes.constData() + frame.bytes.size())
        , m_texts(frame.texts)
    {
    }

    // Read whole: every byte and every text apart taken, nothing wrong.
    bool Whole() const { return m_ok && m_at == m_end && m_next == m_texts.size(); }
    void Corrupt() { m_ok = false; }

    template <class T>
    requires std::is_arithmetic_v<T> Reader& operator>>(T& value)
    {
        value = T {};
        if constexpr (std::is_same_v<T, bool>) {
            qint8 byte = 0;
            *this >> byte;
            value = byte != 0;
        } else if (Take(qsizetype(sizeof value))) {
            std::memcpy(&value, m_at - sizeof value, sizeof value);
        }
        return *this;
    }
    Reader& operator>>(QString& text)
    {
        bool apart = false;
        *this >> apart;
        if (!apart) {
            Inline(text);
        } else if (m_next < m_texts.size()) {
            text = m_texts.at(m_next++);
        } else {
            Corrupt();
        }
        return *this;
    }
    template <class T> Reader& operator>>(QList<T>& items)
    {
        ReadList(items, [this](T& item) { *this >> item; });
        return *this;
    }
    // A list of numbers or flags, read in one piece: no larger than the bytes
    // left, so that what it sets aside is what the frame holds.
    template <class T>
    requires std::is_arithmetic_v<T> Reader& operator>>(QList<T>& items)
    {
        items.clear();
        quint32 count = 0;
        *this >> count;
        const qsizetype bytes = qsizetype(count) * qsizetype(sizeof(T));
        if (!Take(bytes) || count == 0) {
            return *this;
        }
        items.resize(qsizetype(count));
        const char* from = m_at - bytes;
        if constexpr (std::is_same_v<T, bool>) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                items[i] = from[i] != 0;
            }
        } else {
            std::memcpy(items.data(), from, size_t(bytes));
        }
        return *this;
    }
    // A problem as Writer wrote it: its texts in the stream, its list
    // counted as every other list is.
    Reader& operator>>(ScriptProblem& problem)
    {
        qint32 kind = 0;
        qint32 source = 0;
        qint32 line = 0;
        qint32 time = 0;
        qint32 memory = 0;
        qint32 size = 0;
        *this >> kind >> source;
        Inline(problem.name);
        Inline(problem.message);
        *this >> line >> time >> memory >> size >> problem.blocked;
        ReadList(problem.notRecalculated, [this](QString& name) { Inline(name); });
        problem.kind = kind >= 0 && kind <= qint32(ScriptProblem::Kind::EngineEnded) ? ScriptProblem::Kind(kind)
                                                                                     : ScriptProblem::Kind::Run;
        problem.source = source >= 0 && source <= qint32(ScriptProblem::Source::Pattern)
            ? ScriptProblem::Source(source)
            : ScriptProblem::Source::Internal;
        problem.line = line;
        problem.timeLimitMs = time;
        problem.memoryLimitMiB = memory;
        problem.sizeLimitKiB = size;
        return *this;
    }
    Reader& operator>>(Op& op)
    {
        quint8 type = 0;
        *this >> type >> op.names >> op.types >> op.scales >> op.texts >> op.kept >> op.refused >> op.emptied >> op.ids
            >> op.bodies >> op.validations >> op.name >> op.text >> op.mode >> op.source >> op.index >> op.built
            >> op.same;
        op.type = Op::Type(type);
        return *this;
    }
    Reader& operator>>(Pulled& pulled)
    {
        quint8 kind = 0;
        *this >> kind >> pulled.number >> pulled.text >> pulled.error >> pulled.errorTooLarge;
        pulled.kind = kind <= quint8(Pulled::Kind::Saved) ? Pulled::Kind(kind) : Pulled::Kind::Unreadable;
        return *this;
    }
    Reader& operator>>(OpResult& result)
    {
        return *this >> result.text >> result.tooLarge >> result.pulled >> result.bytes;
    }

private:
    // Moves past the next `bytes` bytes: false (and corrupt) when the stream
    // has fewer left, or was corrupt already.
    bool Take(qsizetype bytes)
    {
        if (!m_ok || m_end - m_at < bytes) {
            m_ok = false;
            return false;
        }
        m_at += bytes;
        return true;
    }

    // A text in the stream: null, empty or its code units; an odd length
    // is a corrupt frame.
    void Inline(QString& text)
    {
        text = QString();
        quint32 bytes = 0;
        *this >> bytes;
        if (!m_ok || bytes == kNullText) {
            return;
        }
        if (bytes % sizeof(char16_t) != 0 || !Take(qsizetype(bytes))) {
            m_ok = false;
            return;
        }
        if (bytes == 0) {
            text = QString::fromLatin1("");
            return;
        }
        text = QString(qsizetype(bytes / sizeof(char16_t)), Qt::Uninitialized);
        std::memcpy(text.data(), m_at - bytes, bytes);
    }

    // A list's count, then its items read by `read`: a count larger than the
    // bytes left could hold (each item takes one at least) is a corrupt
    // frame, and nothing is set aside for it.
    template <class T, class Read> void ReadList(QList<T>& items, Read read)
    {
        items.clear();
        quint32 count = 0;
        *this >> count;
        if (!m_ok || count > quint64(m_end - m_at)) {
            Corrupt();
            return;
        }
        items.reserve(std::min<quint32>(count, 4096));
        for (quint32 i = 0; i < count && m_ok; ++i) {
            T item {};
            read(item);
            items.append(std::move(item));
        }
    }

    const char* m_at;
    const char* m_end;
    const QList<QString>& m_texts;
    qsizetype m_next = 0;
    bool m_ok = true;
};

template <class T> std::optional<T> Decode(const Frame& frame, T value, auto read)
{
    Reader in(frame);
    read(in, value);
    if (!in.Whole()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

quint64 ScriptKeyHash(const QString& key)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(key.constData()), key.size() * 2), QCryptographicHash::Sha1);
    quint64 hash = 0;
    for (int i = 0; i < 8; ++i) {
        hash = (hash << 8) | quint8(digest.at(i));
    }
    return hash;
}

Frame Encode(const Request& request)
{
    Frame frame;
    Writer out(frame);
    out << request.document << request.forget << request.timeLimitMs << request.busyMs << request.memoryBytes
        << request.countOverruns << request.workSerial << request.workTurn << request.workLeftNs << request.blocked
        << request.runCostNs << request.maxValueChars << request.ops << request.pieces;
    out.Finish();
    return frame;
}

Frame Encode(const Answer& answer)
{
    Frame frame;
    Writer out(frame);
    out << answer.running << answer.compiled << answer.results << answer.problems << answer.blocked;
    out.Finish();
    return frame;
}

std::optional<Request> DecodeRequest(const Frame& frame)
{
    return Decode(frame, Request {}, [](Reader& in, Request& request) {
        in >> request.document >> request.forget >> request.timeLimitMs >> request.busyMs >> request.memoryBytes
            >> request.countOverruns >> request.workSerial >> request.workTurn >> request.workLeftNs >> request.blocked
            >> request.runCostNs >> request.maxValueChars >> request.ops >> request.pieces;
        // Pieces that do not share out the steps whole are no request.
        qint64 steps = 0;
        for (const qint32 piece : std::as_const(request.pieces)) {
            if (piece <= 0) {
                in.Corrupt();
            }
            steps += piece;
        }
        if (!request.pieces.isEmpty() && steps != request.ops.size()) {
            in.Corrupt();
        }
    });
}

std::optional<Answer> DecodeAnswer(const Frame& frame)
{
    return Decode(frame, Answer {}, [](Reader& in, Answer& answer) {
        in >> answer.running >> answer.compiled >> answer.results >> answer.problems >> answer.blocked;
    });
}

namespace {

// Waits until the descriptor can be read (POLLIN) or written (POLLOUT), no
// later than `until`; false past it (`late` set) or on a failure of the wait.
bool AwaitReady(int fd, short events, Deadline until, bool* late)
{
    if (until == kNoDeadline) {
        return true;
    }
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (late) {
                *late = true;
            }
            return false;
        }
        pollfd wait {fd, events, 0};
        const int ready = ::poll(&wait, 1, int(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool ReadAll(int fd, char* data, size_t size, Deadline until, bool* late)
{
    while (size > 0) {
        if (!AwaitReady(fd, POLLIN, until, late)) {
            return false;
        }
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= size_t(got);
    }
    return true;
}

// Writes the parts whole, through `write` (a call that takes as many parts as
// it can and tells how many bytes it took); false when the other side is
// gone.
template <class Write> bool WriteParts(std::vector<iovec>& parts, int fd, Deadline until, Write write)
{
    size_t next = 0;
    while (next < parts.size()) {
        const ssize_t written = write(parts.data() + next, std::min<size_t>(parts.size() - next, IOV_MAX));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // With a deadline the calls do not block: the other side's room is
        // waited for no later than it.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (until != kNoDeadline && AwaitReady(fd, POLLOUT, until, nullptr)) {
                continue;
            }
            return false;
        }
        if (written <= 0) {
            return false;
        }
        size_t left = size_t(written);
        while (next < parts.size() && left >= parts[next].iov_len) {
            left -= parts[next].iov_len;
            ++next;
        }
        if (next < parts.size()) {
            parts[next].iov_base = static_cast<char*>(parts[next].iov_base) + left;
            parts[next].iov_len -= left;
        }
    }
    return true;
}

} // namespace

bool WriteFrame(int fd, const Frame& frame, int textsPipe, Deadline until)
{
    // The frame's start: its length, then how many texts go apart and
    // their lengths.
    QByteArray start;
    const auto put = [&start](quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            start += char(static_cast<unsigned char>(value >> (8 * i)));
        }
    };
    quint64 size = 4 + 8 * quint64(frame.texts.size()) + quint64(frame.bytes.size());
    for (const QString& text : frame.texts) {
        size += 2 * quint64(text.size());
    }
    put(size, 8);
    put(quint64(frame.texts.size()), 4);
    for (const QString& text : frame.texts) {
        put(quint64(text.size()), 8);
    }
    // All in as few calls as can be (an export sends a frame for each
    // record, and each call costs more than a small frame's copy), the
    // texts from their own storage.
    std::vector<iovec> parts;
    std::vector<iovec> texts;
    const auto part = [](std::vector<iovec>& to, const void* data, size_t bytes) {
        if (bytes > 0) {
            to.push_back({const_cast<void*>(data), bytes});
        }
    };
    part(parts, start.constData(), size_t(start.size()));
    part(parts, frame.bytes.constData(), size_t(frame.bytes.size()));
    for (const QString& text : frame.texts) {
        part(textsPipe >= 0 ? texts : parts, text.constData(), 2 * size_t(text.size()));
    }
    const bool wait = until == kNoDeadline;
    const bool sent = WriteParts(parts, fd, until, [fd, wait](iovec* from, size_t count) {
        msghdr message {};
        message.msg_iov = from;
        message.msg_iovlen = count;
        return ::sendmsg(fd, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    });
    // Through the pipe the texts' pages are lent, not copied: the other side
    // copies them once, straight from the text's storage.
    return sent && WriteParts(texts, textsPipe, until, [textsPipe, wait](iovec* from, size_t count) {
        return ::vmsplice(textsPipe, from, count, wait ? 0 : SPLICE_F_NONBLOCK);
    });
}

bool WriteFrame(int fd, const QByteArray& bytes)
{
    return WriteFrame(fd, Frame {bytes, {}});
}

bool AwaitFrameAwake(int fd, std::chrono::microseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return true; // a frame, the end, or a failure the read tells
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        ::sched_yield();
    }
}

namespace {

// What the reader takes in one read when it reads ahead.
constexpr qsizetype kChunk = qsizetype(64) << 10;

// A text of millions of letters is read into memory the system has not
// given yet: in pages of 2 MiB where it can, it takes one fault a page
// instead of 512.
void AdviseHugePages(void* data, qsizetype bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(kHuge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

} // namespace

FrameReader::FrameReader(int fd, int textsPipe)
    : m_fd(fd)
    , m_textsPipe(textsPipe)
{
}

void FrameReader::Reset(int fd, int textsPipe)
{
    m_fd = fd;
    m_textsPipe = textsPipe;
    m_buffer.clear();
    m_at = 0;
    m_late = false;
}

quint64 FrameReader::Number(qsizetype at, int bytes) const
{
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | quint8(m_buffer.at(m_at + at + i));
    }
    return value;
}

qint64 FrameReader::NextSize() const
{
    if (m_buffer.size() - m_at < 8) {
        return -1;
    }
    const quint64 size = Number(0, 8);
    return size > quint64(kMaxFrameBytes) ? kMaxFrameBytes + 1 : qint64(size);
}

bool FrameReader::HasFrame() const
{
    const qint64 size = NextSize();
    return size >= 0 && size <= kMaxFrameBytes && m_buffer.size() - m_at - 8 >= size;
}

bool FrameReader::Fill(qsizetype bytes)
{
    // Small parts are read as they come, several frames at once where the
    // other side wrote several (an export's answers).
    while (m_buffer.size() - m_at < bytes) {
        if (m_at > 0) {
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        const qsizetype had = m_buffer.size();
        const qsizetype room = std::max(kChunk, bytes - had);
        m_buffer.resize(had + room);
        ssize_t got = -1;
        while (got < 0 && AwaitReady(m_fd, POLLIN, m_until, &m_late)) {
            got = ::read(m_fd, m_buffer.data() + had, size_t(room));
            if (got < 0 && errno != EINTR) {
                break;
            }
        }
        m_buffer.resize(had + std::max<qsizetype>(got, 0));
        if (got <= 0) {
            return false;
        }
    }
    return true;
}

bool FrameReader::Take(char* data, qsizetype bytes)
{
    // What was read already, then the rest straight into its place: a long
    // text is never copied on the way. A short rest is read with what comes
    // after it (the next frames).
    if (bytes - (m_buffer.size() - m_at) <= kChunk && !Fill(bytes)) {
        return false;
    }
    const qsizetype held = std::min(bytes, m_buffer.size() - m_at);
    std::memcpy(data, m_buffer.constData() + m_at, size_t(held));
    m_at += held;
    if (m_at == m_buffer.size()) {
        m_buffer.clear();
        m_at = 0;
    }
    return held == bytes || ReadAll(m_fd, data + held, size_t(bytes - held), m_until, &m_late);
}

std::optional<Frame> FrameReader::Read(Deadline until)
{
    m_until = until;
    m_late = false;
    if (!Fill(12)) {
        return std::nullopt;
    }
    const qint64 size = NextSize();
    const quint64 count = Number(8, 4);
    // Each text apart is long (kTextApart).
    if (size < 4 || size > kMaxFrameBytes || count > quint64(size - 4) / (8 + 2 * kTextApart)) {
        return std::nullopt;
    }
    const qsizetype head = 12 + 8 * qsizetype(count);
    if (!Fill(head)) {
        return std::nullopt;
    }
    QList<qsizetype> lengths(qsizetype(count), 0);
    quint64 left = quint64(size) - 4 - 8 * count;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const quint64 length = Number(12 + 8 * i, 8);
        if (length > left / 2) {
            return std::nullopt;
        }
        left -= 2 * length;
        lengths[i] = qsizetype(length);
    }
    m_at += head;
    Frame frame;
    frame.bytes = QByteArray(qsizetype(left), Qt::Uninitialized);
    if (!Take(frame.bytes.data(), frame.bytes.size())) {
        return std::nullopt;
    }
    frame.texts.reserve(lengths.size());
    for (const qsizetype length : std::as_const(lengths)) {
        QString text(length, Qt::Uninitialized);
        AdviseHugePages(text.data(), 2 * length);
        char* into = reinterpret_cast<char*>(text.data());
        if (m_textsPipe >= 0 ? !ReadAll(m_textsPipe, into, size_t(2 * length), m_until, &m_late)
                             : !Take(into, 2 * length)) {
            return std::nullopt;
        }
        frame.texts.append(std::move(text));
    }
    return frame;
}

} // namespace scriptwire
