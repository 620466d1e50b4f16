#include "filler/script/script_wire.h"

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

QByteArray LittleEndian(quint64 value, int bytes)
{
    QByteArray written;
    for (int i = 0; i < bytes; ++i) {
        written += char(static_cast<unsigned char>(value >> (8 * i)));
    }
    return written;
}

// A frame as the other side writes it: its length (8 bytes, little-endian),
// the count of its texts apart (none here) and its bytes.
QByteArray Framed(const QByteArray& bytes, quint64 length)
{
    return LittleEndian(length, 8) + LittleEndian(0, 4) + bytes;
}

QByteArray Framed(const QByteArray& bytes)
{
    return Framed(bytes, quint64(bytes.size()) + 4);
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

// Which list of an answer claims a count of its own.
enum class Counted { Results, Problems, ProblemNames, Blocked };

// An answer whose list `which` claims `count` items (one is there).
scriptwire::Frame CountedAnswer(Counted which, quint32 count)
{
    scriptwire::Answer answer;
    ScriptProblem problem;
    problem.kind = ScriptProblem::Kind::BusyLimit;
    problem.notRecalculated = QStringList {QStringLiteral("marker")};
    // The stream: running (1 byte), compiled (8), then the lists in turn.
    qsizetype at = 1 + 8;
    switch (which) {
    case Counted::Results:
        answer.results = {scriptwire::OpResult {}};
        break;
    case Counted::Problems:
        answer.problems = {problem};
        at += 4;
        break;
    case Counted::ProblemNames:
        answer.problems = {problem};
        break;
    case Counted::Blocked:
        answer.blocked = {7};
        at += 8;
        break;
    }
    scriptwire::Frame frame = scriptwire::Encode(answer);
    EXPECT_TRUE(scriptwire::DecodeAnswer(frame).has_value());
    if (which == Counted::ProblemNames) {
        // The one name's count and its length in bytes, as the stream
        // writes them on this machine, and its letters.
        const quint32 one = 1;
        const quint32 length = 12;
        const QByteArray list = QByteArray(reinterpret_cast<const char*>(&one), 4)
            + QByteArray(reinterpret_cast<const char*>(&length), 4)
            + QByteArray(reinterpret_cast<const char*>(u"marker"), 12);
        at = frame.bytes.indexOf(list);
        EXPECT_GE(at, 0);
    }
    frame.bytes.replace(at, 4, QByteArray(reinterpret_cast<const char*>(&count), 4));
    return frame;
}

// How much the peak of the address space (VmPeak, in bytes) grew while
// `work` ran in a process of its own (forked: its peak starts at its size).
qint64 PeakGrowthInChild(const std::function<void()>& work)
{
    const auto peak = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("VmPeak:")) {
                return qint64(std::stoll(line.substr(7))) * 1024;
            }
        }
        return qint64(-1);
    };
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const qint64 before = peak();
        work();
        const qint64 grown = peak() - before;
        const bool told = ::write(report[1], &grown, sizeof grown) == ssize_t(sizeof grown);
        ::_exit(told ? 0 : 1);
    }
    ::close(report[1]);
    qint64 grown = -1;
    const bool read = ::read(report[0], &grown, sizeof grown) == ssize_t(sizeof grown);
    ::close(report[0]);
    int status = -1;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
    return grown;
}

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
        {"its bytes in two pieces", {framedSmall.left(14), framedSmall.mid(14)}, false, {small}},
        {"a large frame in pieces", {framedLarge.left(5), framedLarge.mid(5, 70000), framedLarge.mid(70005)}, false,
            {large}},
        {"cut short at its end", {framedSmall.left(16)}, true, {none}},
        {"cut in its length", {framedSmall.left(4)}, true, {none}},
        {"nothing before the end", {}, true, {none}},
        {"a length past the largest frame", {Framed("x", quint64(scriptwire::kMaxFrameBytes) + 1)}, false, {none}},
        {"a length shorter than its parts", {LittleEndian(2, 8) + LittleEndian(0, 4)}, false, {none}},
        {"more texts apart than its length holds",
            {LittleEndian(4 + 8 + 2 * scriptwire::kTextApart - 1, 8) + LittleEndian(1, 4)}, false, {none}},
        {"a text apart longer than its frame",
            {LittleEndian(4 + 8 + 2 * scriptwire::kTextApart, 8) + LittleEndian(1, 4)
                + LittleEndian(scriptwire::kTextApart + 1, 8)},
            false, {none}},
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
            const std::optional<scriptwire::Frame> frame = reader.Read();
            if (frame) {
                EXPECT_TRUE(frame->texts.isEmpty());
            }
            read.push_back(frame ? std::optional<QByteArray>(frame->bytes) : std::nullopt);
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
        const std::optional<scriptwire::Frame> read = reader.Read();
        writer.join();
        EXPECT_FALSE(reader.HasFrame());
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->bytes == frame);
    }
    pair.CloseWriter();
    EXPECT_FALSE(reader.Read().has_value());
}

