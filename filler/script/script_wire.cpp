#include "filler/script/script_wire.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

// The problems travel with the answers.
static QDataStream& operator<<(QDataStream& out, const ScriptProblem& problem)
{
    out << qint32(problem.kind) << qint32(problem.source) << problem.name << problem.message << qint32(problem.line)
        << qint32(problem.timeLimitMs) << qint32(problem.memoryLimitMiB) << qint32(problem.sizeLimitKiB)
        << problem.blocked << problem.notRecalculated;
    return out;
}

static QDataStream& operator>>(QDataStream& in, ScriptProblem& problem)
{
    qint32 kind = 0;
    qint32 source = 0;
    qint32 line = 0;
    qint32 time = 0;
    qint32 memory = 0;
    qint32 size = 0;
    in >> kind >> source >> problem.name >> problem.message >> line >> time >> memory >> size >> problem.blocked
        >> problem.notRecalculated;
    problem.kind = kind >= 0 && kind <= qint32(ScriptProblem::Kind::EngineEnded) ? ScriptProblem::Kind(kind)
                                                                                 : ScriptProblem::Kind::Run;
    problem.source = source >= 0 && source <= qint32(ScriptProblem::Source::Pattern) ? ScriptProblem::Source(source)
                                                                                     : ScriptProblem::Source::Internal;
    problem.line = line;
    problem.timeLimitMs = time;
    problem.memoryLimitMiB = memory;
    problem.sizeLimitKiB = size;
    return in;
}

