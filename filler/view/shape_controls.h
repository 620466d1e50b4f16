// The decorative shapes of a form page: lines (kind 8), boxes (9), ovals
// (10) and polygons (11). They have no window and no value; the view calls
// DrawContent while it paints the page, prints it or saves it as an image.
// Every drawing is clipped to the band of the control's segment.
//
// Sizes from the form are clamped (kMaxShapeLength pixels); a dash period of
// 0 draws solid; arrow angles stay within 1° to 179°; arrow heads are filled
// triangles with their tip at the line's end.
#pragma once

#include "filler/view/painted_control.h"

#include <optional>

inline constexpr double kMaxShapeLength = 10000.0;

class CLineControl : public CPaintedControl {
public:
    CLineControl()
        : CPaintedControl(kControlLine)
    {
    }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
};

class CBoxControl : public CPaintedControl {
public:
    CBoxControl()
        : CPaintedControl(kControlBox)
    {
    }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
};

class COvalControl : public CPaintedControl {
public:
    COvalControl()
        : CPaintedControl(kControlOval)
    {
    }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
};

class CPolygonControl : public CPaintedControl {
public:
    CPolygonControl()
        : CPaintedControl(kControlPolygon)
    {
    }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
};

// A shape's line colour: nothing when it contains "transparent".
std::optional<pgdi::COLORREF> ShapeLineColour(const QString& text);
// A shape's fill: nothing for "transparent"; a hatch brush (black on white)
// when the text names "Hatch", the first style of the table found; else a
// solid brush.
std::optional<pgdi::Brush> ShapeFillBrush(const QString& text);

// Registers the four shapes with the control factory.
void RegisterShapeControls();
