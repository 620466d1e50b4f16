// Images that travel as bytes rather than pixels: KvImageBuf holds raw data,
// KvEpsImage the PostScript of an EPS file (plain, or behind the DOS binary
// header with its TIFF or WMF preview), and the encoders that printer
// output builds on (ASCIIHex, ASCII85, PackBits).
//
// The DOS header's offsets and lengths are checked in 64 bits against the
// bytes present before anything is read or allocated.
#pragma once

#include "render/backend/kv_image.h"

#include <optional>
#include <string_view>
#include <vector>

struct KvEpsHeader {
    static constexpr uint32_t kMagic = 0xC6D3D0C5u;
    uint32_t psOffset = 0;
    uint32_t psLength = 0;
    uint32_t wmfOffset = 0;
    uint32_t wmfLength = 0;
    uint32_t tiffOffset = 0;
    uint32_t tiffLength = 0;
};

// Reads the DOS header, or takes bytes that hold "%!PS-Adobe-" within
// their first 20 as one PostScript section. Every section named must lie
// within the bytes (a section past the end is refused, not cut).
bool KvReadEpsHeader(std::span<const uint8_t> bytes, KvEpsHeader& header);
// The PostScript section and the TIFF preview (empty when none).
std::span<const uint8_t> KvEpsPostScript(std::span<const uint8_t> bytes, const KvEpsHeader& header);
std::span<const uint8_t> KvEpsTiffPreview(std::span<const uint8_t> bytes, const KvEpsHeader& header);

// The box of the first "%%BoundingBox:" comment (its "(atend)" value
// taking the next one): llx, lly, urx, ury, ordered so that llx <= urx and
// lly <= ury. Numbers are read without the C locale.
struct KvBoundingBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
};
bool KvParseBoundingBox(std::string_view text, KvBoundingBox& box);

class KvImageBuf : public KvImage {
public:
    // Largest buffer.
    static constexpr int64_t kMaxBytes = int64_t(256) << 20;

    KvImageBuf* AsImageBuf() override { return this; }
    std::unique_ptr<KvImage> Clone() const override;
    int64_t GetDataSize() const override { return static_cast<int64_t>(m_data.size()); }
    bool LoadStream(std::span<const uint8_t> bytes, int32_t page) override;
    bool IsLoaded() const override { return !m_data.empty(); }
    bool Unload() override;
    bool Load() override;
    int32_t GetBitsPerPixel() const override { return m_bitsPerPixel; }
    int32_t GetDataFormat() const override { return m_dataFormat; }
    double GetResolution() const override { return m_resolution; }
    void SetResolution(double resolution) override { m_resolution = resolution; }

    const std::vector<uint8_t>& GetData() const { return m_data; }
    bool AppendText(std::string_view text);
    bool AppendBytes(std::span<const uint8_t> bytes);
    bool AppendByte(uint8_t byte);
    bool InvertBytes();
    void SetDataFormat(int32_t format) { m_dataFormat = format; }
    void SetBitsPerPixel(int32_t bits) { m_bitsPerPixel = bits; }

protected:
    void CopyBufInto(KvImageBuf& target) const;
    // Reads a whole file (within kMaxBytes).
    static bool ReadFile(const OxaWString& path, std::vector<uint8_t>& bytes);

    std::vector<uint8_t> m_data;
    int32_t m_dataFormat = 0;
    int32_t m_rowOrder = 0;
    int32_t m_bitsPerPixel = 0;
    double m_resolution = 72.0;
};

class KvEpsImage final : public KvImageBuf {
public:
    KvEpsImage* AsEpsImage() override { return this; }
    // The TIFF preview loaded into the raster image.
    bool RasterizeInto(KvRasterImage* target) override;
    std::unique_ptr<KvImage> Clone() const override;
    // Keeps the whole EPS (header, PostScript, previews); the text is the
    // PostScript section.
    bool LoadStream(std::span<const uint8_t> bytes, int32_t page) override;
    bool Load() override;
    bool GetPixelSize(uint32_t& width, uint32_t& height) const override;
    bool GetSize(double& width, double& height) const override;
    bool HasPixels() const override { return false; }

    // The PostScript text (empty when not loaded).
    std::string_view GetText() const;
    // The whole file as loaded, header and previews included.
    const std::vector<uint8_t>& GetFileBytes() const { return m_file; }
    bool HasTiffPreview() const;

private:
    std::vector<uint8_t> m_file;
    KvEpsHeader m_header;
};

// PostScript raster data made from a raster image (target kinds 3 to 5):
// variant 1 ASCIIHex, variants 2 and 3 ASCII85, of raw rows.
class KvPsImage final : public KvImageBuf {
public:
    explicit KvPsImage(int32_t variant = 2)
        : m_variant(variant)
    {
    }
    KvPsImage* AsPsImage() override { return this; }
    std::unique_ptr<KvImage> Clone() const override;
    int32_t GetVariant() const { return m_variant; }
    int32_t GetComponents() const { return m_components; }
    void SetComponents(int32_t components) { m_components = components; }

private:
    int32_t m_variant = 2;
    int32_t m_components = 0;
};

// PCL raster data made from a raster image (target kinds 2 and 6).
class KvPclImage final : public KvImageBuf {
public:
    explicit KvPclImage(bool compressed = false)
        : m_compressed(compressed)
    {
        m_bitsPerPixel = 1;
        m_resolution = 300.0;
    }
    KvPclImage* AsPclImage() override { return this; }
    std::unique_ptr<KvImage> Clone() const override;
    bool IsCompressed() const { return m_compressed; }

private:
    bool m_compressed = false;
};

// Encoders appending to a buffer; false for no input.
bool KvEncodeAsciiHex(std::span<const uint8_t> input, KvImageBuf& output);
bool KvEncodeAscii85(std::span<const uint8_t> input, KvImageBuf& output);
bool KvEncodePackBits(std::span<const uint8_t> input, KvImageBuf& output);
