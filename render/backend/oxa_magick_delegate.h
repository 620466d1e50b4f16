// OxaMagickDelegate: hands images that no raster format reads to the
// converter program, quarvel-convert in the library's bin folder (and
// "bin/gear.exe" under the common installation folder when one is
// configured), and reads what it answers: for a query the 52-byte answer
// record on standard output, for a conversion a complete BMP file. A
// converter that cannot handle its input writes nothing; that is failure.
//
// Each operation runs in a private temporary folder of its own, removed
// afterwards; a queried stream is copied there under a fixed name. Answers
// are checked before anything is allocated from them.
#pragma once

#include "render/backend/oxa_console_filter.h"
#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"

#include <array>
#include <cstdint>
#include <string>

// The record a converter writes in answer to a query: 52 bytes of which
// three little-endian 32-bit fields are read.
struct OxaConverterAnswer {
    static constexpr size_t kSize = 52;
    std::array<uint8_t, kSize> bytes {};

    uint32_t GetWidth() const { return Field(12); }
    uint32_t GetHeight() const { return Field(16); }
    // Dots per inch; 0 means unknown.
    uint32_t GetResolution() const { return Field(36); }
    void Clear() { bytes.fill(0); }

private:
    uint32_t Field(size_t at) const
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
            | uint32_t(bytes[at + 3]) << 24;
    }
};

class OxaMagickDelegate {
public:
    // Largest BMP a conversion may answer: 64 Mpx at 4 bytes and headers.
    static constexpr int64_t kMaxPixels = int64_t(64) << 20;
    static constexpr int64_t kMaxBmpBytes = kMaxPixels * 4 + 4096;
    // Largest input handed over on standard input or as a copy.
    static constexpr int64_t kMaxInputBytes = int64_t(256) << 20;

    OxaMagickDelegate();
    virtual ~OxaMagickDelegate() = default;

    // The size and resolution of a file, or of a stream's bytes.
    bool QueryFile(const OxaWString& path);
    bool QueryStream(OxaInStream& input);
    // The image as BMP bytes appended to `output`.
    bool ConvertFile(const OxaWString& path, OxaMemoryStream& output, std::string* errorSink = nullptr);
    bool ConvertStream(OxaInStream& input, OxaMemoryStream& output, std::string* errorSink = nullptr);

    const OxaConverterAnswer& GetAnswer() const { return m_answer; }
    // The programs tried, in order (empty entries are skipped).
    const std::array<std::string, 2>& GetPrograms() const { return m_programs; }
    void SetProgram(size_t index, std::string program) { m_programs.at(index) = std::move(program); }
    void SetLimits(const OxaConsoleLimits& limits) { m_limits = limits; }

private:
    bool QueryNative(const std::string& path, const OxaPrivateFolder& folder);
    bool ConvertNative(
        const std::string* path, std::span<const uint8_t> input, OxaMemoryStream& output, std::string* errorSink);
    // The query or conversion of a window's draw: taken when a background
    // run has ended (the answer appended to `output`), else started there,
    // the picture waiting meanwhile (false).
    bool RunInBackground(bool query, const std::string* path, std::span<const uint8_t> input, OxaMemoryStream& output,
        std::string* errorSink);
    bool QueryInBackground(const std::string* path, std::span<const uint8_t> input);
    // Reads the whole stream from its start, within kMaxInputBytes.
    static bool ReadAll(OxaInStream& input, std::vector<uint8_t>& bytes);

    OxaConverterAnswer m_answer;
    std::array<std::string, 2> m_programs;
    OxaConsoleLimits m_limits;
};
