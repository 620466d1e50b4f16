// OxaGDIDriver: the surface that draws a layout document on a pgdi device
// context (a screen back buffer, an image, a printer, a PDF or the
// recording context of tests).
//
// Every coordinate maps as device = trunc((v + origin) x factor + 0.5) +
// device offset, saturated like the device context's own clamp (NaN gives
// 0); with a rotation the point is first turned about the local origin.
// Pens, brushes and fonts are made for one operation, selected, used and
// put back. The caller's device context is left as it was: clip paths
// combine within the caller's clip, "clipzero" and EndPage return to that
// clip, and the driver's end restores the clip and the miter limit.
#pragma once

#include "platform/gdi/device_context.h"
#include "render/backend/oxa_surface_driver.h"

#include <optional>
#include <vector>

class OxaGDIDriver : public OxaSurfaceDriver {
public:
    // Draws into the device context (not owned), which must outlive the
    // driver.
    explicit OxaGDIDriver(pgdi::DeviceContext* dc = nullptr);
    ~OxaGDIDriver() override;

    OxaGDIDriver* AsGDIDriver() override { return this; }

    void SetDeviceContext(pgdi::DeviceContext* dc);
    pgdi::DeviceContext* GetDeviceContext() const { return m_dc; }
    void SetOffsets(int32_t x, int32_t y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    // Device pixels per point from the device's resolution times the scale;
    // nothing without a device context.
    void SetFactorsForDevice(const pgdi::DeviceContext* dc, double scale);

    void BeginPage() override;
    void EndPage() override;
    bool DrawClipPath(OxaClipPath* clip) override;
    bool DrawPath(OxaPath* path) override;
    bool DrawPolygon(OxaPolygon* polygon) override;
    bool DrawOval(OxaOval* oval) override;
    bool DrawBox(OxaBox* box) override;
    bool DrawLine(OxaLine* line) override;
    // Images (oxa_image_output.cpp).
    bool DrawImage(OxaImage* image) override;
    // Bars, a raster or the error box (oxa_barcode_output.cpp).
    bool DrawBarcode(OxaBarcode* barcode) override;
    virtual bool IsElementVisible(OxaGraphic*) { return true; }

    void DrawTextRun(const char16_t* text, const double* widths, int32_t count) override;
    void DrawString(const OxaWString& text) override;
    void LineTo(const OxaPoint& point) override;
    void SetRotation(double degrees) override;
    void SetMiterLimit(double limit) override;

    bool IsClipActive() const { return m_clipActive; }

    // The mapping of a local point to device coordinates, with or without
    // the rotation.
    pgdi::POINT Map(double x, double y, bool rotate = true) const;
    // The font for a size in points (0: the driver font's own size).
    pgdi::LOGFONT BuildFont(double size) const;

private:
    pgdi::Pen StrokePen(int deviceWidth, bool flatMiter) const;
    pgdi::Brush FillBrush();
    pgdi::Brush SolidBrush(const OxaColor& color) const;
    int DeviceWidth(double width) const;
    // Adds the nodes to the open path of the device context; false, adding
    // nothing, when the edge rows are to be taken and too few are left.
    bool AddNodesToPath(const OxaNodeList& nodes, bool takeEdgeRows);
    // Filling an outline costs the device rows its edges cross: an outline
    // takes one path point more for every kEdgeRowsPerPoint rows, so that a
    // few thousand points zigzagging over the page cost what they take to
    // fill. False, drawing nothing, when the walk has too few left.
    static constexpr int64_t kEdgeRowsPerPoint = 4;
    template <typename Points> bool TakeEdgeRows(const Points& points);
    // Combines the region with the clip by the clip type; false for an
    // unknown type.
    bool CombineClip(const pgdi::Region& region, int32_t type);
    // Takes walk steps for a clip change or a saved state: the rectangles of
    // the clip now and of what is combined into it, which copying and
    // combining cost. When
    // too few are left, the clip becomes empty, so that what it would have
    // clipped is not drawn, and the answer is false.
    bool TakeClipSteps(size_t combined);
    // Keeps the clip within the caller's after a combination that may reach
    // beyond it.
    void LimitToCallerClip(int mode);
    void RestoreCallerClip();
    void RememberCaller();

    pgdi::DeviceContext* m_dc = nullptr;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    double m_rotationRadians = 0.0;
    double m_rotationSin = 0.0;
    double m_rotationCos = 1.0;
    bool m_clipActive = false;
    // A clip path changed the clip since the caller's was last in force.
    bool m_clipChanged = false;
    // What the caller's device context held when drawing began.
    bool m_callerKnown = false;
    std::optional<pgdi::Region> m_callerClip;
    double m_callerMiterLimit = 10.0;
};

// The window driver that OXA_Draw and OXA_Print build.
class OxaGDIWindowDriver : public OxaGDIDriver {
public:
    using OxaGDIDriver::OxaGDIDriver;
    OxaGDIWindowDriver* AsGDIWindowDriver() override { return this; }
    // Skips images outside the visible area; paints a grey placeholder for
    // one that cannot be drawn (oxa_image_output.cpp).
    bool DrawImage(OxaImage* image) override;
    bool IsElementVisible(OxaGraphic* graphic) override;
};
