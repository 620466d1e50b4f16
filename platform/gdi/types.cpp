#include "platform/gdi/types.h"

#include <cmath>

namespace pgdi {

XFORM Combine(const XFORM& a, const XFORM& b)
{
    XFORM r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

bool Invert(const XFORM& m, XFORM& out)
{
    const double det = m.eM11 * m.eM22 - m.eM12 * m.eM21;
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    out.eM11 = m.eM22 / det;
    out.eM12 = -m.eM12 / det;
    out.eM21 = -m.eM21 / det;
    out.eM22 = m.eM11 / det;
    out.eDx = -(m.eDx * out.eM11 + m.eDy * out.eM21);
    out.eDy = -(m.eDx * out.eM12 + m.eDy * out.eM22);
    return true;
}

Pen CreatePen(std::uint32_t style, int width, COLORREF color)
{
    Pen p;
    p.color = color;
    p.width = width < 0 ? 0 : width;
    p.style = style & PS_STYLE_MASK;
    if (p.style == PS_USERSTYLE) {
        p.style = PS_SOLID;
    }
    if (p.width > 1) {
        // Wide pens of the simple form are geometric with round ends and
        // joins; the styles other than solid and inside-frame draw solid.
        if (p.style != PS_NULL && p.style != PS_INSIDEFRAME) {
            p.style = PS_SOLID;
        }
        p.style |= PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND;
    }
    return p;
}

Pen ExtCreatePen(std::uint32_t style, int width, COLORREF color, const std::vector<std::uint32_t>& dashes)
{
    Pen p;
    p.style = style;
    p.width = width < 0 ? 0 : width;
    p.color = color;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
        p.dashes = dashes;
    }
    if (!p.IsGeometric()) {
        p.width = 1;
    }
    return p;
}

Brush CreateSolidBrush(COLORREF color)
{
    return Brush {BS_SOLID, color, 0};
}

Brush CreateHatchBrush(int hatch, COLORREF color)
{
    return Brush {BS_HATCHED, color, hatch};
}

bool HatchBit(int hatch, int x, int y)
{
    x &= 7;
    y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 3;
    case HS_VERTICAL:
        return x == 3;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 3 || y == 3;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

Brush StockBrush(StockObject which)
{
    switch (which) {
    case WHITE_BRUSH:
        return CreateSolidBrush(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return CreateSolidBrush(RGB(192, 192, 192));
    case GRAY_BRUSH:
        return CreateSolidBrush(RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return CreateSolidBrush(RGB(64, 64, 64));
    case BLACK_BRUSH:
        return CreateSolidBrush(RGB(0, 0, 0));
    default:
        return Brush {BS_NULL, 0, 0};
    }
}

Pen StockPen(StockObject which)
{
    switch (which) {
    case WHITE_PEN:
        return CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    case BLACK_PEN:
        return CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    default:
        return CreatePen(PS_NULL, 0, 0);
    }
}

COLORREF GetSysColor(int index)
{
    // The classic desktop scheme the form view was designed with.
    switch (index) {
    case COLOR_APPWORKSPACE:
        return RGB(171, 171, 171);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
        return RGB(0, 99, 177);
    case COLOR_ACTIVECAPTION:
        return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION:
        return RGB(191, 205, 219);
    case COLOR_MENU:
        return RGB(240, 240, 240);
    case COLOR_WINDOWFRAME:
        return RGB(100, 100, 100);
    case COLOR_ACTIVEBORDER:
        return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER:
        return RGB(244, 247, 252);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    default:
        return RGB(0, 0, 0);
    }
}

} // namespace pgdi
