// The converter's console filter and delegate against fake converters
// (shell scripts started by their absolute path): a sleeper is killed and
// reaped at the time-out, a flood is capped, a converter that writes before
// it reads does not deadlock, arguments arrive whole, error lines reach the
// log one entry each, no descriptors leak into the child and no temporary
// folder is left. Then the real converter with Ghostscript.
#include "render/backend/oxa_console_filter.h"
#include "render/backend/oxa_magick_delegate.h"

#include "render/backend/kv_image_loader.h"
#include "render/backend/oxa_dib.h"
#include "render/base/oxa_application.h"
#include "render/base/oxa_test_support.h"
#include "render/document/resources/oxa_image_data.h"
#include "testing/processes.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using tesstest::ProcessesNaming;
using tesstest::WaitFor;

// The converter's folder set on the application while it lives.
struct ConverterFolder {
    ConverterFolder() { OxaGetApplication().SetBinPath(u"" QUARVEL_BIN_FOLDER); }
    ~ConverterFolder() { OxaGetApplication().SetBinPath(u""); }
};

class FakeConverters : public testing::Test {
protected:
    void SetUp() override
    {
        OxaSetTempFolder(m_temp.Wide(""));
        std::filesystem::create_directories(m_temp.Path());
    }
    void TearDown() override { OxaSetTempFolder(OxaWString()); }

    // A script of the body, executable, by its absolute path.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = (m_scripts / name).string();
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    OxaConsoleFilter Filter(const std::string& script, std::vector<std::string> args = {}, int32_t timeoutMs = 10000)
    {
        OxaConsoleLimits limits;
        limits.timeoutMs = timeoutMs;
        limits.maxOutput = 1 << 20;
        return OxaConsoleFilter(script, std::move(args), m_scripts.Path().string(), limits);
    }

    TempDir m_scripts;
    TempDir m_temp;
};

TEST_F(FakeConverters, ASleeperIsKilledAtTheTimeOut)
{
    OxaConsoleFilter filter = Filter(Script("sleep.sh", "exec sleep 30"), {}, 300);
    OxaMemoryStream out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(filter.Run({}, out));
    EXPECT_TRUE(filter.TimedOut());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// What the converter starts in turn goes with it at the time-out.
TEST_F(FakeConverters, TheTimeOutEndsWhatTheConverterStarted)
{
    const std::string marker = m_scripts.Path().string() + "/grandchild";
    OxaConsoleFilter filter = Filter(Script("starter.sh", "sh -c 'sleep 300; : " + marker + "' & wait"), {}, 300);
    OxaMemoryStream out;
    ASSERT_TRUE(WaitFor([&] { return ProcessesNaming(marker).empty(); }, std::chrono::seconds(1)));
    EXPECT_FALSE(filter.Run({}, out));
    EXPECT_TRUE(filter.TimedOut());
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(marker).empty(); }, std::chrono::seconds(5)))
        << ProcessesNaming(marker).size() << " left";
}

