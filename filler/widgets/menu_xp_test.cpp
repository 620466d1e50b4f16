/*
 * Google tests for the menu look: the HLS arithmetic on exact values and round trips, splitting
 * item text at the tab, the metrics formulas, and real QMenus under a marked or unmarked
 * QMainWindow. The widget tests measure a menu whose font is taller than 255 pixels, render menus
 * at pixel ratios 1 and 2 and compare pixel colours with XPAdjustColor results, and check that
 * unmarking a frame hands its menus back to the style underneath. They build widgets, which Qt
 * only allows once a QApplication exists.
 */
#include "filler/widgets/menu_xp.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace pgdi;

TEST(MenuXP, ColourArithmetic)
{
    // Pure red: the hue is exactly 360 degrees and stays.
    EXPECT_EQ(XPColorToHLS(RGB(255, 0, 0)), 255u | 127u << 8 | 255u << 16);
    // Greys must come back with hue and saturation 0, and at plus or minus 100 percent lightness
    // must reach exact white and black through the zero-saturation path of XPColorFromHLS.
    for (int grey : {0, 77, 128, 255}) {
        const std::uint32_t hls = XPColorToHLS(RGB(grey, grey, grey));
        EXPECT_EQ(hls & 0xFF, 0u);
        EXPECT_EQ(hls >> 16, 0u);
        EXPECT_EQ(XPAdjustColor(RGB(grey, grey, grey), 100, 0), RGB(255, 255, 255)) << grey;
        EXPECT_EQ(XPAdjustColor(RGB(grey, grey, grey), -100, 0), RGB(0, 0, 0)) << grey;
    }
    // Blue wins a shared maximum over green, green over red.
    EXPECT_EQ(XPColorToHLS(RGB(0, 255, 255)) & 0xFF, 127u); // 180 degrees
    // Yellow has red and green tied at the maximum; green's branch gives 60 degrees, which
    // truncates to byte 42.
    EXPECT_EQ(XPColorToHLS(RGB(255, 255, 0)) & 0xFF, 42u); // 60 degrees
    // Back from HLS within the rounding of bytes.
    for (COLORREF colour : {RGB(200, 40, 40), RGB(10, 36, 106), RGB(212, 208, 200), RGB(49, 106, 197)}) {
        // A tolerance of 3 allows for hue, lightness and saturation each being truncated to a byte
        // on the way in and the channels on the way out.
        const COLORREF back = XPColorFromHLS(XPColorToHLS(colour));
        EXPECT_NEAR(GetRValue(back), GetRValue(colour), 3) << std::hex << colour;
        EXPECT_NEAR(GetGValue(back), GetGValue(colour), 3) << std::hex << colour;
        EXPECT_NEAR(GetBValue(back), GetBValue(colour), 3) << std::hex << colour;
    }
}

TEST(MenuXP, ItemTextsAndMetrics)
{
    EXPECT_EQ(MenuXPItemText(QStringLiteral("E&xit\tAlt+F4")), QStringLiteral("E&xit"));
    EXPECT_EQ(MenuXPAccelerator(QStringLiteral("E&xit\tAlt+F4")), QStringLiteral("Alt+F4"));
    EXPECT_EQ(MenuXPItemText(QStringLiteral("X")), QStringLiteral("X"));
    EXPECT_TRUE(MenuXPAccelerator(QStringLiteral("X")).isEmpty());
    // 15 + 2 is above 16, so 15 + 6; 14 + 2 is not, so the floor of 20 applies.
    EXPECT_EQ(MenuXPMetrics::ForFontHeight(15).itemHeight, 21);
    EXPECT_EQ(MenuXPMetrics::ForFontHeight(14).itemHeight, 20);
    EXPECT_EQ(MenuXPMetrics::ForFontHeight(10).itemHeight, 20);
    EXPECT_EQ(MenuXPMetrics::ForFontHeight(300).itemHeight, 306); // no wrap at 255
    EXPECT_EQ(MenuXPMetrics::ForFontHeight(16).separatorHeight, 10);
    // 200 + 300 + 42; plain ints, so an accelerator wider than 255 is not cut down.
    EXPECT_EQ(MenuXPMetrics::ItemWidth(200, 300), 542); // a 300-pixel accelerator stays 300
}

namespace {

// The frame is marked before the menu exists; the menu belongs to the frame's menu bar, so
// UsesXPLook finds the mark through the menu's parent chain.
struct MarkedMenu {
    MarkedMenu()
    {
        MenuXPSetFrame(&frame, true);
        menu = frame.menuBar()->addMenu(QStringLiteral("&File"));
    }
    QMainWindow frame;
    QMenu* menu = nullptr;
};

} // namespace

