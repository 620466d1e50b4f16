#include "filler/script/self_hosted_cache.h"

#include "filler/script/script_engine.h"
#include "filler/script/script_processor.h"
#include "filler/script/script_test_support.h"
#include "platform/process/child_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

constexpr char kChildVariable[] = "TESS_ENGINE_CACHE_FILE";

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ino_t InodeOf(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(EngineCacheFile, RefusesWhatIsNotAWholeCacheOfThisEngine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("cache.bin")).toStdString();
    const std::vector<uint8_t> code = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<uint8_t> whole = jscache::EncodeCache("engine-A", code);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"whole", [](std::vector<uint8_t>&) {}, true},
        {"one byte of the code changed", [](std::vector<uint8_t>& f) { f[f.size() - 3] ^= 0x40; }, false},
        {"the checksum changed", [&](std::vector<uint8_t>& f) { f[f.size() - code.size() - 1] ^= 1; }, false},
        {"cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }, false},
        {"a byte more", [](std::vector<uint8_t>& f) { f.push_back(0); }, false},
        {"another magic", [](std::vector<uint8_t>& f) { f[7] = '2'; }, false},
        {"another build id of the same length", [](std::vector<uint8_t>& f) { f[8 + 4 + 7] = 'B'; }, false},
        {"a build id length past the file", [](std::vector<uint8_t>& f) { f[8 + 3] = 0x7f; }, false},
        {"a code length past the file", [](std::vector<uint8_t>& f) { f[8 + 4 + 8 + 7] = 0x7f; }, false},
        {"only the magic", [](std::vector<uint8_t>& f) { f.resize(8); }, false},
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = whole;
        c.change(file);
        PutFile(path, file);
        const std::vector<uint8_t> read = jscache::ReadCache(path, "engine-A");
        EXPECT_EQ(read, c.accepted ? code : std::vector<uint8_t>()) << c.what;
    }
    PutFile(path, whole);
    EXPECT_TRUE(jscache::ReadCache(path, "engine-B").empty()) << "made by another engine";
    EXPECT_TRUE(jscache::ReadCache(path, "").empty()) << "an engine without a build id";
    EXPECT_TRUE(jscache::ReadCache(path + ".missing", "engine-A").empty());
    EXPECT_TRUE(jscache::ReadCache(folder.path().toStdString(), "engine-A").empty()) << "a folder";
    const std::string pipe = folder.filePath(QStringLiteral("pipe")).toStdString();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(jscache::ReadCache(pipe, "engine-A").empty()) << "a pipe, refused without waiting for a writer";

    std::string error;
    ASSERT_TRUE(jscache::WriteCache(path, "engine-A", code, error)) << error;
    EXPECT_EQ(FileBytes(path), whole);
    EXPECT_FALSE(jscache::WriteCache(
        folder.filePath(QStringLiteral("no/such/folder/c.bin")).toStdString(), "engine-A", code, error));
}

TEST(EngineCacheFile, RunningEngineHasABuildId)
{
    // Debian's engine library carries the linker's build id; without it the
    // cache would never be used.
    EXPECT_NE(jscache::EngineBuildId().find('/'), std::string::npos) << jscache::EngineBuildId();
}

// A new run of this test binary, whose engine makes its context with the
// cache file of kChildVariable; it calculates with the engine's library
// code (map, reduce, padStart are written in JavaScript inside the engine).
int CalculateInChild(const std::string& cacheFile, std::string& output)
{
    pproc::ChildOptions options;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        environment.emplace_back(*e);
    }
    environment.push_back(std::string(kChildVariable) + '=' + cacheFile);
    options.environment = environment;
    const pproc::ChildResult result
        = pproc::RunChild({"/proc/self/exe", "--gtest_filter=EngineCacheChild.Calculates"}, std::nullopt, options);
    output = result.out + result.err;
    return result.exitCode;
}

TEST(EngineCacheChild, Calculates)
{
    const char* cacheFile = std::getenv(kChildVariable);
    if (!cacheFile) {
        GTEST_SKIP() << "run by EngineCache.* in a process of its own";
    }
    CScriptEngine::SetLibraryCacheFile(cacheFile);
    CRecordingScriptHost host;
    CScriptProcessor processor;
    ASSERT_TRUE(processor.InitEngine(&host));
    JS::RootedValue result(processor.Context());
    ASSERT_EQ(processor.Run(nullptr,
                  QStringLiteral("[1, 2, 3].map(x => x * 2).reduce((a, b) => a + b, 0) + ' ' + 'ab'.padStart(4, '-')"),
                  ScriptProblem::Source::Calculation, QStringLiteral("calc"), CScriptProcessor::kExecute, &result),
        CScriptProcessor::kRunOk);
    QString text;
    ASSERT_TRUE(processor.ValueToText(result, text));
    EXPECT_EQ(text, QStringLiteral("12 --ab"));
}

// The engine writes its cache at the first start, uses it at the next, and
// refuses a stale or damaged one: it compiles again, still calculates, and
// replaces the file with a whole one.
TEST(EngineCache, WrittenUsedAndReplacedWhenStaleOrDamaged)
{
    const std::string& buildId = jscache::EngineBuildId();
    if (buildId.empty()) {
        GTEST_SKIP() << "the engine library has no build id";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("engine.bin")).toStdString();
    std::string output;

    ASSERT_EQ(CalculateInChild(path, output), 0) << output;
    const std::vector<uint8_t> code = jscache::ReadCache(path, buildId);
    ASSERT_FALSE(code.empty()) << "no cache written at the first start";

    const ino_t written = InodeOf(path);
    ASSERT_EQ(CalculateInChild(path, output), 0) << output;
    EXPECT_EQ(InodeOf(path), written) << "a whole cache was written again instead of used";

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> damaged = jscache::EncodeCache(buildId, code);
    damaged[damaged.size() / 2] ^= 0x10;
    // (What else is refused, the file's own test above shows.)
    const Case cases[] = {
        {"made by another engine", jscache::EncodeCache("mozjs 0.0/0000", code)},
        {"one byte damaged", damaged},
    };
    for (const Case& c : cases) {
        PutFile(path, c.file);
        const ino_t before = InodeOf(path);
        ASSERT_EQ(CalculateInChild(path, output), 0) << c.what << "\n" << output;
        EXPECT_NE(InodeOf(path), before) << c.what << ": not replaced";
        EXPECT_FALSE(jscache::ReadCache(path, buildId).empty()) << c.what;
    }
}

} // namespace
