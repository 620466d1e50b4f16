/*
 * Draws and measures QMenu popups in a light-body, tinted-gutter look through a QProxyStyle, and
 * provides the hue, lightness and saturation arithmetic that every colour of that look comes from.
 * MenuXPSetFrame puts a dynamic property on a frame window and, the first time a frame is marked,
 * installs CMenuXPStyle as the application style. UsesXPLook then walks a menu's parent chain
 * looking for that property, and each overridden hook except styleHint falls through to the base
 * style unless it answers true. XPColours turns the palette's button face and highlight into
 * COLORREFs, shifts them in HLS space and hands QColors to the painter. sizeFromContents and
 * drawControl split an item's text at its first tab and make default items bold the same way, so
 * what is measured matches what is drawn.
 */
#include "filler/widgets/menu_xp.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <QVariant>

#include <algorithm>

using pgdi::COLORREF;

namespace {

// Only the presence of a valid value under this name counts as the mark; MenuXPHasFrame never
// reads the value itself.
const char kFrameProperty[] = "XPWndProp_MenuXP";
// Width in pixels of the gutter strip at an item's left, which holds the icon, check box or mark.
constexpr int kGutter = 22;
// Offset of an item's text, and of a separator line, from the item's left edge, just past the
// gutter.
constexpr int kTextLeft = 30;
// Right margin of the accelerator text; the submenu arrow is drawn inside this margin.
constexpr int kAcceleratorRight = 12;

// Alpha is dropped: COLORREF keeps only the three 8-bit channels.
COLORREF ToColorRef(const QColor& colour)
{
    return pgdi::RGB(colour.red(), colour.green(), colour.blue());
}

QColor ToQColor(COLORREF colour)
{
    return QColor(pgdi::GetRValue(colour), pgdi::GetGValue(colour), pgdi::GetBValue(colour));
}

// Positive percents move a 0-255 byte that share of the way towards 255, and negative ones scale
// it towards 0, in truncating integer arithmetic. Example: 100 at +20 gives 100 + 155 * 20 / 100 =
// 131; 100 at -18 gives 100 * 82 / 100 = 82; +100 always reaches 255 and -100 reaches 0.
int Adjust(int value, int percent)
{
    if (percent > 0) {
        return value + (255 - value) * percent / 100;
    }
    if (percent < 0) {
        return value * (percent + 100) / 100;
    }
    return value;
}

// The colours of the look, from the palette.
struct XPColours {
    // Face and highlight stay COLORREFs because every derived shade goes through XPAdjustColor;
    // text and shadow are used unchanged.
    explicit XPColours(const QPalette& palette)
        : face(ToColorRef(palette.color(QPalette::Button)))
        , highlight(ToColorRef(palette.color(QPalette::Highlight)))
        , text(palette.color(QPalette::WindowText))
        , shadow(palette.color(QPalette::Dark))
    {
    }
    // Shifts lightness and saturation by the given percents and converts the result for QPainter.
    QColor A(COLORREF colour, int lightness, int saturation) const
    {
        return ToQColor(XPAdjustColor(colour, lightness, saturation));
    }
    QColor Gutter() const { return A(face, 20, 0); }
    QColor Body() const { return A(face, 75, 0); }
    QColor Frame() const { return ToQColor(highlight); }
    // A selected but unavailable item gets a face tint instead of the highlight tint.
    QColor HighlightFill(bool disabled) const { return disabled ? A(face, 73, 0) : A(highlight, 70, -57); }
    QColor Separator() const { return A(face, -18, 0); }
    QColor CheckFill(bool selected, bool disabled) const
    {
        // Three cases: unavailable items use the face tint, selected items a stronger highlight
        // tint than unselected ones.
        return disabled ? A(face, 73, 0) : selected ? A(highlight, 50, -50) : A(highlight, 70, -57);
    }
    QColor DisabledImage() const { return A(face, -27, 0); }
    QColor ImageShadow() const { return A(highlight, 50, -66); }

