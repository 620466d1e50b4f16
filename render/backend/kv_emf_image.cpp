/*
 * Keeps a Windows metafile as its raw bytes and asks the metafile reader for its frame in points
 * on every size query, so nothing about the picture is cached. Load reads the file at m_path and
 * passes the bytes through LoadStream, so both routes share the size limit and the signature
 * check. PlayInto plays the bytes straight into a device context inside a saved DC state.
 * Rasterize instead hands them to the converter and scales the bitmap it returns.
 */
#include "render/backend/kv_emf_image.h"

#include "render/backend/metafile/oxa_metafile.h"
#include "render/backend/oxa_magick_delegate.h"
#include "render/base/oxa_path.h"
#include "render/graphics/bmp_format.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

// Rounds to the nearest integer, halves going up: 207.5 gives 208 and 0.4 gives 0. Zero, negative,
// NaN and values of 2^32-1 or more all give 0, so no out-of-range double is ever converted.
uint32_t RoundHalfUp(double value)
{
    return value > 0.0 && value < 4294967295.0 ? static_cast<uint32_t>(std::floor(value + 0.5)) : 0;
}

} // namespace

bool KvEmfImage::LoadStream(std::span<const uint8_t> bytes, int32_t)
{
    Unload();
    if (static_cast<int64_t>(bytes.size()) > kMaxBytes || !(OxaMetafile::IsEmf(bytes) || OxaMetafile::IsWmf(bytes))) {
        return false;
    }
    m_bytes.assign(bytes.begin(), bytes.end());
    return true;
}

bool KvEmfImage::Load()
{
    Unload();
    if (m_path.IsEmpty()) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!KvReadWholeFile(OxaToNativePath(m_path), kMaxBytes, bytes)) {
        return false;
    }
    if (!LoadStream(bytes, 0)) {
        return false;
    }
    // Only a load from the file clears the modified flag and records the file time; LoadStream
    // alone leaves both as they were.
    m_modified = false;
    RecordFileTime();
    return true;
}

bool KvEmfImage::Unload()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return true;
}

std::unique_ptr<KvImage> KvEmfImage::Clone() const
{
    auto clone = std::make_unique<KvEmfImage>();
    CopyBaseInto(*clone);
    clone->m_bytes = m_bytes;
    return clone;
}

bool KvEmfImage::GetSize(double& width, double& height) const
{
    return IsLoaded() && OxaMetafile::GetSizeInPoints(m_bytes, width, height);
}

bool KvEmfImage::GetPixelSize(uint32_t& width, uint32_t& height) const
{
    double w = 0.0;
    double h = 0.0;
    if (!GetSize(w, h)) {
        return false;
    }
    width = RoundHalfUp(w);
    height = RoundHalfUp(h);
    return true;
}

bool KvEmfImage::PlayInto(
    pgdi::DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height, double angle)
{
    if (!IsLoaded()) {
        return false;
    }
    // The right and bottom edges are summed in 64 bits before narrowing, so the addition itself
    // cannot overflow.
    pgdi::RECT rect {left, top, static_cast<int>(int64_t(left) + width), static_cast<int>(int64_t(top) + height)};
    // The RestoreDC after playback undoes the mode and transforms set below, whether or not
    // playback succeeded.
    const int depth = dc.SaveDC();
    if (angle != 0.0) {
        // Turned about the rectangle's top-left corner: the turn is applied
        // first, then the move to the corner, then what the caller had.
        dc.SetGraphicsMode(pgdi::GM_ADVANCED);
        // 450 degrees becomes 90, that is pi/2 radians.
        const double a = std::fmod(angle, 360.0) * std::numbers::pi / 180.0;
        pgdi::XFORM move;
        move.eDx = left;
        move.eDy = top;
        dc.ModifyWorldTransform(move, pgdi::MWT_LEFTMULTIPLY);
        pgdi::XFORM turn;
        turn.eM11 = std::cos(a);
        turn.eM12 = std::sin(a);
        turn.eM21 = -std::sin(a);
        turn.eM22 = std::cos(a);
        dc.ModifyWorldTransform(turn, pgdi::MWT_LEFTMULTIPLY);
        // The corner is now the origin of the transformed space; keeping left and top here would
        // move the picture twice.
        rect = pgdi::RECT {0, 0, width, height};
    }
    const bool played = OxaMetafile::Play(m_bytes, dc, rect);
    dc.RestoreDC(depth);
    return played;
}

bool KvEmfImage::Rasterize(uint32_t& width, uint32_t& height, KvRasterImage& target, bool keepAspect, double resolution)
{
    if (!IsLoaded()) {
        return false;
    }
    // A zero side means the natural size at the resolution, points times resolution over 72: 100 x
    // 50 points at 150 give 208.3 x 104.2, rounded to 208 x 104.
    if (width == 0 || height == 0) {
        if (resolution == 0.0) {
            resolution = 150.0;
        }
        double w = 0.0;
        double h = 0.0;
        if (!GetSize(w, h)) {
            return false;
        }
        width = RoundHalfUp(w * resolution / 72.0);
        height = RoundHalfUp(h * resolution / 72.0);
    }
    if (keepAspect && !KvFitPixelSize(width, *this, height)) {
        return false;
    }
    // The product is taken in 64 bits, so 65536 x 65536 cannot wrap to 0 and pass the converter's
    // pixel limit.
    if (width == 0 || height == 0 || int64_t(width) * height > OxaMagickDelegate::kMaxPixels) {
        return false;
    }
    // The converter plays the metafile onto an image of its natural size;
    // the raster is then scaled to exactly the target size.
    OxaViewInStream input(m_bytes);
    OxaMemoryStream output;
    OxaMagickDelegate delegate;
    if (!delegate.ConvertStream(input, output)) {
        return false;
    }
    const std::vector<uint8_t> bmp = output.Release();
    if (bmp.empty() || !target.LoadStream(bmp, 0)) {
        return false;
    }
    return target.ScaleTo(width, height);
}

bool KvEmfImage::RasterizeInto(KvRasterImage* target)
{
    uint32_t width = 0;
    uint32_t height = 0;
    return target && Rasterize(width, height, *target, true, 150.0);
}
