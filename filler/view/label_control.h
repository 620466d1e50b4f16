// The label (kind 4): a text of the form drawn by the view with the
// control's formatted-text engine, turned by the label's angle about its
// top-left corner. A title holding "${" is expanded from the data row of
// the label's own document before each drawing and refresh, so that a
// label follows the values it names.
#pragma once

#include "filler/view/text_control.h"

#include <QPoint>

#include <array>
#include <optional>

class CLabelControl : public CTextControl {
public:
    CLabelControl();

    bool Init(CControlProps* props) override;
    void SetValue(const QString&) override { }
    void SetFormattedValue(const QString&) override { }
    QString GetValue() const override { return QString(); }
    bool HasValue() const override { return false; }
    void UpdateVisibility() override;
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
    void DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality) override;
    ControlAccessibility Accessibility() const override;
    // The text the label shows (its accessible name).
    QString Caption() const;
    void Activate() override { }
    bool TakesTextInput() const override { return false; }

    // The title with its placeholders replaced, handed to the engine; 0.
    int ExpandPlaceholders();
    // The corners top-left, top-right, bottom-left, bottom-right of the
    // rectangle turned by the angle, relative to its top-left corner.
    void ComputeRotatedCorners();
    const std::array<QPoint, 4>& GetRotatedCorners() const { return m_corners; }

private:
    QString PropsTitle() const;
    std::array<QPoint, 4> m_corners {};
    // The world transform before the turn, while a turned text is drawn.
    std::optional<pgdi::XFORM> m_unturned;
};

// Registers the label with the control factory.
void RegisterLabelControl();