namespace {

// Writes the frame from a thread of its own (a long one fills the socket)
// and reads it back; its long texts through a pipe of their own, or not.
std::optional<scriptwire::Frame> Sent(const scriptwire::Frame& frame, bool textsPiped)
{
    Pair pair;
    int texts[2] = {-1, -1};
    if (textsPiped) {
        EXPECT_EQ(::pipe(texts), 0);
    }
    scriptwire::FrameReader reader(pair.ends[0], texts[0]);
    std::thread writer([&pair, &frame, &texts] { EXPECT_TRUE(scriptwire::WriteFrame(pair.ends[1], frame, texts[1])); });
    std::optional<scriptwire::Frame> read = reader.Read();
    writer.join();
    for (const int end : texts) {
        if (end >= 0) {
            ::close(end);
        }
    }
    return read;
}

} // namespace

// A commit's push and an answer cross whole, their long texts (a record's
// value of a million letters) apart from the stream, each in its place
// among the short ones, whether they go with the stream or through a pipe.
TEST(ScriptWire, MessagesCrossWithTheirLongTexts)
{
    for (const bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "texts piped" : "texts with the stream");
        const QString atBound(scriptwire::kTextApart, u'b');
        const QString million(1 << 20, u'\u0142');
        scriptwire::Request request;
        request.document = 7;
        request.maxValueChars = 1 << 22;
        scriptwire::Op push;
        push.type = scriptwire::Op::Type::Push;
        push.names = {"a", "b", "c", "d", "e"};
        push.texts = {QString(), "short", QString(scriptwire::kTextApart - 1, u'a'), atBound, million};
        push.kept = {false, false, false, false, true};
        scriptwire::Op run;
        run.type = scriptwire::Op::Type::RunText;
        run.name = "button";
        run.text = atBound + "+1";
        request.ops = {push, run};
        request.pieces = {1, 1};

        const scriptwire::Frame frame = scriptwire::Encode(request);
        EXPECT_EQ(frame.texts.size(), 3); // the two at the bound or past it, and the run's text
        // The stream holds the one just short of the bound, and little else.
        EXPECT_LT(frame.bytes.size(), 2 * scriptwire::kTextApart + 1024);
        const std::optional<scriptwire::Frame> read = Sent(frame, piped);
        ASSERT_TRUE(read.has_value());
        const std::optional<scriptwire::Request> decoded = scriptwire::DecodeRequest(*read);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->document, 7u);
        EXPECT_EQ(decoded->pieces, request.pieces);
        ASSERT_EQ(decoded->ops.size(), 2);
        EXPECT_EQ(decoded->ops[0].names, push.names);
        EXPECT_TRUE(decoded->ops[0].texts == push.texts);
        EXPECT_EQ(decoded->ops[0].kept, push.kept);
        EXPECT_EQ(decoded->ops[1].type, scriptwire::Op::Type::RunText);
        EXPECT_EQ(decoded->ops[1].name, run.name);
        EXPECT_TRUE(decoded->ops[1].text == run.text);

        scriptwire::Answer answer;
        answer.running = true;
        scriptwire::OpResult result;
        scriptwire::Pulled pulled;
        pulled.kind = scriptwire::Pulled::Kind::Text;
        pulled.text = million;
        pulled.error = "too long";
        result.pulled = {scriptwire::Pulled {}, pulled};
        answer.results = {result};
        ScriptProblem problem;
        problem.kind = ScriptProblem::Kind::TimeLimit;
        problem.name = "total";
        answer.problems = {problem};
        const std::optional<scriptwire::Frame> back = Sent(scriptwire::Encode(answer), piped);
        ASSERT_TRUE(back.has_value());
        const std::optional<scriptwire::Answer> got = scriptwire::DecodeAnswer(*back);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->running);
        ASSERT_EQ(got->results.size(), 1);
        ASSERT_EQ(got->results[0].pulled.size(), 2);
        EXPECT_EQ(got->results[0].pulled[1].kind, scriptwire::Pulled::Kind::Text);
        EXPECT_TRUE(got->results[0].pulled[1].text == million);
        EXPECT_EQ(got->results[0].pulled[1].error, "too long");
        ASSERT_EQ(got->problems.size(), 1);
        EXPECT_EQ(got->problems[0].kind, ScriptProblem::Kind::TimeLimit);
        EXPECT_EQ(got->problems[0].name, "total");
    }
}

