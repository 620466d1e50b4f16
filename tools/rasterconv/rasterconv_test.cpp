// rasterconv as a user runs it: every fixture of the format tests converted
// into each writable format, and every result read by Pillow; info on whole
// and on damaged files.
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Shared setup for the suite: one temporary folder holds the generated inputs under "in" and the
// conversions under "out". It is made once before all tests and removed after them.
class RasterconvTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp fills in the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal.
        char name[] = "/tmp/rasterconv-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        s_dir = name;
        // The fixtures script writes the input images and a manifest into s_dir/in. If it fails,
        // setup fails and no test runs with a half-made folder.
        const tesstest::RunResult run
            = tesstest::RunProgram({tesstest::FindProgram("python3"), FORMAT_FIXTURES_SCRIPT, s_dir + "/in"});
        ASSERT_TRUE(run.Ok()) << run.err;
        std::ifstream manifest(s_dir + "/in/manifest.txt");
        // Each manifest line reads "file page width height". Only page 0 lines are kept, so a
        // multi-page file becomes one fixture with its first page's size. A line such as "a.gif 1
        // 5 3" is skipped.
        for (std::string line; std::getline(manifest, line);) {
            std::istringstream fields(line);
            std::string file;
            int page = 0;
            int width = 0;
            int height = 0;
            fields >> file >> page >> width >> height;
            if (page == 0) {
                s_fixtures.push_back({file, width, height});
            }
        }
        fs::create_directories(s_dir + "/out");
    }
    static void TearDownTestSuite()
    {
        // This is the error_code overload, so a failed removal is ignored instead of throwing
        // during teardown.
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }

    // Runs the built rasterconv binary with the given arguments after its path and returns its
    // exit code and captured output.
    static tesstest::RunResult Rasterconv(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {RASTERCONV_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        return tesstest::RunProgram(all);
    }

    struct Fixture {
        std::string file;
        int width;
        int height;
    };
    // These inline statics are filled by SetUpTestSuite and only read by the tests.
    static inline std::string s_dir;
    static inline std::vector<Fixture> s_fixtures;
};