// The converter sees its own folder as home and temporary folder, the
// system's programs and nothing else of the caller's environment.
TEST_F(FakeConverters, TheConverterGetsACleanedEnvironment)
{
    ::setenv("QUARVEL_TEST_SECRET", "do-not-pass", 1);
    OxaConsoleFilter filter = Filter(Script("env.sh", "exec /usr/bin/env"));
    OxaMemoryStream out;
    const bool ran = filter.Run({}, out);
    ::unsetenv("QUARVEL_TEST_SECRET");
    ASSERT_TRUE(ran);
    const auto bytes = out.GetBytes();
    const std::string text(bytes.begin(), bytes.end());
    const std::string folder = m_scripts.Path().string();
    EXPECT_NE(text.find("TMPDIR=" + folder + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("HOME=" + folder + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PATH=/usr/bin:/bin\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("QUARVEL_TEST_SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("DISPLAY="), std::string::npos) << text;
}

// A private folder left by a converter run whose process was killed goes
// when the next one is made; folders of running processes and others' names
// stay.
TEST_F(FakeConverters, FoldersOfKilledProcessesAreRemoved)
{
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::filesystem::path base = m_temp.Path();
    const auto stale = base / ("quarvel-convert-" + std::to_string(gone) + "-abcdef");
    const auto live = base / ("quarvel-convert-" + std::to_string(::getpid()) + "-ghijkl");
    const auto foreign = base / "quarvel-convert-notours";
    for (const auto& folder : {stale, live, foreign}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "page.bmp") << "x";
    }
    {
        OxaPrivateFolder next;
        ASSERT_TRUE(next.IsValid());
        EXPECT_NE(next.GetPath().find("quarvel-convert-" + std::to_string(::getpid()) + "-"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_TRUE(std::filesystem::exists(live / "page.bmp"));
        EXPECT_TRUE(std::filesystem::exists(foreign / "page.bmp"));
    }
    std::filesystem::remove_all(live);
    std::filesystem::remove_all(foreign);
}

TEST_F(FakeConverters, AFloodIsCapped)
{
    OxaConsoleFilter filter = Filter(Script("flood.sh", "exec head -c 100000000 /dev/zero"));
    OxaMemoryStream out;
    EXPECT_FALSE(filter.Run({}, out));
    EXPECT_TRUE(filter.OutputCapped());
    EXPECT_LE(out.GetSize(), 1 << 20);
}

// The program writes more than a pipe holds before it reads its input,
// which is more than a pipe holds too: the filter reads while it writes, so
// both ends go on. A deadlock would end only at the time-out, which is far
// above what the run takes on a loaded machine; what is asserted is that
// the run was not ended and every byte went both ways, in order.
TEST_F(FakeConverters, WritingBeforeReadingDoesNotDeadlock)
{
    OxaConsoleFilter filter = Filter(Script("early.sh", "head -c 800000 /dev/zero; wc -c"), {}, 120000);
    const std::vector<uint8_t> input(600000, 'x');
    OxaMemoryStream out;
    const bool ran = filter.Run(input, out);
    EXPECT_FALSE(filter.TimedOut());
    ASSERT_TRUE(ran);
    const auto bytes = out.GetBytes();
    ASSERT_GT(bytes.size(), 800000u);
    const std::string tail(bytes.begin() + 800000, bytes.end());
    EXPECT_EQ(tail, "600000\n");
}

TEST_F(FakeConverters, ArgumentsArriveWhole)
{
    const std::vector<std::string> args {"a b", "\"quoted\" 'too'", "-in", "line\nbreak", "$HOME;rm -rf x"};
    OxaConsoleFilter filter = Filter(Script("args.sh", "for a in \"$@\"; do printf '%s|' \"$a\"; done"), args);
    OxaMemoryStream out;
    ASSERT_TRUE(filter.Run({}, out));
    const auto bytes = out.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a b|\"quoted\" 'too'|-in|line\nbreak|$HOME;rm -rf x|");
}

TEST_F(FakeConverters, ErrorLinesBecomeLogEntriesInOrder)
{
    CapturedLog log;
    OxaConsoleFilter filter = Filter(Script("err.sh", "echo first >&2; echo second >&2; echo third >&2; printf x"));
    OxaMemoryStream out;
    ASSERT_TRUE(filter.Run({}, out));
    const std::string text = log.Text();
    const size_t a = text.find("first\r\n");
    const size_t b = text.find("second\r\n");
    const size_t c = text.find("third\r\n");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;

    std::string sink;
    OxaConsoleFilter again = Filter(Script("err.sh", "echo first >&2; echo second >&2; echo third >&2; printf x"));
    ASSERT_TRUE(again.Run({}, out, &sink));
    EXPECT_EQ(sink, "first\nsecond\nthird");
}

TEST_F(FakeConverters, TheChildGetsNoOtherDescriptors)
{
    const std::string secret = (m_scripts / "open.txt").string();
    std::ofstream(secret) << "x";
    const int fd = ::open(secret.c_str(), O_RDONLY); // inheritable on purpose
    ASSERT_GE(fd, 0);
    OxaConsoleFilter filter = Filter(Script("fds.sh", "for f in /proc/$$/fd/*; do readlink \"$f\"; done"));
    OxaMemoryStream out;
    EXPECT_TRUE(filter.Run({}, out));
    ::close(fd);
    const auto bytes = out.GetBytes();
    const std::string listed(bytes.begin(), bytes.end());
    EXPECT_NE(listed.find("fds.sh"), std::string::npos) << listed; // the shell's own script is listed
    EXPECT_EQ(listed.find("open.txt"), std::string::npos) << listed;
}

TEST_F(FakeConverters, QueriesLeaveNoFolderAndClearAFailedAnswer)
{
    OxaMagickDelegate delegate;
    // The first program answers nothing, the second the record.
    delegate.SetProgram(0, Script("silent.sh", "exit 0"));
    delegate.SetProgram(1,
        Script("answer.sh",
            "test -f \"$2\" || exit 1; printf '\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\12\\0\\0\\0\\5\\0\\0\\0'"));
    const std::vector<uint8_t> content {'a', 'b', 'c'};
    OxaViewInStream in(content);
    ASSERT_TRUE(delegate.QueryStream(in));
    EXPECT_EQ(delegate.GetAnswer().GetWidth(), 10u);
    EXPECT_EQ(delegate.GetAnswer().GetHeight(), 5u);
    EXPECT_EQ(delegate.GetAnswer().GetResolution(), 0u); // a short answer leaves the rest 0
    EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));

    OxaMemoryStream empty;
    EXPECT_FALSE(delegate.QueryStream(empty));
    EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));
}

