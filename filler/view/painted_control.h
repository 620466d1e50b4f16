// What the windowless decorative kinds share (labels, lines, boxes, ovals,
// polygons, and the pictures of images and barcodes): the visibility rule
// of controls without a window, and the clip to the band of the control's
// segment.
#pragma once

#include "filler/view/control.h"

#include <memory>

class CControlWindow;

// The windowless rule: a visible condition with a kind sets the props'
// visible flag from the view's evaluation; a "hidden" entry of the style
// map with the value "true" (both without case) clears it; other values of
// "hidden" show nothing.
void ApplyWindowlessVisibility(CControl& control);

// Limits every drawing of a control to the band of its segment: the whole
// page width over the segment's height, in the coordinates of `rect` (the
// control's rectangle as the view placed it for this context).
void ClipToSegmentBand(CControl& control, pgdi::DeviceContext& dc, const QRectF& rect);

// A control without value: SetValue and SetFormattedValue do nothing,
// GetValue is empty, visibility follows the windowless rule.
class CPaintedControl : public CControl {
public:
    explicit CPaintedControl(int kind);
    ~CPaintedControl() override;
    bool Init(CControlProps* props) override;
    QWidget* GetWindow() const override;
    void SetValue(const QString&) override { }
    void SetFormattedValue(const QString&) override { }
    QString GetValue() const override { return QString(); }
    void UpdateVisibility() override;

protected:
    // Images and barcodes own a window over their rectangle that paints
    // nothing and lets the mouse through (the view paints their pictures);
    // screen readers find the control through it.
    void CreatePassThroughWindow();

private:
    std::unique_ptr<CControlWindow> m_window;
};