    COLORREF face;
    COLORREF highlight;
    QColor text;
    QColor shadow;
};

// A one-colour copy of an icon's pixmap, in the pixmap's shape.
QPixmap Monochrome(const QPixmap& pixmap, const QColor& colour)
{
    // CompositionMode_SourceIn keeps the destination's alpha and takes the fill's colour, so
    // transparent pixels stay transparent and every opaque pixel becomes the one colour; painting
    // on the copy leaves the caller's pixmap untouched.
    QPixmap copy = pixmap;
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(copy.rect(), colour);
    return copy;
}

} // namespace

// Lightness is (max + min) / 510 scaled to 0-255 and truncated. Example: pure red has max 255 and
// min 0, so l = 0.5 and the lightness byte is 127; its hue goes through the last branch as (1 + 6
// - 1) * 60 = 360, which is not above 360 and so becomes byte 255.
std::uint32_t XPColorToHLS(COLORREF colour)
{
    const int r = pgdi::GetRValue(colour);
    const int g = pgdi::GetGValue(colour);
    const int b = pgdi::GetBValue(colour);
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const float d = float(mx - mn);
    const int sum = mx + mn;
    const float l = float(sum) / 510.0f;
    const std::uint32_t lightness = static_cast<std::uint32_t>(l * 255.0f);
    // Greys have no hue and no saturation; this return also keeps d out of the divisions below.
    if (mx == mn) {
        return lightness << 8;
    }
    // Saturation divides by the sum, or by its distance from 510 for light colours, so it stays
    // within 0-1.
    const float s = l <= 0.5f ? d / float(sum) : d / float(510 - sum);
    const float rc = float(mx - r) / d;
    const float gc = float(mx - g) / d;
    const float bc = float(mx - b) / d;
    float hue = 0;
    // Blue is tested first and green second, so on a shared maximum blue wins over green and green
    // over red: cyan gives (0 + 4 - 1) * 60 = 180 degrees.
    if (b == mx) {
        hue = (gc + 4 - rc) * 60;
    } else if (g == mx) {
        hue = (rc + 2 - bc) * 60;
    } else {
        hue = (bc + 6 - gc) * 60;
    }
    // The red branch can reach up to 420 degrees; for example (255, 128, 0) gives about 390, which
    // wraps to about 30. Exactly 360 is left as it is.
    if (hue > 360) {
        hue -= 360;
    }
    // Degrees are scaled to a byte and truncated: 180 degrees gives 127, 60 degrees gives 42.
    const std::uint32_t h = static_cast<std::uint32_t>(hue * 255.0f / 360.0f);
    const std::uint32_t saturation = static_cast<std::uint32_t>(s * 255.0f);
    return (h & 0xFF) | (lightness & 0xFF) << 8 | (saturation & 0xFF) << 16;
}

// Piecewise linear ramp used for each channel: after one wrap into 0-360, it rises from m1 to m2
// over 0-60 degrees, holds m2 up to 180, falls back to m1 by 240 and stays at m1 beyond that; the
// 0-1 result is scaled to 0-255 and truncated.
int XPHueValue(float m1, float m2, float hue)
{
    if (hue > 360) {
        hue -= 360;
    } else if (hue < 0) {
        hue += 360;
    }
    float value = m1;
    if (hue < 60) {
        value = m1 + (m2 - m1) * hue / 60;
    } else if (hue < 180) {
        value = m2;
    } else if (hue < 240) {
        value = m1 + (m2 - m1) * (240 - hue) / 60;
    }
    return static_cast<int>(value * 255.0f);
}

// Unpacks the bytes that XPColorToHLS packs; the hue byte is turned back into degrees before the
// three channel lookups.
COLORREF XPColorFromHLS(std::uint32_t hls)
{
    const int hue = hls & 0xFF;
    const int lightness = (hls >> 8) & 0xFF;
    const float s = float((hls >> 16) & 0xFF) / 255.0f;
    // Zero saturation returns the lightness byte as a grey with no float rounding, which is why
    // greys adjusted by +100 and -100 percent land exactly on white and black.
    if (s == 0) {
        return pgdi::RGB(lightness, lightness, lightness);
    }
    const float l = float(lightness) / 255.0f;
    const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
    const float m1 = 2 * l - m2;
    const float h = float(hue) * 360.0f / 255.0f;
    // Red reads the ramp 120 degrees ahead of the hue and blue 120 degrees behind it; XPHueValue
    // wraps the shifted values.
    return pgdi::RGB(XPHueValue(m1, m2, h + 120), XPHueValue(m1, m2, h), XPHueValue(m1, m2, h - 120));
}