namespace scriptwire {

namespace {

constexpr QDataStream::Version kVersion = QDataStream::Qt_6_0;

// Both sides run on this machine: its own byte order, so that a long text
// is copied, never turned byte by byte.
void Prepare(QDataStream& stream)
{
    stream.setVersion(kVersion);
    stream.setByteOrder(QDataStream::ByteOrder(QSysInfo::ByteOrder));
}

} // namespace

static QDataStream& operator<<(QDataStream& out, const Op& op)
{
    out << quint8(op.type) << op.names << op.types << op.scales << op.texts << op.kept << op.refused << op.emptied
        << op.ids << op.bodies << op.validations << op.name << op.text << op.mode << op.source << op.index << op.built
        << op.same;
    return out;
}

static QDataStream& operator>>(QDataStream& in, Op& op)
{
    quint8 type = 0;
    in >> type >> op.names >> op.types >> op.scales >> op.texts >> op.kept >> op.refused >> op.emptied >> op.ids
        >> op.bodies >> op.validations >> op.name >> op.text >> op.mode >> op.source >> op.index >> op.built >> op.same;
    op.type = Op::Type(type);
    return in;
}

static QDataStream& operator<<(QDataStream& out, const Pulled& pulled)
{
    out << quint8(pulled.kind) << pulled.number << pulled.text << pulled.error << pulled.errorTooLarge;
    return out;
}

static QDataStream& operator>>(QDataStream& in, Pulled& pulled)
{
    quint8 kind = 0;
    in >> kind >> pulled.number >> pulled.text >> pulled.error >> pulled.errorTooLarge;
    pulled.kind = kind <= quint8(Pulled::Kind::Saved) ? Pulled::Kind(kind) : Pulled::Kind::Unreadable;
    return in;
}

static QDataStream& operator<<(QDataStream& out, const OpResult& result)
{
    out << result.text << result.tooLarge << result.pulled << result.bytes;
    return out;
}

static QDataStream& operator>>(QDataStream& in, OpResult& result)
{
    in >> result.text >> result.tooLarge >> result.pulled >> result.bytes;
    return in;
}

namespace {

template <class T> std::optional<T> Decode(const QByteArray& bytes, T value, auto read)
{
    QDataStream in(bytes);
    Prepare(in);
    read(in, value);
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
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

QByteArray Encode(const Request& request)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    Prepare(out);
    out << request.document << request.forget << request.timeLimitMs << request.busyMs << request.memoryBytes
        << request.countOverruns << request.workSerial << request.workTurn << request.workLeftNs << request.blocked
        << request.runCostNs << request.maxValueChars << request.ops << request.pieces;
    return bytes;
}

QByteArray Encode(const Answer& answer)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    Prepare(out);
    out << answer.running << answer.compiled << answer.results << answer.problems << answer.blocked;
    return bytes;
}

std::optional<Request> DecodeRequest(const QByteArray& bytes)
{
    return Decode(bytes, Request {}, [](QDataStream& in, Request& request) {
        in >> request.document >> request.forget >> request.timeLimitMs >> request.busyMs >> request.memoryBytes
            >> request.countOverruns >> request.workSerial >> request.workTurn >> request.workLeftNs >> request.blocked
            >> request.runCostNs >> request.maxValueChars >> request.ops >> request.pieces;
        // Pieces that do not share out the steps whole are no request.
        qint64 steps = 0;
        for (const qint32 piece : std::as_const(request.pieces)) {
            if (piece <= 0) {
                in.setStatus(QDataStream::ReadCorruptData);
            }
            steps += piece;
        }
        if (!request.pieces.isEmpty() && steps != request.ops.size()) {
            in.setStatus(QDataStream::ReadCorruptData);
        }
    });
}

std::optional<Answer> DecodeAnswer(const QByteArray& bytes)
{
    return Decode(bytes, Answer {}, [](QDataStream& in, Answer& answer) {
        in >> answer.running >> answer.compiled >> answer.results >> answer.problems >> answer.blocked;
    });
}

namespace {

bool ReadAll(int fd, char* data, size_t size)
{
    while (size > 0) {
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

} // namespace

bool WriteFrame(int fd, const QByteArray& bytes)
{
    unsigned char length[8];
    const quint64 size = quint64(bytes.size());
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<unsigned char>(size >> (8 * i));
    }
    // The length and the bytes in one call (an export sends a frame for
    // each record, and each call costs more than a small frame's copy).
    iovec parts[2] = {{length, sizeof length}, {const_cast<char*>(bytes.constData()), size_t(size)}};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    while (message.msg_iovlen > 0) {
        const ssize_t written = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        size_t left = size_t(written);
        while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
            left -= message.msg_iov->iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + left;
            message.msg_iov->iov_len -= left;
        }
    }
    return true;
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

FrameReader::FrameReader(int fd)
    : m_fd(fd)
{
}

void FrameReader::Reset(int fd)
{
    m_fd = fd;
    m_buffer.clear();
    m_at = 0;
}

qint64 FrameReader::NextSize() const
{
    if (m_buffer.size() - m_at < 8) {
        return -1;
    }
    quint64 size = 0;
    for (int i = 7; i >= 0; --i) {
        size = (size << 8) | quint8(m_buffer.at(m_at + i));
    }
    return size > quint64(kMaxFrameBytes) ? kMaxFrameBytes + 1 : qint64(size);
}

bool FrameReader::HasFrame() const
{
    const qint64 size = NextSize();
    return size >= 0 && size <= kMaxFrameBytes && m_buffer.size() - m_at - 8 >= size;
}

std::optional<QByteArray> FrameReader::Read()
{
    // Small frames are read as they come, several at once where the other
    // side wrote several (an export's answers); a large one's bytes are
    // read into the frame itself, exactly, once its length is known.
    constexpr qsizetype kChunk = qsizetype(64) << 10;
    for (;;) {
        const qint64 size = NextSize();
        if (size > kMaxFrameBytes) {
            return std::nullopt;
        }
        const qsizetype held = m_buffer.size() - m_at;
        if (size >= 0 && held - 8 >= size) {
            QByteArray frame = m_buffer.mid(m_at + 8, qsizetype(size));
            m_at += 8 + qsizetype(size);
            if (m_at == m_buffer.size()) {
                m_buffer.clear();
                m_at = 0;
            }
            return frame;
        }
        if (size > kChunk) {
            QByteArray frame(qsizetype(size), Qt::Uninitialized);
            const qsizetype taken = held - 8;
            std::memcpy(frame.data(), m_buffer.constData() + m_at + 8, size_t(taken));
            m_buffer.clear();
            m_at = 0;
            if (!ReadAll(m_fd, frame.data() + taken, size_t(size - taken))) {
                return std::nullopt;
            }
            return frame;
        }
        if (m_at > 0) {
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kChunk);
        ssize_t got = 0;
        do {
            got = ::read(m_fd, m_buffer.data() + had, size_t(kChunk));
        } while (got < 0 && errno == EINTR);
        m_buffer.resize(had + std::max<qsizetype>(got, 0));
        if (got <= 0) {
            return std::nullopt;
        }
    }
}

} // namespace scriptwire
