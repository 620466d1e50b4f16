// The small button at a field's right end that opens its list or calendar:
// a child of the view's viewport, drawn through the device-context
// interface, never taking the focus.
#pragma once

#include "platform/gdi/device_context.h"

#include <QRect>
#include <QWidget>

#include <functional>

class COpenerButton : public QWidget {
public:
    enum class Icon { Arrow, Calendar };
    COpenerButton(Icon icon, std::function<void()> pressed, QWidget* parent);

    // Draws the opener's picture into a w × h box.
    static void DrawIcon(pgdi::DeviceContext& dc, Icon icon, int w, int h, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Icon m_icon;
    std::function<void()> m_pressed;
};

// Where a field's opener stands, the field's rectangle given in view
// coordinates: inside its right end (15 x 16 pixels), the field's last
// pixel column left free for its frame. Beside the field it would cover a
// field set close to it; a field smaller than the opener gets a smaller
// one.
QRect OpenerRectInField(const QRect& field);
