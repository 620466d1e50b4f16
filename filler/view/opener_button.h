// The small button right of a field that opens its list or calendar: a
// child of the view's viewport, drawn through the device-context
// interface, never taking the focus.
#pragma once

#include "platform/gdi/device_context.h"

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