// A message whose parts do not add up is none, whatever it asks for.
TEST(ScriptWire, AMessageThatDoesNotAddUpIsNone)
{
    scriptwire::Answer answer;
    scriptwire::OpResult result;
    result.text = QString(scriptwire::kTextApart, u'x');
    answer.results = {result};
    const scriptwire::Frame whole = scriptwire::Encode(answer);
    ASSERT_TRUE(scriptwire::DecodeAnswer(whole).has_value());

    scriptwire::Frame lacking = whole;
    lacking.texts.clear();
    scriptwire::Frame extra = whole;
    extra.texts.append(QString(scriptwire::kTextApart, u'y'));
    scriptwire::Frame cut = whole;
    cut.bytes.chop(1);
    // The results' count (after `running` and `compiled`) asks for four
    // billion of them.
    scriptwire::Frame countless = whole;
    countless.bytes.replace(1 + 8, 4, QByteArray(4, char(0xff)));
    // A problem's list of the elements left out asks for four billion names.
    const scriptwire::Frame countlessNames = CountedAnswer(Counted::ProblemNames, 0xffffffffu);
    for (const scriptwire::Frame& frame : {lacking, extra, cut, countless, countlessNames}) {
        EXPECT_FALSE(scriptwire::DecodeAnswer(frame).has_value());
    }
}

// An answer is a stranger's: a list that claims fifty million items in a
// frame of a few bytes sets nothing aside for them, whichever list it is
// (each would ask for a gigabyte or more).
TEST(ScriptWire, AClaimedCountSetsNothingAside)
{
    constexpr quint32 kClaimed = 0x03000000;
    constexpr qint64 kAside = qint64(64) << 20;
    const std::pair<const char*, Counted> cases[] = {
        {"the results", Counted::Results},
        {"the problems", Counted::Problems},
        {"a problem's elements left out", Counted::ProblemNames},
        {"the scripts blocked", Counted::Blocked},
    };
    for (const auto& [what, which] : cases) {
        SCOPED_TRACE(what);
        const scriptwire::Frame frame = CountedAnswer(which, kClaimed);
        const qint64 grown = PeakGrowthInChild([&frame] {
            if (scriptwire::DecodeAnswer(frame).has_value()) {
                ::_exit(2);
            }
        });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, kAside);
    }
}