// Accelerator columns and items of any size keep their size, and the menus
// of an unmarked window keep the style underneath.
TEST(MenuXP, MenusOfAMarkedFrameAreMeasuredWhole)
{
    MarkedMenu marked;
    EXPECT_TRUE(MenuXPHasFrame(&marked.frame));
    EXPECT_TRUE(CMenuXPStyle::UsesXPLook(marked.menu));
    QFont font = marked.menu->font();
    // 260 pixels pushes both the text width and the font height past 255, beyond any byte.
    font.setPixelSize(260);
    marked.menu->setFont(font);
    const QString accelerator = QStringLiteral("Ctrl+Shift+Alt+Page Down");
    QAction* action = marked.menu->addAction(QStringLiteral("E&xit\t") + accelerator);
    marked.menu->addSeparator();
    marked.menu->addAction(QStringLiteral("Open"));
    // Polishing lets the application style apply before geometry is queried.
    marked.menu->ensurePolished();
    const QFontMetrics metrics(font);
    ASSERT_GT(metrics.horizontalAdvance(accelerator), 255);
    ASSERT_GT(metrics.height(), 255);
    // ForFontHeight's rule for tall fonts: height + 6.
    EXPECT_EQ(marked.menu->actionGeometry(action).height(), metrics.height() + 6);
    // At least the width of the mnemonic-free text, the accelerator and the 42 pixels of margins;
    // QMenu may add more of its own.
    EXPECT_GE(marked.menu->sizeHint().width(),
        metrics.horizontalAdvance(QStringLiteral("Exit")) + metrics.horizontalAdvance(accelerator) + 42);

    QMainWindow plain;
    QMenu* other = plain.menuBar()->addMenu(QStringLiteral("&File"));
    EXPECT_FALSE(CMenuXPStyle::UsesXPLook(other));
    // The style stays installed, but the same menu must now fall back to the base style's look.
    MenuXPSetFrame(&marked.frame, false);
    EXPECT_FALSE(MenuXPHasFrame(&marked.frame));
    EXPECT_FALSE(CMenuXPStyle::UsesXPLook(marked.menu));
}

// Drawn: the gutter and the body in their colours, the selected item framed
// in the highlight colour, at device pixel ratios 1 and 2.
TEST(MenuXP, ItemsAreDrawnInTheLook)
{
    for (qreal ratio : {1.0, 2.0}) {
        MarkedMenu marked;
        QAction* open = marked.menu->addAction(QStringLiteral("&Open\tCtrl+O"));
        marked.menu->addAction(QStringLiteral("&Close"));
        // Making Open active draws it selected while Close stays plain, so both looks can be
        // sampled in one render.
        marked.menu->setActiveAction(open);
        marked.menu->adjustSize();
        const QRect openRect = marked.menu->actionGeometry(open);
        const QRect closeRect = marked.menu->actionGeometry(marked.menu->actions().at(1));
        // The image holds physical pixels; setting its ratio makes render() paint in logical
        // coordinates.
        QImage image(marked.menu->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        // Black is unlike any expected colour, so a pixel left unpainted fails the checks.
        image.fill(Qt::black);
        marked.menu->render(&image);
        const QPalette palette = marked.menu->palette();
        const COLORREF face = RGB(palette.color(QPalette::Button).red(), palette.color(QPalette::Button).green(),
            palette.color(QPalette::Button).blue());
        auto at = [&](int x, int y) {
            // Logical coordinates are scaled to physical pixels before sampling.
            const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
            return RGB(c.red(), c.green(), c.blue());
        };
        const int y = closeRect.center().y();
        // Five pixels in is inside the 22-pixel gutter of the unselected item: the face shifted by
        // +20 percent lightness.
        EXPECT_EQ(at(closeRect.left() + 5, y), XPAdjustColor(face, 20, 0)) << ratio;
        // Near the right edge of the unselected item is the body: the face shifted by +75 percent.
        EXPECT_EQ(at(closeRect.right() - 3, closeRect.top() + 1), XPAdjustColor(face, 75, 0)) << ratio;
        const QColor highlight = palette.color(QPalette::Highlight);
        // The left edge of the selected item is the border of its highlight frame, drawn in the
        // plain highlight colour.
        EXPECT_EQ(at(openRect.left(), openRect.center().y()), RGB(highlight.red(), highlight.green(), highlight.blue()))
            << ratio;
    }
}
