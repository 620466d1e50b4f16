// Shared pieces of the image format tests: streams that fail, files in a
// private folder, rasters seen as the red, green, blue and alpha a viewer
// shows, decoding every page of a file, the fixtures of
// testdata/format_fixtures.py (made once a run) and the outside decoders of
// testdata/format_oracle.py (Pillow and gdk-pixbuf).
#pragma once

#include "render/graphics/detect.h"
#include "render/graphics/format.h"
#include "render/graphics/graphics_test_support.h"
#include "render/graphics/raster_color.h"

#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace formattest {

using namespace KelvGraphics;
namespace fs = std::filesystem;

// Keeps what the code under test prints on standard error (libjpeg's
// messages) out of the test's output while it lives.
class QuietStderr {
public:
    QuietStderr() { ::testing::internal::CaptureStderr(); }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
    ~QuietStderr() { ::testing::internal::GetCapturedStderr(); }
};

// A stream that takes `capacity` bytes and then refuses every write, as a
// full disk does; it reads back what it took, and it can be told to refuse
// seeking as well.
class FullStream final : public OxaInStream, public OxaOutStream {
public:
    explicit FullStream(int64_t capacity, bool seekable = true)
        : m_capacity(capacity)
        , m_seekable(seekable)
    {
    }
    bool IsSeekable() const override { return m_seekable; }
    int64_t Seek(int64_t offset, int origin) override { return m_seekable ? m_bytes.Seek(offset, origin) : -1; }
    int64_t Tell() override { return m_seekable ? m_bytes.Tell() : -1; }
    int64_t GetSize() override { return m_bytes.GetSize(); }
    int64_t Read(void* buffer, int64_t count) override { return m_bytes.Read(buffer, count); }
    int Get() override { return m_bytes.Get(); }
    int Peek() override { return m_bytes.Peek(); }
    void Unget() override { m_bytes.Unget(); }
    bool IsEnd() override { return m_bytes.IsEnd(); }
    bool IsGood() override { return m_bytes.IsGood(); }
    int64_t Write(const void* buffer, int64_t count) override
    {
        const int64_t room = std::max<int64_t>(m_capacity - m_bytes.Tell(), 0);
        return m_bytes.Write(buffer, std::min(count, room));
    }

private:
    OxaMemoryStream m_bytes;
    int64_t m_capacity;
    bool m_seekable;
};

// A stream over bytes that cannot seek or tell (a pipe, a socket); what is
// written to it is kept apart.
class ForwardStream final : public OxaInStream, public OxaOutStream {
public:
    explicit ForwardStream(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    int64_t Read(void* buffer, int64_t count) override { return m_bytes.Read(buffer, count); }
    int Get() override { return m_bytes.Get(); }
    int Peek() override { return m_bytes.Peek(); }
    void Unget() override { m_bytes.Unget(); }
    bool IsEnd() override { return m_bytes.IsEnd(); }
    bool IsGood() override { return true; }
    int64_t Write(const void* buffer, int64_t count) override { return m_written.Write(buffer, count); }
    std::span<const uint8_t> Written() const { return m_written.GetBytes(); }

private:
    OxaViewInStream m_bytes;
    OxaMemoryStream m_written;
};

// A UTF-8 path as the streams take it.
inline OxaWString WidePath(const std::string& path)
{
    OxaWString wide;
    wide.FromUtf8(path);
    return wide;
}

inline std::vector<uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A private folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/quarvel-formats-XXXXXX";
        if (::mkdtemp(name)) {
            m_path = name;
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty()) {
            fs::remove_all(m_path, ec);
        }
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// What a viewer shows of a page: red, green, blue, alpha, rows top down.
struct Rgba {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    // The page carries transparency (an alpha channel or a transparent
    // colour); otherwise every alpha is 255 and means nothing.
    bool hasAlpha = false;
};

inline Rgba ToRgba(const Raster& raster)
{
    Rgba out;
    out.width = raster.GetWidth();
    out.height = raster.GetHeight();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    const bool rgba = raster.IsKind("rgba");
    out.hasAlpha = rgba || raster.HasTransparentColor();
    uint8_t keyRed = 0;
    uint8_t keyGreen = 0;
    uint8_t keyBlue = 0;
    raster.GetTransparentColor().ToRGB(keyRed, keyGreen, keyBlue);
    uint8_t* p = out.pixels.data();
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x, p += 4) {
            const OxaColorValue color = raster.PixelToColor(raster.GetPixel(x, y));
            color.ToRGB(p[0], p[1], p[2]);
            p[3] = 255;
            if (rgba) {
                p[3] = color.bytes[3];
            } else if (raster.HasTransparentColor() && p[0] == keyRed && p[1] == keyGreen && p[2] == keyBlue) {
                p[3] = 0;
            }
        }
    }
    return out;
}

