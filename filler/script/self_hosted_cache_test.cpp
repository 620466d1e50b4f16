#include "filler/script/self_hosted_cache.h"

#include "filler/script/engine_library_code.h"
#include "filler/script/script_engine.h"
#include "filler/script/script_process.h"
#include "filler/script/script_processor.h"
#include "filler/script/script_test_support.h"
#include "platform/process/child_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

// The cache is the user's alone: it is read and written only in a folder of
// the user that no one else may write, read only from a regular file of the
// user that no one else may write and never through a link, and written as
// such a file in place of a refused file or a link, never over a pipe, a
// socket or a folder. Everything is made in the test's own folder.
TEST(EngineCacheFile, IsTheUsersAloneAndNeverFollowsALink)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string root = temp.path().toStdString();
    const std::vector<uint8_t> code = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<uint8_t> whole = jscache::EncodeCache("engine-A", code);
    const auto modeOf = [](const std::string& path) {
        struct stat info { };
        return lstat(path.c_str(), &info) == 0 ? info.st_mode : mode_t(0);
    };
    const auto ownerOf = [](const std::string& path) {
        struct stat info { };
        return lstat(path.c_str(), &info) == 0 ? info.st_uid : uid_t(-1);
    };
    std::string why;

    // The folder: made for the user alone, its parents as usual.
    const std::string folder = root + "/cache/Orvane/PXT Rerori";
    ASSERT_TRUE(jscache::MakePrivateFolder(folder, why)) << why;
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    ASSERT_TRUE(jscache::MakePrivateFolder(folder, why)) << why; // there already
    const std::string path = folder + "/script-engine.bin";
    std::string error;
    ASSERT_TRUE(jscache::WriteCache(path, "engine-A", code, error)) << error;
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    EXPECT_EQ(jscache::ReadCache(path, "engine-A"), code);

    // A folder that others may write, or of another user: neither read nor
    // written (as root, the test can give the folder away).
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    } folders[] = {
        {"others may write", [&] { chmod(folder.c_str(), 0777); }, [&] { chmod(folder.c_str(), 0700); }},
        {"the group may write", [&] { chmod(folder.c_str(), 0770); }, [&] { chmod(folder.c_str(), 0700); }},
        {"another user's", [&] { ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0); },
            [&] { ASSERT_EQ(lchown(folder.c_str(), geteuid(), getegid()), 0); }},
    };
    for (const auto& c : folders) {
        if (geteuid() != 0 && std::string(c.what) == "another user's") {
            continue;
        }
        c.spoil();
        EXPECT_FALSE(jscache::IsPrivateFolder(folder, why)) << c.what;
        EXPECT_TRUE(jscache::ReadCache(path, "engine-A").empty()) << c.what;
        EXPECT_FALSE(jscache::WriteCache(path, "engine-A", code, error)) << c.what;
        EXPECT_FALSE(jscache::MakePrivateFolder(folder, why)) << c.what;
        c.mend();
    }
    // A link in the folder's place is no folder of the user.
    const std::string linkedFolder = root + "/linked";
    ASSERT_EQ(symlink(folder.c_str(), linkedFolder.c_str()), 0);
    EXPECT_FALSE(jscache::IsPrivateFolder(linkedFolder, why));
    EXPECT_TRUE(jscache::ReadCache(linkedFolder + "/script-engine.bin", "engine-A").empty());

    // A link at the cache's name: not read through, and replaced by the
    // cache while the file it names stays as it was.
    const std::string text = root + "/notes.txt";
    PutFile(text, whole); // looks like a cache, but is another file
    unlink(path.c_str());
    ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0);
    EXPECT_TRUE(jscache::ReadCache(path, "engine-A").empty());
    ASSERT_TRUE(jscache::WriteCache(path, "engine-A", std::vector<uint8_t> {7, 7, 7}, error)) << error;
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    EXPECT_EQ(FileBytes(text), whole);
    EXPECT_EQ(jscache::ReadCache(path, "engine-A"), std::vector<uint8_t>({7, 7, 7}));

    // A file others may write, or of another user: refused, and replaced
    // by one of the user alone.
    for (const bool otherUser : {false, true}) {
        if (otherUser && geteuid() != 0) {
            continue;
        }
        PutFile(path, whole);
        if (otherUser) {
            chmod(path.c_str(), 0600);
            ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
        } else {
            chmod(path.c_str(), 0666);
        }
        EXPECT_TRUE(jscache::ReadCache(path, "engine-A").empty()) << otherUser;
        ASSERT_TRUE(jscache::WriteCache(path, "engine-A", code, error)) << error;
        EXPECT_EQ(modeOf(path) & 07777, 0600u);
        EXPECT_EQ(ownerOf(path), geteuid());
        EXPECT_EQ(jscache::ReadCache(path, "engine-A"), code);
    }

    // A pipe, a socket or a folder at the name is never replaced.
    const std::string pipe = folder + "/pipe.bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string socketPath = folder + "/socket.bin";
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    const std::string inner = folder + "/folder.bin";
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    for (const std::string& target : {pipe, socketPath, inner}) {
        const mode_t before = modeOf(target);
        EXPECT_FALSE(jscache::WriteCache(target, "engine-A", code, error)) << target;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_EQ(modeOf(target), before) << target;
        EXPECT_TRUE(jscache::ReadCache(target, "engine-A").empty()) << target;
    }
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
        // Whole as a file, but not code the engine takes: it compiles, and
        // the file is replaced rather than refused at every start.
        {"refused by the engine", jscache::EncodeCache(buildId, std::vector<uint8_t>(4096, 0))},
    };
    for (const Case& c : cases) {
        PutFile(path, c.file);
        const ino_t before = InodeOf(path);
        ASSERT_EQ(CalculateInChild(path, output), 0) << c.what << "\n" << output;
        EXPECT_NE(InodeOf(path), before) << c.what << ": not replaced";
        const std::vector<uint8_t> read = jscache::ReadCache(path, buildId);
        EXPECT_FALSE(read.empty()) << c.what;
        EXPECT_NE(read, std::vector<uint8_t>(4096, 0)) << c.what;
    }
}

