#include "filler/view/date_field.h"

#include "filler/model/control_kinds.h"
#include "filler/model/date_pattern.h"
#include "filler/view/calendar_accessible.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/form_viewport.h"
#include "filler/view/opener_button.h"
#include "filler/view/view_host.h"
#include "platform/text/number.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace {

// Enter chooses the selected day, Esc closes. Every other key but Tab stays
// in the calendar: nothing reaches the field behind it.
class CDatePopup : public QCalendarWidget {
public:
    CDatePopup(CDateField& owner, QWidget* parent)
        : QCalendarWidget(parent)
        , m_owner(owner)
    {
        setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_owner.ChooseDate(selectedDate());
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            m_owner.ClosePopup();
            return;
        }
        QCalendarWidget::keyPressEvent(event);
        if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
            event->accept();
        }
    }

private:
    CDateField& m_owner;
};

} // namespace

CDateField::CDateField()
    : CTextControl(kControlText)
{
}

CDateField::~CDateField()
{
    delete m_popup.data();
    delete m_opener.data();
}

bool CDateField::Init(CControlProps* props)
{
    if (!CTextControl::Init(props)) {
        return false;
    }
    if (IControlSite* site = GetSite()) {
        m_opener = new COpenerButton(
            COpenerButton::Icon::Calendar, [this] { OnOpenerPressed(); }, site->WindowParent());
        m_opener->setGeometry(OpenerRect().translated(-site->ScrollPosition()));
        m_opener->setVisible(IsEditable() && props->IsVisible());
    }
    return true;
}

QRect CDateField::OpenerRect() const
{
    const IControlSite* site = GetSite();
    return site ? OpenerRectInField(site->ControlRectToView(GetRect())) : QRect();
}

QPoint CDateField::PopupPlace() const
{
    const IControlSite* site = GetSite();
    if (!site) {
        return QPoint();
    }
    const QRect r = site->ControlRectToView(GetRect());
    return QPoint(r.left() + r.width(), r.top());
}

void CDateField::PlaceOwnWindows(QPoint scroll)
{
    if (m_opener) {
        m_opener->setGeometry(OpenerRect().translated(-scroll));
    }
    if (m_popup) {
        m_popup->move(PopupPlace() - scroll);
    }
}

void CDateField::UpdateChildWindow(bool show)
{
    CTextControl::UpdateChildWindow(show);
    if (m_opener) {
        m_opener->setVisible(show && IsEditable());
    }
}

void CDateField::OnOpenerPressed()
{
    IControlSite* site = GetSite();
    if (!site || m_popup) {
        return;
    }
    // The field being edited is committed directly; the press makes no
    // other control active.
    site->LeaveOtherControl(*this);
    Activate();
    OpenPopup();
}

void CDateField::OpenPopup()
{
    IControlSite* site = GetSite();
    if (!site || m_popup) {
        return;
    }
    InstallCalendarAccessibility();
    CDatePopup* popup = nullptr;
    SetUpCalendarQuietly([&] {
        popup = new CDatePopup(*this, site->WindowParent());
        // Month and day names in the form's language, the week starting as
        // on the person's desktop; readers hear each day as its whole date
        // in the form's language, and the calendar by its field's name.
        const Qt::DayOfWeek firstDay = popup->firstDayOfWeek();
        popup->setLocale(site->FormLocale());
        popup->setFirstDayOfWeek(firstDay);
        popup->setAccessibleName(Accessibility().name);
        const QString stored = GetValue();
        if (!stored.isEmpty()) {
            // The canonical date text, day first: dd.MM.yyyy.
            const QDate date(ptext::Atoi(stored.mid(6, 4).toStdU16String()),
                ptext::Atoi(stored.mid(3, 2).toStdU16String()), ptext::Atoi(stored.mid(0, 2).toStdU16String()));
            if (date.isValid()) {
                popup->setSelectedDate(date);
            }
        }
    });
    m_popup = popup;
    QObject::connect(popup, &QCalendarWidget::clicked, popup, [this](QDate date) { ChooseDate(date); });
    // Enter in the month grid.
    QObject::connect(popup, &QCalendarWidget::activated, popup, [this](QDate date) { ChooseDate(date); });
    popup->setGeometry(QRect(PopupPlace() - site->ScrollPosition(), popup->sizeHint()));
    if (m_opener) {
        m_opener->setEnabled(false);
    }
    popup->show();
    popup->raise();
    // Readers hear the day, not the month grid before it.
    RunWithoutFocusReports([popup] { popup->setFocus(Qt::PopupFocusReason); });
    ReportCalendarDay(*popup);
}

QWidget* CDateField::GetPopupWindow() const
{
    return m_popup.data();
}

void CDateField::DropPopup()
{
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
        m_popup = nullptr;
    }
    if (m_opener) {
        m_opener->setEnabled(true);
    }
}

void CDateField::ClosePopup()
{
    // The field takes the focus back before the calendar goes.
    if (IControlSite* site = GetSite()) {
        site->TakeFocusFromPopup();
    }
    DropPopup();
}

void CDateField::ChooseDate(const QDate& date)
{
    ClosePopup();
    IControlSite* site = GetSite();
    if (!date.isValid() || !site) {
        return;
    }
    // The chosen day is stored as a typed date is: day first, with its time.
    // The day the field holds chosen again keeps the value as it is held
    // (with a time of its own, or none) and is no change.
    const QString before = GetValue();
    StoredDate held;
    const bool sameDay = ReadStoredDate(before, held) && held.year == date.year() && held.month == date.month()
        && held.day == date.day();
    SetFormattedValue(sameDay ? before : CanonicalDateText({date.year(), date.month(), date.day()}));
    StoreValue(ValueSource::Typed);
    if (GetValue() != before) {
        site->Document().SetModifiedFlag(true);
        site->Document().OnDataChanged();
    }
    site->ReloadValues();
}

bool CDateField::HandleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Down && modifiers == Qt::AltModifier) || (event->key() == Qt::Key_F4 && !modifiers)) {
        OpenPopup();
        return true;
    }
    return false;
}

void RegisterDateField()
{
    RegisterControlCreator(kControlText, [](IControlSite&, CControlProps& props, const ControlCreation&) {
        if (props.GetDatePickerOptions().enabled) {
            return std::unique_ptr<CControl>(std::make_unique<CDateField>());
        }
        return std::unique_ptr<CControl>(std::make_unique<CTextControl>());
    });
}