// Colours agree (within the tolerance) where the expected pixel is opaque;
// alpha agrees wherever the page carries transparency.
inline ::testing::AssertionResult SameRgba(
    const std::vector<uint8_t>& expected, const Rgba& got, int tolerance = 0, bool compareAlpha = true)
{
    if (got.pixels.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height << ": " << got.pixels.size()
                                             << " bytes, want " << expected.size();
    }
    int bad = 0;
    std::ostringstream first;
    for (size_t i = 0; i < expected.size(); i += 4) {
        bool differs = compareAlpha && got.hasAlpha && got.pixels[i + 3] != expected[i + 3];
        if (expected[i + 3] == 255) {
            for (size_t c = 0; c < 3; ++c) {
                differs = differs || std::abs(int(got.pixels[i + c]) - int(expected[i + c])) > tolerance;
            }
        }
        if (differs && bad++ == 0) {
            const size_t n = i / 4;
            first << "pixel (" << n % static_cast<size_t>(std::max(got.width, 1)) << ", "
                  << n / static_cast<size_t>(std::max(got.width, 1)) << "): got";
            for (size_t c = 0; c < 4; ++c) {
                first << " " << int(got.pixels[i + c]);
            }
            first << ", want";
            for (size_t c = 0; c < 4; ++c) {
                first << " " << int(expected[i + c]);
            }
        }
    }
    if (bad > 0) {
        return ::testing::AssertionFailure() << bad << " pixels differ; first " << first.str();
    }
    return ::testing::AssertionSuccess();
}