// The hue byte passes through untouched; only lightness and saturation are moved by Adjust and
// repacked. Example: grey 128 has lightness 128 and saturation 0, so +100 percent lightness gives
// 255 and the result is RGB(255, 255, 255).
COLORREF XPAdjustColor(COLORREF colour, int lightnessPercent, int saturationPercent)
{
    const std::uint32_t hls = XPColorToHLS(colour);
    const int lightness = Adjust((hls >> 8) & 0xFF, lightnessPercent);
    const int saturation = Adjust((hls >> 16) & 0xFF, saturationPercent);
    return XPColorFromHLS((hls & 0xFF) | std::uint32_t(lightness & 0xFF) << 8 | std::uint32_t(saturation & 0xFF) << 16);
}

MenuXPMetrics MenuXPMetrics::ForFontHeight(int height)
{
    MenuXPMetrics metrics;
    // Fonts taller than 14 pixels get six pixels of padding, and smaller ones a fixed 20: height
    // 15 gives 21, height 14 gives 20. Plain int arithmetic, with no upper bound.
    metrics.itemHeight = height + 2 > 16 ? height + 6 : 20;
    // Example: a 16-pixel font gives 16 / 2 + 2 = 10.
    metrics.separatorHeight = height / 2 + 2;
    return metrics;
}

QString MenuXPItemText(const QString& text)
{
    // Only the first tab splits the text; later tabs stay in the accelerator part.
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

QString MenuXPAccelerator(const QString& text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? QString() : text.mid(tab + 1);
}

void MenuXPSetFrame(QWidget* frame, bool on)
{
    // A null frame is ignored.
    if (!frame) {
        return;
    }
    // An invalid QVariant removes the dynamic property, which is how a frame is unmarked.
    frame->setProperty(kFrameProperty, on ? QVariant(1) : QVariant());
    // The style is installed once; unmarking never uninstalls it, and unmarked windows simply fail
    // UsesXPLook. With no application object nothing is installed. QApplication takes ownership of
    // the style.
    if (on && qApp && !qobject_cast<CMenuXPStyle*>(QApplication::style())) {
        QApplication::setStyle(new CMenuXPStyle);
    }
}

bool MenuXPHasFrame(const QWidget* frame)
{
    return frame && frame->property(kFrameProperty).isValid();
}

CMenuXPStyle::CMenuXPStyle(QStyle* base)
    : QProxyStyle(base)
{
}

bool CMenuXPStyle::UsesXPLook(const QWidget* widget)
{
    // Only QMenu widgets are drawn this way, so other widgets inside a marked frame keep the base
    // look.
    if (!qobject_cast<const QMenu*>(widget)) {
        return false;
    }
    // The walk starts at the menu itself and climbs through its parents, such as a menu bar and
    // then its main window, until a marked widget or the top is reached.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (MenuXPHasFrame(w)) {
            return true;
        }
    }
    return false;
}

int CMenuXPStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    // The arrow keys stop on an unavailable entry of a menu as on any
    // other: a reader hears it, and that it is unavailable, instead of
    // passing it without a word.
    if (hint == SH_Menu_AllowActiveAndDisabled) {
        // This hint ignores UsesXPLook, so it also applies to menus of unmarked windows once this
        // style is installed.
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int CMenuXPStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (UsesXPLook(widget)) {
        switch (metric) {
        case PM_MenuPanelWidth:
            // A one-pixel panel matches the one-pixel frame drawn in drawPrimitive, and the zero
            // margins let items reach that frame.
            return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 0;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

namespace {
CMenuXPStyle::StandardIconSource& StandardIcons()
{
    // A function-local static, built on first use and shared by every CMenuXPStyle instance.
    static CMenuXPStyle::StandardIconSource source;
    return source;
}
} // namespace

void CMenuXPStyle::SetStandardIconSource(StandardIconSource source)
{
    // Passing an empty function turns the source off again.
    StandardIcons() = std::move(source);
}

QIcon CMenuXPStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // An empty std::function tests false, so without a source the base style answers directly.
    if (const StandardIconSource& source = StandardIcons()) {
        if (QIcon icon = source(standardIcon); !icon.isNull()) {
            return icon;
        }
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

QSize CMenuXPStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& contentsSize, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Only menu items of marked menus are measured here; everything else goes to the base style.
    if (type != CT_MenuItem || !item || !UsesXPLook(widget)) {
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    }
    const MenuXPMetrics metrics = MenuXPMetrics::ForFontHeight(item->fontMetrics.height());
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // Separators take the height from the font metrics and four extra pixels of width.
        return QSize(contentsSize.width() + 4, metrics.separatorHeight);
    }
    // The menu adds the widest accelerator to the widest item itself.
    const QString text = MenuXPItemText(item->text);
    QFont font = item->font;
    // Default items are drawn bold, so they must be measured bold.
    font.setBold(item->menuItemType == QStyleOptionMenuItem::DefaultItem);
    QString shown = text;
    // Only the first ampersand is removed, as the mnemonic marker that drawText hides.
    if (const qsizetype ampersand = shown.indexOf(u'&'); ampersand >= 0) {
        shown.remove(ampersand, 1);
    }
    const int textWidth = QFontMetrics(font).horizontalAdvance(shown);
    // The accelerator is passed as 0 because of the comment above. Example: 100 pixels of text
    // gives 142.
    return QSize(MenuXPMetrics::ItemWidth(std::max(textWidth, contentsSize.width()), 0), metrics.itemHeight);
}

void CMenuXPStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Both the panel and the frame draw the shadow border; only the panel fills the body and the
    // gutter.
    if ((element == PE_PanelMenu || element == PE_FrameMenu) && UsesXPLook(widget)) {
        const XPColours colours(option->palette);
        const QRect rect = option->rect;
        if (element == PE_PanelMenu) {
            painter->fillRect(rect, colours.Body());
            // The panel's gutter is one pixel wider than the gutter that drawControl paints on
            // items.
            painter->fillRect(QRect(rect.left(), rect.top(), kGutter + 1, rect.height()), colours.Gutter());
        }
        painter->setPen(colours.shadow);
        painter->setBrush(Qt::NoBrush);
        // With a one-pixel pen, drawRect covers one pixel past the right and bottom edges;
        // shrinking by one keeps the border inside the rect.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CMenuXPStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Each path below calls restore() before returning, to match the save().
    if (element != CE_MenuItem || !item || !UsesXPLook(widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const XPColours colours(option->palette);
    const QRect rect = option->rect;
    const bool disabled = !(option->state & State_Enabled);
    // Separators are never drawn highlighted, even when the menu reports them as selected.
    const bool selected = (option->state & State_Selected) && item->menuItemType != QStyleOptionMenuItem::Separator;
    // A check mark is drawn only for checkable items that are checked.
    const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    painter->save();

    // Background: the highlight, or the gutter and the body.
    if (selected) {
        painter->setPen(colours.Frame());
        painter->setBrush(colours.HighlightFill(disabled));
        // A selected item's highlight covers the gutter too, framed in the highlight colour.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
        painter->fillRect(QRect(rect.left(), rect.top(), kGutter, rect.height()), colours.Gutter());
        painter->fillRect(
            QRect(rect.left() + kGutter, rect.top(), rect.width() - kGutter, rect.height()), colours.Body());
    }
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const int middle = rect.top() + rect.height() / 2;
        painter->setPen(colours.Separator());
        // The separator line starts at the text column, leaving the gutter clear.
        painter->drawLine(rect.left() + kTextLeft, middle, rect.right() - 1, middle);
        painter->restore();
        return;
    }

    // Text and accelerator.
    const QString text = MenuXPItemText(item->text);
    const QString accelerator = MenuXPAccelerator(item->text);
    QFont font = item->font;
    font.setBold(item->menuItemType == QStyleOptionMenuItem::DefaultItem);
    painter->setFont(font);
    // Unavailable items take the separator colour for their text.
    painter->setPen(disabled ? colours.Separator() : colours.text);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // The question goes through proxy() so that any style wrapping this one can answer whether
    // mnemonics are underlined.
    if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget)) {
        flags |= Qt::TextHideMnemonic;
    }
    const QRect textRect(rect.left() + kTextLeft, rect.top(), rect.width() - kTextLeft, rect.height());
    painter->drawText(textRect, flags | Qt::AlignLeft, text);
    if (!accelerator.isEmpty()) {
        // The accelerator rect starts at the item's left, so right alignment places the
        // accelerator 12 pixels from the right edge.
        const QRect acceleratorRect(rect.left(), rect.top(), rect.width() - kAcceleratorRight, rect.height());
        painter->drawText(acceleratorRect, flags | Qt::AlignRight, accelerator);
    }

    // Check box, image, radio dot or check mark in the gutter.
    const QColor checkFill = colours.CheckFill(selected, disabled);
    if (checked) {
        painter->setPen(colours.Frame());
        painter->setBrush(checkFill);
        // QRect built from two points includes both, so the check box runs from 1 to 19 pixels
        // into the 22-pixel gutter.
        painter->drawRect(QRect(QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.left() + 19, rect.bottom() - 1)));
    }
    // The pixmap is requested at the device's pixel ratio so it stays sharp at ratio 2; with no
    // device the ratio is 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (!item->icon.isNull()) {
        // Icons are always drawn at 16 by 16 logical pixels.
        const QPixmap pixmap = item->icon.pixmap(QSize(16, 16), ratio, QIcon::Normal);
        if (disabled) {
            // Unavailable icons become a one-colour silhouette in the resting position, 3 pixels
            // in.
            painter->drawPixmap(rect.left() + 3, rect.top() + 3, Monochrome(pixmap, colours.DisabledImage()));
        } else if (selected && !checked) {
            // Raised above its shadow.
            painter->drawPixmap(rect.left() + 4, rect.top() + 4, Monochrome(pixmap, colours.ImageShadow()));
            // The shadow sits one pixel below and right of the resting position and the icon one
            // pixel above and left, which makes it look raised.
            painter->drawPixmap(rect.left() + 2, rect.top() + 2, pixmap);
        } else {
            painter->drawPixmap(rect.left() + 3, rect.top() + 3, pixmap);
        }
    } else if (checked) {
        // For any integer left this equals left + 12, because 2 * left is even and 25 / 2
        // truncates to 12.
        const int cx = (2 * rect.left() + 25) / 2;
        const int cy = rect.top() + rect.height() / 2;
        if (item->checkType == QStyleOptionMenuItem::Exclusive) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(disabled ? colours.DisabledImage() : colours.text);
            // The radio dot is 7 by 7 pixels, from (cx - 4, cy - 3) to (cx + 2, cy + 3).
            painter->drawEllipse(QRect(QPoint(cx - 4, cy - 3), QPoint(cx + 2, cy + 3)));
            painter->fillRect(QRect(cx + 1, cy + 2, 1, 1), checkFill);
        } else {
            painter->setPen(QPen(disabled ? colours.DisabledImage() : colours.text, 2));
            painter->setBrush(Qt::NoBrush);
            // A tick of two strokes drawn with a two-pixel pen.
            const QPoint mark[] = {{cx - 4, cy}, {cx - 1, cy + 3}, {cx + 4, cy - 3}};
            painter->drawPolyline(mark, 3);
        }
    }

    // The arrow of a submenu.
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The option is copied so that changing its rect and palette leaves the caller's option
        // untouched; the arrow fills 10 pixels inside the 12-pixel right margin.
        QStyleOption arrow = *option;
        arrow.rect = QRect(rect.right() - kAcceleratorRight, rect.top(), kAcceleratorRight - 2, rect.height());
        arrow.palette.setColor(QPalette::ButtonText, disabled ? colours.Separator() : colours.text);
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    painter->restore();
}
