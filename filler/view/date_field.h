// The date picker of a text field: a field whose props enable
// "datePicker" gets an opener inside its right end (the text keeps clear of
// it on the screen); pressing it (or Alt+Down or F4 in the field) opens a
// calendar beside the field, focused. A click on a day, or Enter, writes
// that date into the field and stores it as a typed date; Esc closes
// unchanged.
#pragma once

#include "filler/view/text_control.h"

#include <QPointer>

#include <QCalendarWidget>
class QWidget;

class CDateField : public CTextControl {
public:
    CDateField();
    ~CDateField() override;

    bool Init(CControlProps* props) override;
    void UpdateChildWindow(bool show) override;
    bool HandleKey(QKeyEvent* event) override;
    void PlaceOwnWindows(QPoint scroll) override;
    QWidget* GetPopupWindow() const override;
    bool HasOpener() const override { return true; }

    void OnOpenerPressed();
    void OpenPopup();
    void ClosePopup();
    // Shows the day by the field's mask and stores it as a typed date is
    // stored ("05.03.2024 00:00:00"); the day the field holds keeps its
    // value as it is held, and choosing it is no change.
    void ChooseDate(const QDate& date);
    bool IsPopupOpen() const { return !m_popup.isNull(); }
    QCalendarWidget* Popup() const { return m_popup.data(); }
    QWidget* Opener() const { return m_opener.data(); }

protected:
    void DropPopup() override;

private:
    // The opener's place inside the field, and where the calendar opens:
    // right of the field, its top with the field's (view coordinates).
    QRect OpenerRect() const;
    QPoint PopupPlace() const;

    QPointer<QWidget> m_opener;
    QPointer<QCalendarWidget> m_popup;
};

// Text fields: a CDateField when the props enable the date picker, else a
// plain text field.
void RegisterDateField();
