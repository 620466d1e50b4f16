// The look of the program's popup menus: a light body, a tinted gutter on the
// left for images and check marks, a framed highlight for the selected item,
// the toolbar images beside the commands that have a toolbar button (the
// menus and bars share one action per command), and the accelerator texts
// aligned on the right. Every colour is derived from the palette's button
// face and highlight through the hue, lightness and saturation arithmetic
// below.
//
// A style, not owner drawing: MenuXPSetFrame marks a frame window, and the
// menus below a marked window are drawn in this look by the application's
// style, which leaves every other widget (and the menus of unmarked windows)
// to the style underneath. Keyboard access, mnemonics and the platform's
// menu behaviour stay Qt's. Sizes are plain integers: an accelerator column
// or an item of any size is measured as it is.
#pragma once

#include "platform/gdi/types.h"

#include <QIcon>
#include <QProxyStyle>
#include <QString>

#include <functional>

class QWidget;

// Hue (byte 0, 0-255 for 0-360 degrees), lightness (byte 1) and saturation
// (byte 2) of a COLORREF, and back.
std::uint32_t XPColorToHLS(pgdi::COLORREF colour);
pgdi::COLORREF XPColorFromHLS(std::uint32_t hls);
int XPHueValue(float m1, float m2, float hue);
// Moves lightness and saturation towards their ends by percent (negative:
// towards 0).
pgdi::COLORREF XPAdjustColor(pgdi::COLORREF colour, int lightnessPercent, int saturationPercent);

// Marks (or unmarks) a frame window: its menus take this look.
void MenuXPSetFrame(QWidget* frame, bool on);
bool MenuXPHasFrame(const QWidget* frame);

// The sizes of one popup's items, from the menu font's height and the widest
// texts of the popup.
struct MenuXPMetrics {
    int itemHeight = 0;
    int separatorHeight = 0;
    // Width of an item: widest text + widest accelerator + gutter and margins.
    static int ItemWidth(int textWidth, int acceleratorWidth) { return textWidth + acceleratorWidth + 42; }
    static MenuXPMetrics ForFontHeight(int height);
};

// The text before and after the first tab of an item's text.
QString MenuXPItemText(const QString& text);
QString MenuXPAccelerator(const QString& text);

class CMenuXPStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit CMenuXPStyle(QStyle* base = nullptr);

    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& contentsSize, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    // The source's icon where it gives one, else the base style's.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const override;

    // Where standard icons come from first (the program's ready pictures);
    // a source that gives a null icon leaves it to the base style. None by
    // default.
    using StandardIconSource = std::function<QIcon(StandardPixmap)>;
    static void SetStandardIconSource(StandardIconSource source);

    // Whether a menu lies below a marked frame.
    static bool UsesXPLook(const QWidget* widget);
};
