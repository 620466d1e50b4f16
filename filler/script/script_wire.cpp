#include "filler/script/script_wire.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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
        << request.runCostNs << request.maxValueChars << request.ops;
    return bytes;
}

QByteArray Encode(const Answer& answer)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    Prepare(out);
    out << answer.running << answer.compiled << answer.results << answer.problems;
    return bytes;
}

std::optional<Request> DecodeRequest(const QByteArray& bytes)
{
    return Decode(bytes, Request {}, [](QDataStream& in, Request& request) {
        in >> request.document >> request.forget >> request.timeLimitMs >> request.busyMs >> request.memoryBytes
            >> request.countOverruns >> request.workSerial >> request.workTurn >> request.workLeftNs >> request.blocked
            >> request.runCostNs >> request.maxValueChars >> request.ops;
    });
}

std::optional<Answer> DecodeAnswer(const QByteArray& bytes)
{
    return Decode(bytes, Answer {}, [](QDataStream& in, Answer& answer) {
        in >> answer.running >> answer.compiled >> answer.results >> answer.problems;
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

std::optional<QByteArray> ReadFrame(int fd)
{
    // The length, and as much of the frame as came with it, in one call: a
    // small frame (most of them) reads whole so. Only one frame is ever on
    // its way (each side waits for the other's answer): bytes past it are a
    // process that writes what it was not asked.
    constexpr size_t kFirstRead = size_t(64) << 10;
    thread_local std::unique_ptr<char[]> first(new char[kFirstRead]);
    unsigned char length[8];
    iovec parts[2] = {{length, sizeof length}, {first.get(), kFirstRead}};
    ssize_t got = 0;
    do {
        got = ::readv(fd, parts, 2);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return std::nullopt;
    }
    const size_t headerGot = std::min(size_t(got), sizeof length);
    if (!ReadAll(fd, reinterpret_cast<char*>(length) + headerGot, sizeof length - headerGot)) {
        return std::nullopt;
    }
    const size_t taken = size_t(got) - headerGot;
    quint64 size = 0;
    for (int i = 7; i >= 0; --i) {
        size = (size << 8) | length[i];
    }
    if (size > quint64(kMaxFrameBytes) || taken > size) {
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::memcpy(bytes.data(), first.get(), taken);
    if (!ReadAll(fd, bytes.data() + taken, size_t(size) - taken)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace scriptwire