TEST_F(RasterconvTest, ConvertsEveryFixtureIntoEachFormatThatPillowReads)
{
    ASSERT_FALSE(s_fixtures.empty());
    std::vector<std::string> outputs;
    std::map<std::string, const Fixture*> sourceOf;
    std::vector<std::future<std::pair<std::string, tesstest::RunResult>>> runs;
    // finish(keep) waits for the oldest runs, checking each exit code, until at most keep are
    // left. Calling finish(3) before each launch keeps at most four conversions running: three
    // left plus the new one.
    auto finish = [&](size_t keep) {
        while (runs.size() > keep) {
            const auto [what, run] = runs.front().get();
            EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
            runs.erase(runs.begin());
        }
    };
    for (const Fixture& fixture : s_fixtures) {
        for (const char* extension : {"png", "jpg", "tif", "bmp", "gif", "dcx"}) {
            const std::string out = fixture.file + "." + extension;
            outputs.push_back(s_dir + "/out/" + out);
            sourceOf[out] = &fixture;
            // A few conversions at a time.
            finish(3);
            // The paths are captured by value, so the task does not depend on loop variables or on
            // the outputs vector growing later.
            runs.push_back(std::async(std::launch::async, [in = s_dir + "/in/" + fixture.file, path = outputs.back()] {
                return std::make_pair(path, Rasterconv({"convert", in, path}));
            }));
        }
    }
    // Waits for every conversion, so all output files exist before the oracle reads them.
    finish(0);
    // The oracle gets the output folder and every output path. Each of its lines reads "file
    // decoder page ...", and only lines from the "pillow" decoder are checked.
    std::vector<std::string> args = {tesstest::FindProgram("python3"), FORMAT_ORACLE_SCRIPT, s_dir + "/out"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const tesstest::RunResult pillow = tesstest::RunProgram(args);
    ASSERT_TRUE(pillow.Ok()) << pillow.err;
    std::set<std::string> read;
    std::istringstream lines(pillow.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string file;
        std::string decoder;
        std::string page;
        fields >> file >> decoder >> page;
        if (decoder != "pillow") {
            continue;
        }
        EXPECT_NE(page, "error") << line;
        if (page == "0") {
            int width = 0;
            int height = 0;
            fields >> width >> height;
            // sourceOf is keyed by the bare output name. An unknown name is inserted as nullptr by
            // operator[], and the assertion below catches it.
            const Fixture* source = sourceOf[file];
            ASSERT_NE(source, nullptr) << file;
            // Pillow gives GIF frames on the logical screen, the first
            // image's size here.
            EXPECT_EQ(width, source->width) << file;
            EXPECT_EQ(height, source->height) << file;
            read.insert(file);
        }
    }
    // Every output needs its own page-0 line from Pillow. An output Pillow skipped silently fails
    // here even with no "error" line.
    EXPECT_EQ(read.size(), outputs.size());
}

TEST_F(RasterconvTest, InfoTellsFormatPagesKindsAndSizes)
{
    const tesstest::RunResult png = Rasterconv({"info", s_dir + "/in/png_gray2.png"});
    EXPECT_EQ(png.exitCode, 0) << png.err;
    EXPECT_EQ(png.out, "format: png\npages: 1\npage 0: gray 11x9\n");
    const tesstest::RunResult dcx = Rasterconv({"info", s_dir + "/in/dcx_pages.dcx"});
    EXPECT_EQ(dcx.exitCode, 0) << dcx.err;
    EXPECT_EQ(dcx.out, "format: dcx\npages: 3\npage 0: mono 13x5\npage 1: rgb 10x4\npage 2: indexed8 9x4\n");
}

TEST_F(RasterconvTest, DamagedFilesPrintTheirErrorCodeAndExitWithOne)
{
    struct Case {
        std::string file;
        size_t keep; // bytes kept of the file
        std::string error; // the code printed
    };
    // Each case cuts a fixture to its first keep bytes. All four are expected to print code 3.
    const std::vector<Case> cases = {
        {"png_rgb8.png", 60, "error: 3 image data ends early"},
        {"gif_global.gif", 40, "error: 3 image data ends early"},
        {"bmp24.bmp", 70, "error: 3 image data ends early"},
        {"pcx_rgb.pcx", 140, "error: 3 image data ends early"},
    };
    for (const Case& c : cases) {
        std::ifstream in(s_dir + "/in/" + c.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string cut = s_dir + "/cut-" + c.file;
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, c.keep);
        const tesstest::RunResult info = Rasterconv({"info", cut});
        EXPECT_EQ(info.exitCode, 1) << c.file;
        EXPECT_NE(info.out.find(c.error), std::string::npos) << c.file << ": " << info.out;
        // Conversion must fail and leave no output, because Convert writes only after the whole
        // input has read without error.
        const tesstest::RunResult convert = Rasterconv({"convert", cut, cut + ".png"});
        EXPECT_EQ(convert.exitCode, 1) << c.file;
        EXPECT_FALSE(fs::exists(cut + ".png")) << c.file;
    }
    // The test binary itself is no known image, so Open reports NotThisFormat on stderr as "error
    // 1".
    const tesstest::RunResult notImage = Rasterconv({"info", RASTERCONV_PROGRAM});
    EXPECT_EQ(notImage.exitCode, 1);
    EXPECT_NE(notImage.err.find("error 1"), std::string::npos) << notImage.err;
}

TEST_F(RasterconvTest, WrongUsageExitsWithTwo)
{
    EXPECT_EQ(Rasterconv({}).exitCode, 2);
    EXPECT_EQ(Rasterconv({"convert", "a.png"}).exitCode, 2);
    EXPECT_EQ(Rasterconv({"convert", "a.png", "b.png", "--page", "x"}).exitCode, 2);
    // No writer matches the webp extension, so Convert returns 2 before it even opens the input.
    EXPECT_EQ(Rasterconv({"convert", s_dir + "/in/bmp24.bmp", s_dir + "/out/x.webp"}).exitCode, 2);
}

TEST_F(RasterconvTest, PageOptionPicksOnePage)
{
    const std::string out = s_dir + "/out/second.bmp";
    // With --page 1 only the second frame is read, and the single-page bmp writer stores it.
    const tesstest::RunResult run = Rasterconv({"convert", s_dir + "/in/gif_pages.gif", out, "--page", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tesstest::RunResult info = Rasterconv({"info", out});
    EXPECT_EQ(info.out, "format: bmp\npages: 1\npage 0: rgb 5x3\n");
    // The page number parses, so this is not a usage error. Exit 1 comes from the read path, when
    // reading page 3 gives no page or an error.
    EXPECT_EQ(Rasterconv({"convert", s_dir + "/in/gif_pages.gif", out, "--page", "3"}).exitCode, 1);
}

} // namespace
