// The window kinds of a form page: checkbox (kind 1), link (3) and button
// (5). Each owns a QWidget child of the view's viewport that the view
// places over the control's rectangle and moves with scrolling; the widget
// paints through the device-context interface (gdi-qt) and hands mouse,
// keys and focus to its control. While one has the focus, a highlight
// frame of four bars surrounds it (when the border-hover option is on).
#pragma once

#include "filler/view/control.h"
#include "filler/view/image_control.h"
#include "filler/view/link_target.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class IControlSite;

// The focus frame: four bars of two pixels outside the control rectangle
// (view coordinates), children of the parent, placed with its scroll
// position taken off.
class CHighLight {
public:
    CHighLight() = default;
    virtual ~CHighLight();
    CHighLight(const CHighLight&) = delete;
    CHighLight& operator=(const CHighLight&) = delete;

    // Builds the bars that do not exist yet.
    void Create(const QRect& viewRect, QWidget* parent, QPoint scroll);
    // Colours the bars that exist.
    void SetColour(pgdi::COLORREF colour);
    // The bar rectangles (left, right, top, bottom) in the parent.
    static std::array<QRect, 4> BarRects(const QRect& rect);
    QWidget* Bar(int side) const { return m_bars[size_t(side)]; }

private:
    QRect m_rect;
    std::array<QPointer<QWidget>, 4> m_bars {};
};

// The widget of a window kind: paints, clicks, keys and focus go to the
// control.
class CControlWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<ControlAccessibility()> accessibility;
        std::function<void(pgdi::DeviceContext&, const QRect&)> paint;
        std::function<void()> press;
        std::function<bool(QKeyEvent*)> key;
        std::function<void()> focusIn;
        std::function<void()> focusOut;
    };
    CControlWindow(Hooks hooks, QWidget* parent);
    // What a screen reader learns of the control.
    ControlAccessibility Accessibility() const;
    // A click or Space as a reader's action gives it.
    void Press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Hooks m_hooks;
};

// What the window kinds share: the widget, the button's visibility rule,
// the highlight while focused, the focus bookkeeping with the view.
class CWindowKindControl : public CControl {
public:
    explicit CWindowKindControl(int kind);
    ~CWindowKindControl() override;

    bool Init(CControlProps* props) override;
    QWidget* GetWindow() const override { return m_window.get(); }
    void UpdateVisibility() override;
    void Activate() override;
    // The focus frame follows scrolling.
    void PlaceOwnWindows(QPoint scroll) override;
    CHighLight* GetHighLight() const { return m_highlight.get(); }

protected:
    virtual void Paint(pgdi::DeviceContext& dc, const QRect& rect) = 0;
    virtual void OnPress() { }
    // Enter and Space by default.
    virtual bool OnKey(QKeyEvent* event);
    virtual void OnFocusIn();
    virtual void OnFocusOut();
    void ShowWindow(bool show);
    void CreateHighLight(QPoint scroll);

private:
    std::unique_ptr<CControlWindow> m_window;
    std::unique_ptr<CHighLight> m_highlight;
};

// The command document of a site's document service, or null.
ICommandDocument* CommandDocumentOf(IControlSite* site);

class CButtonControl : public CWindowKindControl {
public:
    CButtonControl();
    bool Init(CControlProps* props) override;
    void SetValue(const QString& value) override;
    void SetFormattedValue(const QString& value) override { SetValue(value); }
    QString GetValue() const override { return QString(); }
    ControlAccessibility Accessibility() const override;
    QString OwnCaption() const override;
    // Opens the target (the caption when the target is empty); the result.
    int RunTarget();
    bool HasPicture() const { return !m_picture.isNull(); }
    const CLinkTarget& Target() const { return m_target; }

protected:
    void Paint(pgdi::DeviceContext& dc, const QRect& rect) override;
    void OnPress() override;
    bool OnKey(QKeyEvent* event) override;

private:
    CLinkTarget m_target;
    QString m_caption;
    QImage m_picture;
    CStretchedPicture m_drawn;
};

class CLinkControl : public CWindowKindControl {
public:
    CLinkControl();
    bool Init(CControlProps* props) override;
    void SetValue(const QString&) override { }
    void SetFormattedValue(const QString&) override { }
    QString GetValue() const override { return QString(); }
    ControlAccessibility Accessibility() const override;
    QString OwnCaption() const override;
    int RunTarget();
    const CLinkTarget& Target() const { return m_target; }

protected:
    void Paint(pgdi::DeviceContext& dc, const QRect& rect) override;
    void OnPress() override;

private:
    CLinkTarget m_target;
    QString m_title;
};

class CCheckBoxControl : public CWindowKindControl {
public:
    CCheckBoxControl();
    bool Init(CControlProps* props) override;
    void SetValue(const QString& value) override;
    void SetFormattedValue(const QString& value) override { SetValue(value); }
    // The record's value, shown: nothing is written back to the record (an
    // empty value stays empty, a calculated one calculated).
    void ShowStoredValue(const QString& value) override;
    QString GetValue() const override;
    void UpdateVisibility() override;
    ControlAccessibility Accessibility() const override;
    QString OwnCaption() const override;

    void SetCheck(int state);
    int GetCheck() const { return m_checked; }
    void StoreValue();
    // A click or Space: the group and buddy rules, then everything that
    // follows the value.
    void OnClicked();
    bool IsMandatoryMet() const;
    const QString& GetGroupName() const { return m_group; }
    const QString& GetCheckValue() const { return m_checkValue; }
    // The cross of printouts and page images.
    void DrawPrintMark(pgdi::DeviceContext& dc, const QRectF& rect);
    // Printouts and page images: a checked box gets its cross.
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override
    {
        if (m_checked) {
            DrawPrintMark(dc, rect);
        }
    }
    // Screen drawing into a w × h box.
    void DrawBox(pgdi::DeviceContext& dc, int w, int h, bool enabled);

protected:
    void Paint(pgdi::DeviceContext& dc, const QRect& rect) override;
    void OnPress() override { OnClicked(); }
    bool OnKey(QKeyEvent* event) override;
    void OnFocusIn() override;
    void OnFocusOut() override;

private:
    void ApplyBuddies(bool on);
    QString ElementName() const;
    // Shows the value or the state, writing nothing to the record.
    void Show(const QString& value);
    void ShowCheck(int state);

    int m_mandatory = 0;
    int m_checked = 0;
    QString m_group;
    QString m_checkValue;
    QString m_valueText;
    QString m_buddyEnable;
    QString m_buddyVisible;
    QString m_buddyMandatory;
    QString m_speech;
};

// Registers checkbox, link and button with the control factory.
void RegisterWindowControls();
