#include "platform/gdi/hdc.h"
#include "platform/gdi/recording_dc.h"

#include <gtest/gtest.h>

using namespace pgdi;

TEST(Recording, LogsAShortDrawingInDeviceCoordinates)
{
    RecordingDC dc(400, 300);
    dc.SetViewportOrgEx(10, 20);
    const Pen pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 2, RGB(0, 0, 255));
    const Pen oldPen = dc.SelectObject(pen);
    const Brush oldBrush = dc.SelectObject(CreateHatchBrush(HS_BDIAGONAL, 0));
    dc.SetBrushOrgEx(10, 20);
    dc.Rectangle(0, 0, 50, 30);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    LOGFONT font;
    font.lfHeight = -12;
    font.lfWeight = FW_BOLD;
    font.lfFaceName = u"Arial";
    dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    dc.TextOut(5, 40, u"Hi");
    dc.SaveDC();
    dc.IntersectClipRect(0, 0, 10, 10);
    dc.RestoreDC(-1);
    auto mem = dc.CreateCompatibleDC();
    mem->SelectBitmap(mem->CreateCompatibleBitmap(20, 20));
    mem->FillRect({0, 0, 20, 20}, StockBrush(WHITE_BRUSH));
    dc.BitBlt(0, 0, 20, 20, mem.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(dc.Text(),
        "Rectangle 10,20 60,50 pen=solid,2,#0000FF,flat,miter brush=hatch,bdiagonal,#000000,org 10,20\n"
        "TextOut 15,60 \"Hi\" font=\"Arial\",-12,bold color=#000000 align=24 bk=transparent\n"
        "SaveDC 1\n"
        "IntersectClipRect 10,20 20,30\n"
        "RestoreDC -1\n"
        "mem1: FillRect 0,0 20,20 brush=solid,#FFFFFF\n"
        "BitBlt 10,20 30,40 from 0,0 20,20 rop 00CC0020\n");
}

TEST(Recording, PrinterCapabilities)
{
    DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = 600;
    caps.horzRes = 4760;
    caps.vertRes = 6779;
    caps.physicalWidth = 4960;
    caps.physicalHeight = 7016;
    caps.physicalOffsetX = 100;
    caps.physicalOffsetY = 118;
    auto dc = RecordingDC::Printer(caps);
    EXPECT_TRUE(dc->IsPrinting());
    EXPECT_EQ(dc->GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETY), 118);
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 4760);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 600);
    // A memory context made from a printer is no printer.
    auto mem = dc->CreateCompatibleDC();
    EXPECT_FALSE(mem->IsPrinting());
    EXPECT_EQ(mem->GetDeviceCaps(LOGPIXELSY), 600);
    EXPECT_EQ(mem->GetDeviceCaps(PHYSICALOFFSETX), 0);
    RecordingDC screen;
    EXPECT_EQ(screen.GetDeviceCaps(PHYSICALWIDTH), 0);
    EXPECT_FALSE(screen.IsPrinting());
}

TEST(Recording, HandleRoundTrip)
{
    RecordingDC dc;
    const HDC hdc = ToHdc(&dc);
    ASSERT_NE(hdc, nullptr);
    FromHdc(hdc)->Rectangle(0, 0, 2, 2);
    EXPECT_EQ(dc.Log().size(), 1u);
}
