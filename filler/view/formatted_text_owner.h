// What the formatted-text engine asks of the control that owns it, and the
// bounds of what a markup text may ask for. The model, the layout and the
// editor of the engine share this one owner.
#pragma once

#include "filler/model/control_props.h"
#include "platform/gdi/types.h"

#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

namespace pgdi {
class DeviceContext;
}

// Bounds of what a markup text may ask for.
inline constexpr int kMaxMarkupValueLength = 1024;
inline constexpr int kMaxTabStops = 256;
inline constexpr int kMaxTextFonts = 256;
// Measured fonts an engine keeps across rebuilds.
inline constexpr int kMaxMeasuredFonts = 1024;
inline constexpr double kMaxFontPixels = 2000.0;
inline constexpr double kMaxSpacingPixels = 2000.0;
inline constexpr double kMaxLineHeightFactor = 100.0;
inline constexpr double kMaxLineHeightPixels = 10000.0;
// A text longer than this (UTF-16 units) is laid out up to here; the owner
// is told so that it keeps the whole value and stops editing.
inline constexpr qsizetype kMaxLaidOutText = qsizetype(1) << 20;

// The number at the start of a length text in pixels: "px" as is, "pt"
// / 72, "mm" / 25.4, "cm" / 2.54, anything else taken as inches, times the
// resolution. Saturates at ±1e9.
double LengthToPixels(const QString& text, double resolution);

class ITextOwner {
public:
    virtual ~ITextOwner() = default;

    // The kind of the control (text field, checkbox, label, combobox ...).
    virtual ControlKind GetTextOwnerKind() const = 0;
    // An attribute of the control's style class, its name without case;
    // empty without a class or attribute. HasStyleClass tells whether there
    // is a class at all.
    virtual bool HasStyleClass() const = 0;
    virtual QString StyleAttribute(const QString& name) const = 0;
    // The control's rectangle in page pixels at the screen resolution.
    virtual QRectF ControlRect() const = 0;
    // A length of the page (a tab stop) in page pixels; false when the text
    // cannot be read.
    virtual bool PageLengthToPixels(const QString& text, double& pixels) const = 0;
    // The form's layout mode.
    virtual int LayoutMode() const { return 0; }
    // Whether an opener (of a list or a calendar) stands inside the
    // control's right end on the screen.
    virtual bool HasOpenerInside() const { return false; }
    // The main frame's zoom and cached screen resolution.
    virtual double Zoom() const { return 1.0; }
    virtual int ScreenDpi() const { return 96; }
    // The context that measures characters (a screen-resolution context).
    virtual pgdi::DeviceContext& MeasuringDC() = 0;
    // Border widths in page pixels (top, left, right).
    virtual double BorderWidth(int side) const
    {
        (void)side;
        return 0.0;
    }
    // The control's scale (drawing only).
    virtual double ScaleX() const { return 1.0; }
    virtual double ScaleY() const { return 1.0; }
    // The control's frame and background, drawn before the text.
    virtual void DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality)
    {
        (void)dc;
        (void)rect;
        (void)highQuality;
    }

    // Input: text fields and comboboxes take it; the edit text with the
    // text field's limits.
    virtual bool TakesTextInput() const { return false; }
    virtual QString GetEditText() const { return QString(); }
    virtual void SetEditText(const QString& text) { (void)text; }
    virtual int GetMaxLength() const { return 0; }
    virtual int GetMaxLines() const { return 0; }

    // The clipboard: plain text and markup; what a paste reads.
    virtual bool PutOnClipboard(const QString& plain, const QString& markup)
    {
        (void)plain;
        (void)markup;
        return false;
    }
    virtual QString ClipboardText() const { return QString(); }

    // The text scroll bar of a multi-line field: shown over `viewRect`
    // (view pixels) with the range 0..`range` and the page `page`, or
    // hidden; `position` sets it when given. ScrollBarPosition reads it
    // (nothing when there is no bar).
    virtual void SyncScrollBar(bool shown, const QRect& viewRect, int range, int page, std::optional<int> position)
    {
        (void)shown;
        (void)viewRect;
        (void)range;
        (void)page;
        (void)position;
    }
    virtual std::optional<int> ScrollBarPosition() const { return std::nullopt; }
    virtual void SetScrollBarPosition(int position) { (void)position; }
    // The page rectangle (page pixels) of the bar in view pixels.
    virtual QRect PageRectToView(const QRectF& rect) const { return rect.toAlignedRect(); }
    // A redraw of the whole view (the bar was hidden).
    virtual void RequestFullRedraw() { }
    // The text was longer than the engine lays out.
    virtual void OnTextTooLong() { }
};
