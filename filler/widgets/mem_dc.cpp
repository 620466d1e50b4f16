/*
 * Builds a back buffer for a target device context. The constructor buffers either the given
 * rectangle or the target's clip box. When the target is not printing, it creates a compatible
 * memory context and a bitmap sized to the rectangle's device pixels times the ratio. It then
 * copies the target's mapping onto that context, scaled by the ratio. Drawing goes through DC().
 * CopyToTarget blits the buffer back at the same logical position, and the destructor reselects
 * the memory context's previous bitmap.
 */
#include "filler/widgets/mem_dc.h"

#include <algorithm>
#include <cmath>

namespace {

// Extents that carry a fractional pixel ratio through GDI's integer mapping.
constexpr int kRatioDenominator = 1000;

} // namespace

CMemDC::CMemDC(pgdi::DeviceContext& target, const pgdi::RECT* rect, double pixelRatio)
    : m_target(target)
    , m_ratio(std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0)
{
    if (rect) {
        m_rect = *rect;
    } else {
        target.GetClipBox(&m_rect);
    }

    if (!target.IsPrinting()) {
        m_memory = target.CreateCompatibleDC();

        // The rectangle's size in the target's device pixels, then in the
        // buffer's (64-bit: a large rectangle at a large ratio must not wrap).
        pgdi::POINT corners[2] = {{m_rect.left, m_rect.top}, {m_rect.right, m_rect.bottom}};
        target.LPtoDP(corners, 2);
        const std::int64_t width = std::llabs(std::int64_t(corners[1].x) - corners[0].x);
        const std::int64_t height = std::llabs(std::int64_t(corners[1].y) - corners[0].y);
        // The small subtraction keeps a product that lands a hair above a whole number from
        // rounding up a pixel. For example, 100 × 1.5 gives 150 and not 151.
        const double bitmapWidth = std::ceil(double(width) * m_ratio - 1e-9);
        const double bitmapHeight = std::ceil(double(height) * m_ratio - 1e-9);
        // Any side under one pixel, or an area over the limit, leaves m_bitmap null. DC() then
        // still draws into the bitmapless memory context, and CopyToTarget returns false.
        if (bitmapWidth >= 1 && bitmapHeight >= 1 && bitmapWidth * bitmapHeight <= double(pgdi::Bitmap::kMaxPixels)) {
            m_bitmap = m_memory->CreateCompatibleBitmap(int(bitmapWidth), int(bitmapHeight));
        }
        if (m_bitmap) {
            m_previousBitmap = m_memory->SelectBitmap(m_bitmap);
        }

        // The target's mapping, then the ratio on top of it.
        const int mode = target.GetMapMode();
        pgdi::SIZE windowExt = target.GetWindowExt();
        pgdi::SIZE viewportExt = target.GetViewportExt();
        // Only these modes take the ratio; other mapping modes are copied unscaled. Under MM_TEXT
        // at ratio 1.5, the window extents become 1000 and the viewport extents 1500, which makes
        // one logical unit 1.5 bitmap pixels.
        if (m_ratio != 1.0 && (mode == pgdi::MM_TEXT || mode == pgdi::MM_ISOTROPIC || mode == pgdi::MM_ANISOTROPIC)) {
            if (mode == pgdi::MM_TEXT) {
                windowExt = {kRatioDenominator, kRatioDenominator};
                viewportExt = {kRatioDenominator, kRatioDenominator};
            }
            m_memory->SetMapMode(pgdi::MM_ANISOTROPIC);
            m_memory->SetWindowExtEx(windowExt.cx, windowExt.cy);
            m_memory->SetViewportExtEx(
                int(std::lround(viewportExt.cx * m_ratio)), int(std::lround(viewportExt.cy * m_ratio)));
        } else {
            m_memory->SetMapMode(mode);
            m_memory->SetWindowExtEx(windowExt.cx, windowExt.cy);
            m_memory->SetViewportExtEx(viewportExt.cx, viewportExt.cy);
        }
        // This puts the rectangle's top-left corner at the bitmap's first pixel.
        m_memory->SetWindowOrgEx(m_rect.left, m_rect.top);
    }

    DC().FillSolidRect(m_rect, target.GetBkColor());
}

CMemDC::~CMemDC()
{
    // m_previousBitmap is set only when a bitmap was selected.
    if (m_memory && m_previousBitmap) {
        m_memory->SelectBitmap(m_previousBitmap);
    }
}

bool CMemDC::CopyToTarget(pgdi::DeviceContext& dest)
{
    if (!m_memory || !m_bitmap) {
        return false;
    }
    // Both positions are logical, so each context's own mapping turns them into its pixels.
    return dest.BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_memory.get(),
        m_rect.left, m_rect.top, pgdi::SRCCOPY);
}