// A raster's pixel bytes, row after row without padding, equal the bytes
// given (within the tolerance).
inline ::testing::AssertionResult SameBytes(
    const std::vector<uint8_t>& expected, const Raster& raster, int tolerance = 0)
{
    const size_t rowBytes = (static_cast<size_t>(raster.GetWidth()) * raster.GetBitsPerPixel() + 7) / 8;
    if (expected.size() != rowBytes * static_cast<size_t>(raster.GetHeight())) {
        return ::testing::AssertionFailure() << expected.size() << " bytes, want " << rowBytes * raster.GetHeight();
    }
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        const uint8_t* row = raster.GetRow(y);
        for (size_t i = 0; i < rowBytes; ++i) {
            const int want = expected[static_cast<size_t>(y) * rowBytes + i];
            if (std::abs(int(row[i]) - want) > tolerance) {
                return ::testing::AssertionFailure()
                    << "row " << y << " byte " << i << ": " << int(row[i]) << ", want " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every page of an image as the library reads it (the stream rewound
// before each page, as callers do), with the first error noted.
struct Decoded {
    int32_t format = kFormatNone;
    std::vector<std::unique_ptr<Raster>> pages;
    FormatError error = FormatError::None;
};

inline Decoded DecodeAll(std::span<const uint8_t> bytes, const std::function<void(Options&)>& setup = {})
{
    Decoded result;
    OxaViewInStream stream(bytes);
    std::unique_ptr<Format> format = CreateFormatForStream(stream);
    if (!format) {
        result.error = FormatError::NotThisFormat;
        return result;
    }
    result.format = format->GetFormatNumber();
    if (setup) {
        setup(format->GetOptions());
    }
    std::unique_ptr<Raster> raster = ReadImagePages(*format, stream, -1, result.error);
    while (raster) {
        std::unique_ptr<Raster> next = raster->TakeNext();
        result.pages.push_back(std::move(raster));
        raster = std::move(next);
    }
    return result;
}

// The bytes a format writes of a raster (page -1: the whole chain); empty
// when the write fails.
inline std::vector<uint8_t> WriteWith(Format& format, const Raster& raster, int32_t page = -1)
{
    OxaMemoryStream out;
    if (!format.Write(out, &raster, page)) {
        return {};
    }
    const std::span<const uint8_t> bytes = out.GetBytes();
    return {bytes.begin(), bytes.end()};
}

// Writes a chain page by page (BeginWrite, WritePage for each, EndWrite);
// false when a step fails.
inline bool WritePageByPage(Format& format, const Raster& chain, OxaOutStream& target)
{
    const auto count = static_cast<int32_t>(chain.CountPages());
    if (!format.BeginWrite(target)) {
        return false;
    }
    int32_t index = 0;
    for (const Raster* page = &chain; page; page = page->GetNext(), ++index) {
        if (!format.WritePage(*page, index, count)) {
            return false;
        }
    }
    return format.EndWrite();
}

// A multi-page file written after 37 other bytes of its stream is `alone`,
// the file written on its own, and its third page reads back from there;
// `leftAtTheEnd`: the write leaves the stream at the file's end.
inline void ExpectTheSameFileAfterOtherBytes(
    int32_t number, const Raster& chain, const std::vector<uint8_t>& alone, bool leftAtTheEnd)
{
    OxaMemoryStream stream;
    const std::vector<uint8_t> junk(37, 0x5A);
    ASSERT_EQ(stream.Write(junk.data(), 37), 37);
    std::unique_ptr<Format> format = CreateFormat(number);
    ASSERT_TRUE(format->Write(stream, &chain, -1));
    if (leftAtTheEnd) {
        EXPECT_EQ(stream.Tell(), 37 + static_cast<int64_t>(alone.size()));
    }
    const std::span<const uint8_t> all = stream.GetBytes();
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 37, all.end()), alone);
    stream.Seek(37, kOxaSeekSet);
    std::unique_ptr<Raster> page = format->Read(stream, 2);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(graphicstest::SamePixels(*page, *chain.GetNext()->GetNext()));
}

inline std::vector<uint8_t> WriteAs(
    int32_t number, const Raster& raster, const std::function<void(Options&)>& setup = {})
{
    std::unique_ptr<Format> format = CreateFormat(number);
    if (setup) {
        setup(format->GetOptions());
    }
    return WriteWith(*format, raster);
}

inline std::string Python()
{
    return tesstest::FindProgram("python3");
}

inline std::string TestData(const std::string& name)
{
    return std::string(TESS_SOURCE_DIR) + "/testdata/" + name;
}

// --- The fixtures of format_fixtures.py -------------------------------------

struct FixturePage {
    std::string file;
    int32_t page = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string kind;
    std::vector<std::string> oracles;

    bool Lists(const std::string& oracle) const
    {
        return std::find(oracles.begin(), oracles.end(), oracle) != oracles.end();
    }
};

struct Fixtures {
    std::unique_ptr<TempDir> dir;
    std::vector<FixturePage> pages;
    std::vector<std::string> files; // each file once, in manifest order
    std::string error;

    std::string PathOf(const std::string& file) const { return dir->File(file); }
    std::vector<uint8_t> Bytes(const std::string& file) const { return ReadFileBytes(PathOf(file)); }
    std::vector<uint8_t> Expected(const FixturePage& page) const { return Expected(page.file, page.page); }
    std::vector<uint8_t> Expected(const std::string& file, int32_t page) const
    {
        return ReadFileBytes(PathOf(file + "." + std::to_string(page) + ".rgba"));
    }
};

// Made once for the whole test run.
inline const Fixtures& GetFixtures()
{
    static const Fixtures fixtures = [] {
        Fixtures f;
        f.dir = std::make_unique<TempDir>();
        const tesstest::RunResult run = tesstest::RunProgram({Python(), TestData("format_fixtures.py"), f.dir->Path()});
        if (!run.Ok()) {
            f.error = "format_fixtures.py failed: " + run.err;
            return f;
        }
        std::ifstream manifest(f.dir->File("manifest.txt"));
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream fields(line);
            FixturePage page;
            std::string oracles;
            fields >> page.file >> page.page >> page.width >> page.height >> page.kind >> oracles;
            std::istringstream list(oracles);
            for (std::string oracle; std::getline(list, oracle, ',');) {
                if (oracle != "-") {
                    page.oracles.push_back(oracle);
                }
            }
            if (f.files.empty() || f.files.back() != page.file) {
                f.files.push_back(page.file);
            }
            f.pages.push_back(std::move(page));
        }
        return f;
    }();
    return fixtures;
}

// --- Outside decoders -------------------------------------------------------

struct OracleResults {
    // (file name, decoder, page) → the page's pixels.
    std::map<std::tuple<std::string, std::string, int32_t>, Rgba> pages;
    // (file name, decoder) → why it refused the file.
    std::map<std::pair<std::string, std::string>, std::string> errors;
    std::string failure; // the script did not run

    const Rgba* Find(const std::string& file, const std::string& decoder, int32_t page) const
    {
        auto it = pages.find({file, decoder, page});
        return it == pages.end() ? nullptr : &it->second;
    }
};

// Decodes the files with Pillow and gdk-pixbuf in one run of the script.
inline OracleResults RunOracles(const std::vector<std::string>& paths)
{
    OracleResults results;
    TempDir out;
    std::vector<std::string> args = {Python(), TestData("format_oracle.py"), out.Path()};
    args.insert(args.end(), paths.begin(), paths.end());
    const tesstest::RunResult run = tesstest::RunProgram(args);
    if (!run.Ok()) {
        results.failure = "format_oracle.py failed (exit " + std::to_string(run.exitCode) + "): " + run.err
            + run.out.substr(0, 2000);
        return results;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string file;
        std::string decoder;
        std::string page;
        fields >> file >> decoder >> page;
        if (page == "error") {
            std::string text;
            std::getline(fields, text);
            results.errors[{file, decoder}] = text;
            continue;
        }
        Rgba rgba;
        fields >> rgba.width >> rgba.height;
        rgba.pixels = ReadFileBytes(out.File(file + "." + decoder + "." + page + ".rgba"));
        rgba.hasAlpha = true;
        results.pages[{file, decoder, std::stoi(page)}] = std::move(rgba);
    }
    return results;
}

} // namespace formattest