TEST_F(FakeConverters, AnAnswerThatIsNoBitmapOrTooLargeIsRefused)
{
    struct Case {
        const char* what;
        const char* script;
    };
    const Case cases[] = {
        {"not a bitmap", "printf 'hello'"},
        // "BM", then a width and height of 65536 x 65536 at bytes 18 and 22.
        {"beyond the pixel cap",
            "printf 'BM\\0\\0\\0\\0\\0\\0\\0\\0\\66\\0\\0\\0\\50\\0\\0\\0\\0\\0\\1\\0\\0\\0\\1\\0\\1\\0\\30\\0'"},
    };
    for (const Case& c : cases) {
        OxaMagickDelegate delegate;
        delegate.SetProgram(0, Script("answer.sh", c.script));
        delegate.SetProgram(1, "");
        const std::vector<uint8_t> content {1, 2, 3};
        OxaViewInStream in(content);
        OxaMemoryStream out;
        EXPECT_FALSE(delegate.ConvertStream(in, out)) << c.what;
    }
}

// --- the real converter and Ghostscript ---------------------------------------------

class RealConverter : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/gs")) {
            GTEST_SKIP() << "Ghostscript missing";
        }
        m_delegate.SetProgram(0, QUARVEL_CONVERT_PROGRAM);
        m_delegate.SetProgram(1, "");
    }
    std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

    OxaMagickDelegate m_delegate;
    TempDir m_dir;
};

// A caller killed while the converter and Ghostscript work leaves neither
// behind.
TEST_F(RealConverter, NothingOutlivesAKilledCaller)
{
    const std::string marker = m_dir.Path().string();
    const std::string input = (m_dir / "forever.ps").string();
    std::ofstream(input) << "%!PS\n{ } loop\n";
    const std::string work = (m_dir / "work").string();
    std::filesystem::create_directories(work);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        OxaConsoleLimits limits;
        limits.timeoutMs = 120000;
        OxaConsoleFilter filter(QUARVEL_CONVERT_PROGRAM, {"-format", "BMP", "-in", input}, work, limits);
        OxaMemoryStream out;
        filter.Run({}, out);
        ::_exit(0);
    }
    // The converter (named by its input) and Ghostscript (named by the
    // folder the converter made in its work folder) both run.
    const bool bothRun = WaitFor([&] { return ProcessesNaming(marker).size() >= 2; }, std::chrono::seconds(30));
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    ASSERT_TRUE(bothRun) << ProcessesNaming(marker).size() << " processes ran";
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(marker).empty(); }, std::chrono::seconds(10)))
        << ProcessesNaming(marker).size() << " processes outlived their caller";
    for (pid_t left : ProcessesNaming(marker)) {
        ::kill(left, SIGKILL);
    }
    // The folder the killed converter made in its work folder goes with
    // the next private folder made there.
    OxaSetTempFolder(OxaWString::FromNarrow(work.c_str()));
    {
        OxaPrivateFolder next;
        EXPECT_TRUE(next.IsValid());
    }
    OxaSetTempFolder(OxaWString());
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        left += entry.path().filename().string() + " ";
    }
    EXPECT_TRUE(left.empty()) << left;
}

