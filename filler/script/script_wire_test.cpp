#include "filler/script/script_wire.h"

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A frame as the other side writes it: its length (8 bytes, little-endian)
// and its bytes.
QByteArray Framed(const QByteArray& bytes, quint64 length)
{
    QByteArray framed;
    for (int i = 0; i < 8; ++i) {
        framed += char(static_cast<unsigned char>(length >> (8 * i)));
    }
    return framed + bytes;
}

QByteArray Framed(const QByteArray& bytes)
{
    return Framed(bytes, quint64(bytes.size()));
}

struct Pair {
    int ends[2] = {-1, -1};
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~Pair()
    {
        for (const int end : ends) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    void CloseWriter()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
};

} // namespace

// What reaches the reader, in the pieces the writer's side gave it, reads
// as the frames whole, in turn, or as no frame at all: a frame cut short,
// one past the largest.
TEST(ScriptWire, AFrameReadsWholeOrNotAtAll)
{
    const QByteArray small("a request");
    const QByteArray large(300 << 10, 'x'); // past what the first read takes
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces; // written one by one
        bool closeAfter;
        std::vector<std::optional<QByteArray>> read;
    };
    const QByteArray framedSmall = Framed(small);
    const QByteArray framedLarge = Framed(large);
    const std::optional<QByteArray> none;
    const std::vector<Case> cases {
        {"a small frame", {framedSmall}, false, {small}},
        {"an empty frame", {Framed({})}, false, {QByteArray()}},
        {"a frame larger than a read", {framedLarge}, false, {large}},
        {"its length in two pieces", {framedSmall.left(3), framedSmall.mid(3)}, false, {small}},
        {"its bytes in two pieces", {framedSmall.left(10), framedSmall.mid(10)}, false, {small}},
        {"a large frame in pieces", {framedLarge.left(5), framedLarge.mid(5, 70000), framedLarge.mid(70005)}, false,
            {large}},
        {"cut short at its end", {framedSmall.left(12)}, true, {none}},
        {"cut in its length", {framedSmall.left(4)}, true, {none}},
        {"nothing before the end", {}, true, {none}},
        {"a length past the largest frame", {Framed("x", quint64(scriptwire::kMaxFrameBytes) + 1)}, false, {none}},
        {"frames written at once", {framedSmall + Framed("b") + framedLarge + framedSmall}, true,
            {small, QByteArray("b"), large, small, none}},
        {"a small frame, then a large one begun with it", {framedSmall + framedLarge.left(100), framedLarge.mid(100)},
            true, {small, large, none}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Pair pair;
        std::thread writer([&pair, &test] {
            for (const QByteArray& piece : test.pieces) {
                const char* data = piece.constData();
                qsizetype left = piece.size();
                while (left > 0) {
                    const ssize_t written = ::write(pair.ends[1], data, size_t(left));
                    ASSERT_GT(written, 0);
                    data += written;
                    left -= written;
                }
                // The next piece goes once the reader has taken this one,
                // so that each is a read of its own.
                while (test.pieces.size() > 1) {
                    int queued = 0;
                    ASSERT_EQ(::ioctl(pair.ends[1], SIOCOUTQ, &queued), 0);
                    if (queued == 0) {
                        break;
                    }
                    std::this_thread::yield();
                }
            }
            if (test.closeAfter) {
                pair.CloseWriter();
            }
        });
        scriptwire::FrameReader reader(pair.ends[0]);
        std::vector<std::optional<QByteArray>> read;
        for (size_t i = 0; i < test.read.size(); ++i) {
            read.push_back(reader.Read());
        }
        writer.join();
        ASSERT_EQ(read.size(), test.read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(read[i].has_value(), test.read[i].has_value());
            if (read[i]) {
                EXPECT_EQ(read[i]->size(), test.read[i]->size());
                EXPECT_TRUE(*read[i] == *test.read[i]);
            }
        }
    }
}

// What one side writes the other reads, frame after frame, whatever their
// sizes.
TEST(ScriptWire, FramesWrittenAreReadInTurn)
{
    Pair pair;
    scriptwire::FrameReader reader(pair.ends[0]);
    const std::vector<QByteArray> frames {QByteArray("first"), QByteArray(1 << 20, 'y'), QByteArray(),
        QByteArray((64 << 10) - 1, 'z'), QByteArray(64 << 10, 'w')};
    for (const QByteArray& frame : frames) {
        std::thread writer([&pair, &frame] { EXPECT_TRUE(scriptwire::WriteFrame(pair.ends[1], frame)); });
        const std::optional<QByteArray> read = reader.Read();
        writer.join();
        EXPECT_FALSE(reader.HasFrame());
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(*read == frame);
    }
    pair.CloseWriter();
    EXPECT_FALSE(reader.Read().has_value());
}
