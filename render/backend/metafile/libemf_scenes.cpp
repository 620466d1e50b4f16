#include "render/backend/metafile/libemf_scenes.h"

#include <fstream>
#include <iterator>

#include <libEMF/emf.h>
#undef min
#undef max

std::vector<uint8_t> MakeLibEmfScene(const std::string& scene, const std::string& folder)
{
    const std::string path = folder + "/" + scene + ".emf";
    RECT frame {0, 0, 5080, 2540};
    HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, "test\0scene\0"); // double-null terminated
    if (!dc) {
        return {};
    }
    HBRUSH blue = CreateSolidBrush(RGB(30, 60, 220));
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 30));
    HBRUSH green = CreateSolidBrush(RGB(30, 170, 60));
    // emf2svg-conv draws every pen one unit wide: the scenes use such pens.
    HPEN thick = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    // The reference device of libEMF: the frame's pixels.
    const int w = GetDeviceCaps(dc, HORZRES) * 5080 / (GetDeviceCaps(dc, HORZSIZE) * 100);
    const int h = GetDeviceCaps(dc, VERTRES) * 2540 / (GetDeviceCaps(dc, VERTSIZE) * 100);
    if (scene == "shapes") {
        SelectObject(dc, blue);
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 0, 0, w / 2, h);
        SelectObject(dc, red);
        Ellipse(dc, w / 2, 0, w, h / 2);
        SelectObject(dc, green);
        POINT triangle[3] = {{w / 2, h}, {w, h}, {w * 3 / 4, h / 2}};
        Polygon(dc, triangle, 3);
        SelectObject(dc, thick);
        MoveToEx(dc, 0, h / 2, nullptr);
        LineTo(dc, w / 2, h / 2);
    } else if (scene == "mapping") {
        // A logical space of 100 x 50 units onto the whole frame.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 100, 50, nullptr);
        SetViewportExtEx(dc, w, h, nullptr);
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, red);
        Rectangle(dc, 0, 0, 25, 50);
        SelectObject(dc, green);
        Rectangle(dc, 25, 0, 100, 25);
        SelectObject(dc, blue);
        Rectangle(dc, 50, 25, 100, 50);
    } else if (scene == "arcs") {
        // The upper half of an ellipse on the left, counter-clockwise from
        // its right end, and a quarter on the right drawn on from a line.
        HPEN wide = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
        SelectObject(dc, wide);
        Arc(dc, h / 8, h / 8, w / 2 - h / 8, h - h / 8, w / 2, h / 2, 0, h / 2);
        MoveToEx(dc, w - h / 8, h / 2, nullptr); // the arc's start: no line to it
        ArcTo(dc, w / 2 + h / 8, h / 8, w - h / 8, h - h / 8, w, h / 2, w * 3 / 4, 0);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        DeleteObject(wide);
    } else if (scene == "world") {
        // Half size, moved to the right half.
        SelectObject(dc, GetStockObject(NULL_PEN));
        XFORM half {0.5f, 0.0f, 0.0f, 0.5f, static_cast<FLOAT>(w / 2), 0.0f};
        SetWorldTransform(dc, &half);
        SelectObject(dc, red);
        Rectangle(dc, 0, 0, w, h);
        SelectObject(dc, blue);
        Rectangle(dc, 0, h / 2, w / 4, h);
    } else if (scene == "restore") {
        // As "world", the transform then undone by a restore, the window
        // origin moved a quarter of the width to the left.
        SelectObject(dc, GetStockObject(NULL_PEN));
        SaveDC(dc);
        XFORM half {0.5f, 0.0f, 0.0f, 0.5f, static_cast<FLOAT>(w / 2), 0.0f};
        SetWorldTransform(dc, &half);
        SelectObject(dc, red);
        Rectangle(dc, 0, 0, w, h);
        RestoreDC(dc, -1);
        SelectObject(dc, blue);
        Rectangle(dc, 0, h / 2, w / 4, h);
        SetWindowOrgEx(dc, -w / 4, 0, nullptr);
        SelectObject(dc, green);
        Rectangle(dc, 0, h / 2, w / 4, h);
    } else if (scene == "path") {
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, green);
        BeginPath(dc);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, w, 0);
        LineTo(dc, 0, h);
        CloseFigure(dc);
        EndPath(dc);
        FillPath(dc);
        SelectObject(dc, blue);
        Rectangle(dc, w / 2, h / 2, w, h);
    }
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    DeleteEnhMetaFile(metafile);
    DeleteObject(blue);
    DeleteObject(red);
    DeleteObject(green);
    DeleteObject(thick);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