TEST_F(RealConverter, AnEpsWithoutPreviewGivesABitmapOfItsBox)
{
    const auto eps = Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                           "0 0 0 setrgbcolor 10 10 20 20 rectfill showpage\n");
    OxaViewInStream in(eps);
    OxaMemoryStream out;
    ASSERT_TRUE(m_delegate.ConvertStream(in, out));
    OxaDIB dib;
    out.Seek(0, 0);
    ASSERT_NE(dib.ReadBmp(out), 0);
    // 100 x 50 points at 150 dots per inch.
    EXPECT_NEAR(dib.GetWidth(), 208, 1);
    EXPECT_NEAR(dib.GetHeight(), 104, 1);
    // The square from (10, 10) to (30, 30) points above the bottom left.
    const auto& info = dib.GetInfo();
    ASSERT_EQ(info.bmiHeader.biBitCount, 24);
    const int64_t row = dib.GetRowBytes();
    auto pixel = [&](int x, int yFromTop) {
        const int64_t y = info.bmiHeader.biHeight > 0 ? dib.GetHeight() - 1 - yFromTop : yFromTop;
        return dib.GetBits()[static_cast<size_t>(y * row + x * 3)];
    };
    EXPECT_LT(pixel(40, 60), 60); // inside the square
    EXPECT_GT(pixel(150, 20), 200); // paper
    EXPECT_GT(pixel(40, 20), 200);
}

TEST_F(RealConverter, LinkedAndEmbeddedEpsWithoutPreviewBothReachTheConverter)
{
    const ConverterFolder converter;
    const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n0 setgray 0 0 10 10 rectfill\n";
    std::ofstream(m_dir / "plain.eps", std::ios::binary) << text;
    KvImageRequest request;
    request.kind = kKvTargetGdi;
    for (bool embedded : {false, true}) {
        OxaImageData entry;
        if (embedded) {
            entry.SetMode(OxaImageData::kEmbedded);
            entry.SetContent(Bytes(text));
        } else {
            entry.SetSource(OxaWString(u"plain.eps"));
        }
        KvImageLoader loader;
        loader.SetBaseFolder(m_dir.Wide(""));
        std::unique_ptr<KvImage> image = loader.Load(entry, request);
        ASSERT_TRUE(image && image->AsRasterImage()) << (embedded ? "embedded" : "linked");
        uint32_t w = 0, h = 0;
        image->GetPixelSize(w, h);
        EXPECT_NEAR(w, 150, 1) << (embedded ? "embedded" : "linked"); // 72 points at 150 dots per inch
        EXPECT_NEAR(h, 75, 1);
    }
}

TEST_F(RealConverter, AnEpsThatReachesForFilesFailsAndTouchesNothing)
{
    const std::string secret = (m_dir / "secret.txt").string();
    std::ofstream(secret) << "secret";
    const std::string written = (m_dir / "written.txt").string();
    for (const std::string& body :
        {"(" + secret + ") (r) file 100 string readstring pop pop", "(" + written + ") (w) file (x) writestring"}) {
        const auto eps = Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + body + "\nshowpage\n");
        const std::string path = (m_dir / "reach.eps").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(eps.data()), eps.size());
        OxaMemoryStream out;
        std::string errors;
        EXPECT_FALSE(m_delegate.ConvertFile(OxaWString(std::u16string(path.begin(), path.end())), out, &errors))
            << body;
        EXPECT_EQ(out.GetSize(), 0) << body;
    }
    EXPECT_FALSE(std::filesystem::exists(written));
}

// The converter program plays the sample metafiles (lines, fills and text)
// into whole BMP files and then ends cleanly: the fonts it drew the text
// with are not let go after Qt's font machinery has gone.
TEST(ConverterProgram, PlaysMetafilesAndEndsCleanly)
{
    for (const char* name : {"drawing.wmf", "drawing.emf"}) {
        SCOPED_TRACE(name);
        const tesstest::RunResult run = tesstest::RunProgram(
            {QUARVEL_CONVERT_PROGRAM, "-format", "BMP", "-in", std::string(TESS_SAMPLE_LAYOUTS "/") + name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_GE(run.out.size(), 54u);
        EXPECT_EQ(run.out.substr(0, 2), "BM");
        // The file is as long as its header says.
        const auto* header = reinterpret_cast<const unsigned char*>(run.out.data());
        const uint32_t size = header[2] | header[3] << 8 | header[4] << 16 | uint32_t(header[5]) << 24;
        EXPECT_EQ(size, run.out.size());
    }
}

} // namespace