// The code a script process hands back with its first frame is a
// stranger's: every later process would load it before its filter holds.
// The program saves it as the cache only when it is what the engine
// compiles (its stamp at the start, a cache file within the largest read),
// whatever the frame carried otherwise.
TEST(EngineCache, WhatTheScriptProcessHandsBackIsSavedOnlyAsTheEnginesOwnCode)
{
    const std::string& buildId = jscache::EngineBuildId();
    if (buildId.empty() || jscache::EngineCodeStamp().empty()) {
        GTEST_SKIP() << "the engine library has no build id";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string base = folder.path().toStdString();
    const std::string compiledPath = base + "/compiled.bin";
    std::string output;
    ASSERT_EQ(CalculateInChild(compiledPath, output), 0) << output;
    const std::vector<uint8_t> code = jscache::ReadCache(compiledPath, buildId);
    ASSERT_FALSE(code.empty());

    const auto withStamp = [&code](std::string stamp) {
        std::vector<uint8_t> changed = code;
        const uint32_t length = uint32_t(stamp.size());
        changed.erase(changed.begin(), changed.begin() + 4 + jscache::EngineCodeStamp().size());
        changed.insert(changed.begin(), stamp.begin(), stamp.end());
        changed.insert(
            changed.begin(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
        return changed;
    };
    std::vector<uint8_t> tooLarge = code;
    tooLarge.resize(jscache::kMaxCacheBytes, 0);
    std::string otherEngine = jscache::EngineCodeStamp();
    otherEngine[otherEngine.size() / 2] ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> handed;
        bool saved;
    };
    const Case cases[] = {
        {"the engine's own compile", code, true},
        {"no code the engine writes", std::vector<uint8_t>(4096, 0x41), false},
        {"stamped by another engine", withStamp(otherEngine), false},
        {"its stamp's length wrong", withStamp(jscache::EngineCodeStamp() + "x"), false},
        {"past what a cache file may hold", tooLarge, false},
        {"shorter than a stamp", std::vector<uint8_t>(code.begin(), code.begin() + 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jscache::MayKeepCode(c.handed, buildId, jscache::EngineCodeStamp()), c.saved);

        // As a process hands it over: its first frame, then its end.
        std::vector<uint8_t> frame;
        const uint64_t size = 4 + c.handed.size();
        for (int i = 0; i < 8; ++i) {
            frame.push_back(uint8_t(size >> (8 * i)));
        }
        frame.insert(frame.end(), 4, 0);
        frame.insert(frame.end(), c.handed.begin(), c.handed.end());
        const std::string helloPath = base + "/hello.bin";
        PutFile(helloPath, frame);
        const std::string programPath = base + "/handing";
        {
            std::ofstream program(programPath, std::ios::trunc);
            program << "#!/bin/sh\n/bin/cat '" << helloPath << "' >&3\n";
        }
        ASSERT_EQ(::chmod(programPath.c_str(), 0700), 0);
        const std::string cachePath = base + "/engine.bin";
        ::unlink(cachePath.c_str());

        const std::string cacheBefore = jscache::LibraryCacheFile();
        const char* programBefore = std::getenv("TESSILO_SCRIPT_PROCESS");
        const std::string programWas = programBefore ? programBefore : "";
        CScriptEngine::SetLibraryCacheFile(cachePath);
        ::setenv("TESSILO_SCRIPT_PROCESS", programPath.c_str(), 1);
        int left = -1;
        {
            CScriptProcess process;
            scriptwire::Request request;
            request.document = 1;
            process.Exchange(request, std::chrono::seconds(1));
            left = process.Pid();
        }
        if (left > 0) {
            ::kill(left, SIGKILL);
            ::waitpid(left, nullptr, 0);
        }
        CScriptEngine::SetLibraryCacheFile(cacheBefore);
        if (programBefore) {
            ::setenv("TESSILO_SCRIPT_PROCESS", programWas.c_str(), 1);
        } else {
            ::unsetenv("TESSILO_SCRIPT_PROCESS");
        }
        EXPECT_EQ(jscache::ReadCache(cachePath, buildId) == c.handed, c.saved);
        EXPECT_EQ(InodeOf(cachePath) != 0, c.saved);
    }
}

} // namespace
