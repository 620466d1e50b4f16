// KvEmfImage: the KvImage of a Windows metafile, an EMF or a placeable
// WMF, kept as its bytes and played by our own player (render/backend/
// metafile) straight into a device context. Every other target rasterises
// it through the converter, which plays it onto an image.
#pragma once

#include "render/backend/kv_image.h"

#include <vector>

class KvEmfImage final : public KvImage {
public:
    KvEmfImage* AsEmfImage() override { return this; }
    // Renders into the raster image at 150 dots per inch, keeping the
    // aspect ratio.
    bool RasterizeInto(KvRasterImage* target) override;
    std::unique_ptr<KvImage> Clone() const override;
    int64_t GetDataSize() const override { return static_cast<int64_t>(m_bytes.size()); }
    bool LoadStream(std::span<const uint8_t> bytes, int32_t page) override;
    bool IsLoaded() const override { return !m_bytes.empty(); }
    bool Unload() override;
    bool Load() override;
    // The natural size rounded half up, in points as pixels at 72 dots
    // per inch.
    bool GetPixelSize(uint32_t& width, uint32_t& height) const override;
    // The frame (EMF) or box (WMF) in points.
    bool GetSize(double& width, double& height) const override;
    // Points: 72 dots per inch; 0 when not loaded.
    double GetResolution() const override { return IsLoaded() ? 72.0 : 0.0; }
    bool HasPixels() const override { return false; }

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

    // Renders the metafile into a raster of exactly the target size (a 0
    // side: the natural size at the resolution, 150 when 0), fitted to the
    // aspect ratio with the flag, through the converter.
    bool Rasterize(uint32_t& width, uint32_t& height, KvRasterImage& target, bool keepAspect, double resolution);
    // Plays the metafile into the rectangle (logical units), turned by the
    // angle about its top-left corner. False when not loaded or when
    // playback fails.
    bool PlayInto(pgdi::DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height, double angle);

    // Largest metafile loaded.
    static constexpr int64_t kMaxBytes = int64_t(256) << 20;

private:
    std::vector<uint8_t> m_bytes;
};
