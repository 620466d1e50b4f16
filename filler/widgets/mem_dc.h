// The memory device context: a back buffer that a window's painting is
// composed in and copied from in one blit, or, for a printer, a
// pass-through to the printer itself.
//
// Buffering: the buffer holds a rectangle of the target's logical
// coordinates. Its bitmap has the rectangle's size in the target's device
// pixels times a pixel ratio (the screen's device pixels per
// device-independent pixel; 1 on ordinary screens), and its context maps the
// target's logical coordinates onto it by that ratio: the rectangle's
// top-left corner falls on the bitmap's first pixel, and drawing code works
// in the same coordinates and at the same resolution (the target's) whatever
// the ratio. A fresh buffer shows the target's background colour.
//
// Pass-through (a printing target): no bitmap; DC() is the target itself;
// the rectangle is still filled with the target's background colour.
//
// Nothing is copied on destruction: the owner calls CopyToTarget.
#pragma once

#include "platform/gdi/device_context.h"

#include <memory>

class CMemDC {
public:
    // A null rectangle buffers the target's clip box.
    CMemDC(pgdi::DeviceContext& target, const pgdi::RECT* rect, double pixelRatio = 1.0);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The context to draw into: the buffer's, or the printer's.
    pgdi::DeviceContext& DC() { return m_memory ? *m_memory : m_target; }
    pgdi::DeviceContext* operator->() { return &DC(); }

    // True while buffering (the target was not printing).
    bool IsBuffering() const { return m_memory != nullptr; }
    // False when the bitmap could not be made (a size beyond the limits):
    // drawing then has no effect and copies fail.
    bool HasBitmap() const { return m_bitmap != nullptr; }
    const std::shared_ptr<pgdi::Bitmap>& GetBitmap() const { return m_bitmap; }
    double GetPixelRatio() const { return m_ratio; }

    // The buffered area in the target's logical coordinates; the owner may
    // set it before each copy.
    pgdi::RECT m_rect;

    // Copies the rectangle from the buffer to dest at the same logical
    // position; false when nothing was copied (also in pass-through mode).
    bool CopyToTarget(pgdi::DeviceContext& dest);

private:
    pgdi::DeviceContext& m_target;
    std::unique_ptr<pgdi::DeviceContext> m_memory;
    std::shared_ptr<pgdi::Bitmap> m_bitmap;
    std::shared_ptr<pgdi::Bitmap> m_previousBitmap;
    double m_ratio = 1.0;
};
