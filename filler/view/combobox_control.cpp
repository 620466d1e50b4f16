/*
 * Implements the combobox field: a text control whose opener button or keys drop a list of the
 * form's select entries beneath the field, so that choosing an entry stores its value at once. The
 * list's entries always start with an empty one. In kind 1 they are the item texts; in kind 0 they
 * read "key -- text", and a choice stores the key, or the text with the key written to the id
 * control. OpenList builds the popup, CListPopup's keys and clicks call Choose or CloseList, and
 * both end in CloseList. CloseList hands the focus back, drops the popup and reloads the page's
 * values. Step walks the same choices without opening the list.
 */
#include "filler/view/combobox_control.h"

#include "filler/model/control_kinds.h"
#include "filler/model/message_sink.h"
#include "filler/model/page_units.h"
#include "filler/model/select.h"
#include "filler/model/string_table.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/opener_button.h"
#include "filler/view/view_host.h"
#include "platform/text/number.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>

#include <algorithm>

namespace {

// The list: Enter chooses, Esc closes without change. Every other key but
// Tab stays in the list, also one the list has no use for (Down at its last
// entry): moving in it changes nothing behind it.
class CListPopup : public QListWidget {
public:
    // The popup keeps its owner by reference and calls back into it, so the combobox must outlive
    // it; the destructor deletes it first.
    CListPopup(CComboboxControl& owner, QWidget* parent)
        : QListWidget(parent)
        , m_owner(owner)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // currentRow is -1 when nothing is current, and Choose then only closes the list.
            m_owner.Choose(currentRow());
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            m_owner.CloseList();
            return;
        }
        // Accepting every key but Tab and Backtab keeps it from reaching the view and the field
        // behind the list. Down at the last entry is accepted too, so it neither moves the caret
        // nor steps the value. Tab and Backtab keep whatever acceptance the base list gave them.
        QListWidget::keyPressEvent(event);
        if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
            event->accept();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base handler runs first so the list's own selection follows the click before the
        // choice is taken.
        QListWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) {
            const QListWidgetItem* item = itemAt(event->position().toPoint());
            // A click on empty space below the entries passes -1, which closes the list without
            // changing the value.
            m_owner.Choose(item ? row(item) : -1);
        }
    }

private:
    CComboboxControl& m_owner;
};

// Null for a control whose props are not data-control props, such as a field without a select;
// every caller checks it.
const CSelect* SelectOf(const CControl& control)
{
    const auto* data = dynamic_cast<const CDataControl*>(control.GetProps());
    return data ? &data->GetSelect() : nullptr;
}

} // namespace

// Any text other than "validation", compared without case, gives kind 0.
CComboboxControl::CComboboxControl(const QString& listText)
    : CTextControl(kControlCombobox)
    , m_listKind(listText.compare(u"validation", Qt::CaseInsensitive) == 0 ? 1 : 0)
{
}

CComboboxControl::~CComboboxControl()
{
    // Both pointers are QPointers, so a window already destroyed with its parent reads as null
    // here and nothing is deleted twice.
    delete m_list.data();
    delete m_opener.data();
}

bool CComboboxControl::Init(CControlProps* props)
{
    if (!CTextControl::Init(props)) {
        return false;
    }
    // Sorting is taken only from the select; kind 1 and kind 0 then sort what EntryTexts lists.
    if (const CSelect* select = SelectOf(*this); select && select->m_sortItems) {
        m_sort = 1;
    }
    IControlSite* site = GetSite();
    for (auto it = props->GetStyle().cbegin(); it != props->GetStyle().cend(); ++it) {
        const std::u16string value = it.value().toStdU16String();
        if (it.key().compare(u"selectbox.lines", Qt::CaseInsensitive) == 0) {
            // Sizes from the form are clamped.
            m_listLines = std::clamp(ptext::Atoi(value), 1, 100);
        } else if (it.key().compare(u"selectbox.width", Qt::CaseInsensitive) == 0) {
            // The unit is read from the value's last two letters: "2.5cm" gives centimetres. Any
            // other ending, a bare number included, counts as millimetres.
            const QString suffix = it.value().right(2).toLower();
            const int unit = suffix == u"cm" ? kUnitCentimetre
                : suffix == u"pt"            ? kUnitPoint
                : suffix == u"in"            ? kUnitInch
                                             : kUnitMillimetre;
            // The number is clamped to 0..10000 before the conversion at 96 dpi. The result,
            // scaled by the site's zoom, is clamped again to 0..20000 pixels, so an absurd width
            // stays finite.
            const int length = std::clamp(ptext::Atoi(value), 0, 10000);
            const double scale = site ? site->GetScale() : 1.0;
            m_listWidth = std::clamp(int(LengthToDevice(unit, length, 96, 96) * scale), 0, 20000);
        }
    }
    if (site) {
        // The opener lives in the site's window, not in the field, so its geometry is given in
        // scrolled view coordinates and must be moved again by PlaceOwnWindows on every scroll.
        m_opener = new COpenerButton(
            COpenerButton::Icon::Arrow, [this] { OnOpenerPressed(); }, site->WindowParent());
        m_opener->setGeometry(OpenerRect().translated(-site->ScrollPosition()));
        // A field that is read-only or hidden shows no opener. UpdateChildWindow keeps the same
        // rule later.
        m_opener->setVisible(IsEditable() && props->IsVisible());
    }
    return true;
}

QRect CComboboxControl::OpenerRect() const
{
    const IControlSite* site = GetSite();
    if (!site) {
        return QRect();
    }
    // Without a site there is no view rectangle, and the empty rect makes the opener's geometry
    // empty too.
    return OpenerRectInField(site->ControlRectToView(GetRect()));
}

void CComboboxControl::PlaceOwnWindows(QPoint scroll)
{
    const IControlSite* site = GetSite();
    if (!site) {
        return;
    }
    if (m_opener) {
        m_opener->setGeometry(OpenerRect().translated(-scroll));
    }
    if (m_list) {
        const QRect r = site->ControlRectToView(GetRect());
        // The list hangs from the field's bottom-left corner, as OpenList placed it, shifted by
        // the same scroll as the opener.
        m_list->move(QPoint(r.left(), r.top() + r.height()) - scroll);
    }
}

void CComboboxControl::UpdateChildWindow(bool show)
{
    CTextControl::UpdateChildWindow(show);
    if (m_opener) {
        // The opener is never shown for a field that cannot be edited, even when its window is.
        m_opener->setVisible(show && IsEditable());
    }
}

QStringList CComboboxControl::EntryTexts() const
{
    // Row 0 is always the empty entry, so list rows and EntryTexts indexes match. ChoiceOf treats
    // row 0 as clearing the field.
    QStringList texts {QString()};
    const CSelect* select = SelectOf(*this);
    if (!select) {
        return texts;
    }
    if (m_listKind == 1) {
        QStringList items = select->GetItemTexts();
        if (m_sort) {
            items.sort();
        }
        texts += items;
    } else {
        QStringList items;
        for (const auto& item : select->GetItemList()) {
            // Kind 0 shows each item as key and text, "A -- Alpha". ChoiceOf and OpenList find
            // items again by building this same string.
            items.append(QStringLiteral("%1 -- %2").arg(item.key, item.text));
        }
        if (m_sort) {
            items.sort();
        }
        texts += items;
    }
    return texts;
}

QListWidget* CComboboxControl::List() const
{
    return m_list.data();
}

void CComboboxControl::OnOpenerPressed()
{
    IControlSite* site = GetSite();
    if (!site) {
        return;
    }
    // A second press while the list is open closes it unchanged, so the opener toggles.
    if (m_list) {
        CloseList();
        return;
    }
    // The field being edited is committed directly; the press makes no
    // other control active.
    site->LeaveOtherControl(*this);
    Activate();
    // Activate comes before OpenList so the list opens for the field now being edited, which
    // CloseList later gives the focus back to.
    OpenList();
}

void CComboboxControl::OpenList()
{
    IControlSite* site = GetSite();
    // A second call while the list is open does nothing, so F4 or Alt+Down in an open list keeps
    // it as it is.
    if (!site || m_list) {
        return;
    }
    const QRect r = site->ControlRectToView(GetRect());
    auto* list = new CListPopup(*this, site->WindowParent());
    m_list = list;
    const QStringList entries = EntryTexts();
    // The list shows what a message carries of each of the form's entries,
    // and is as wide as they are; a choice takes its whole entry by its row.
    int widest = 0;
    const QFontMetrics metrics(list->font());
    for (const QString& entry : entries) {
        // Only the shown text is cut. ChoiceOf reads the full entry from EntryTexts by row, so a
        // choice stores the whole value even when the list shows it shortened.
        const QString shown = CutForMessage(entry);
        list->addItem(shown);
        widest = std::max(widest, metrics.horizontalAdvance(shown));
    }
    // Readers name the list by its field and the empty entry by what it is.
    list->setAccessibleName(Accessibility().name);
    // Row 0 always exists, because EntryTexts starts with the empty string.
    list->item(0)->setData(Qt::AccessibleTextRole, QCoreApplication::translate("CComboboxControl", "(empty)"));
    // The entry of the value the field holds (a list of keys and texts shows
    // it as "key -- text"), else the first entry that begins with its text.
    const QString current = GetEditText();
    int selected = 0;
    const CSelect* select = SelectOf(*this);
    if (m_listKind == 0 && select && !current.isEmpty()) {
        for (const auto& item : select->GetItemList()) {
            if ((select->m_idControl.isEmpty() ? item.key : item.text) == current) {
                // indexOf gives -1 when sorting or cutting made no entry match, and max keeps the
                // empty row then. Without an id control the field holds the key; with one it holds
                // the text.
                selected = std::max(0, int(entries.indexOf(QStringLiteral("%1 -- %2").arg(item.key, item.text))));
                break;
            }
        }
    }
    // The prefix search only runs while no exact match was found. For kind 1 it is the only
    // search: a field holding "B" selects the first entry starting with "B", compared without
    // case.
    for (int i = 1; i < entries.size() && !current.isEmpty() && selected == 0; ++i) {
        if (entries[i].startsWith(current, Qt::CaseInsensitive)) {
            selected = i;
            break;
        }
    }
    list->setCurrentRow(selected);
    if (m_itemHeight == 0) {
        // The row height is measured once, on the first open, and kept. The max guards against a
        // zero hint turning the list's height to nothing.
        m_itemHeight = std::max(1, list->sizeHintForRow(0));
    }
    const int count = int(entries.size());
    // The count includes the empty entry, and one extra row is added. For 3 items and the default
    // 7 lines, min(7, 4) + 1 gives 5 rows; for 10 items it gives 8.
    const int height = (std::min(m_listLines, count) + 1) * m_itemHeight;
    int right = r.left() + r.width() + 16;
    if (m_listWidth != -1) {
        right = r.left() + m_listWidth;
    } else {
        // Without a width from the form, the list is at least the field plus 16 pixels. It widens
        // to the widest shown entry plus 4, and another 16 when more entries than lines need a
        // scroll bar. With a 200 px field, a widest entry of 300 px and 11 entries over 7 lines,
        // this gives 320 px.
        right = std::max({right, r.left() + widest + 4 + (count > m_listLines ? 16 : 0)});
    }
    list->setGeometry(
        QRect(r.left(), r.top() + r.height(), right - r.left(), height).translated(-site->ScrollPosition()));
    list->show();
    list->raise();
    // The focus must be in the list before the event below is sent, or hasFocus fails and the
    // reader gets no entry.
    list->setFocus(Qt::PopupFocusReason);
    // The list tells readers of its own focus; the entry chosen so far
    // follows it.
    if (QAccessible::isActive() && list->hasFocus()) {
        QAccessibleEvent event(list, QAccessible::Focus);
        // The child index is the list row, so a field holding "B" in a list of A, B, C announces
        // child 2.
        event.setChild(selected);
        QAccessible::updateAccessibility(&event);
    }
}

void CComboboxControl::DropPopup()
{
    if (m_list) {
        m_list->hide();
        // deleteLater, not delete, because DropPopup can run from inside the list's own key or
        // mouse handler. The pointer is cleared at once, so IsListOpen turns false immediately.
        m_list->deleteLater();
        m_list = nullptr;
    }
}

void CComboboxControl::CloseList()
{
    // The field takes the focus back before the list goes: the list never
    // hands it on to a window beside it.
    IControlSite* site = GetSite();
    if (site) {
        // Taking the focus back first keeps it from moving to some other window when the focused
        // list is hidden.
        site->TakeFocusFromPopup();
    }
    DropPopup();
    if (site) {
        // Reloading after the list is gone gives the field back the stored value. An Esc therefore
        // leaves the field showing what it held.
        site->ReloadValues();
    }
}

QWidget* CComboboxControl::GetPopupWindow() const
{
    return m_list.data();
}

CComboboxControl::Choice CComboboxControl::ChoiceOf(int row) const
{
    const QStringList entries = EntryTexts();
    Choice choice;
    // Row 0, a negative row or a row past the end gives an empty value and key, which Apply stores
    // as a cleared field.
    if (row <= 0 || row >= entries.size()) {
        return choice;
    }
    const QString entry = entries[row];
    const CSelect* select = SelectOf(*this);
    if (m_listKind == 0 && select) {
        for (const auto& item : select->GetItemList()) {
            if (QStringLiteral("%1 -- %2").arg(item.key, item.text) == entry) {
                choice.key = item.key;
                // Without an id control the key is the value. With one, the text is the value and
                // the key goes to the id control's field.
                choice.value = select->m_idControl.isEmpty() ? item.key : item.text;
                return choice;
            }
        }
    }
    // Kind 1 entries, and any kind 0 entry no item matches, store the entry's text as it stands.
    choice.value = entry;
    return choice;
}

void CComboboxControl::Apply(const Choice& choice)
{
    IControlSite* site = GetSite();
    const QString before = GetValue();
    // The document's flag is read before storing, so a change made only in the id control's field
    // is still seen below.
    const bool wasModified = site && site->Document().IsModified();
    // The person's choice is taken as chosen, as typing is.
    m_heldValue.clear();
    SetValue(choice.value);
    StoreValue(ValueSource::Typed);
    const CSelect* select = SelectOf(*this);
    if (site && m_listKind == 0 && select && !select->m_idControl.isEmpty()) {
        // An empty choice passes an empty key, so choosing the empty entry clears the id control's
        // field too.
        site->SetValueByName(select->m_idControl, choice.key);
    }
    // Only a choice that changes a value (its own or its key's field) is a
    // change: the entry the field holds chosen again leaves the record as
    // it was.
    if (site && (GetValue() != before || site->Document().IsModified() != wasModified)) {
        site->Document().SetModifiedFlag(true);
        site->Document().OnDataChanged();
    }
}

void CComboboxControl::Choose(int row)
{
    // A negative row, from a click off the entries, skips the choice, but the list is still
    // closed.
    if (row >= 0) {
        Apply(ChoiceOf(row));
    }
    CloseList();
}

void CComboboxControl::Step(int direction)
{
    const QStringList entries = EntryTexts();
    // A select without items gives only the empty entry, and there is nothing to step through.
    if (entries.size() <= 1) {
        return;
    }
    // Each entry's value as choosing it would store.
    QStringList values;
    for (int i = 1; i < entries.size(); ++i) {
        // The values are compared as choosing would store them: keys or texts for kind 0, not the
        // "key -- text" strings.
        values.append(ChoiceOf(i).value);
    }
    // Unformat is applied to both sides, so a value shown formatted still matches its entry.
    const QString current = Unformat(GetEditText());
    int row = 0;
    if (current.isEmpty()) {
        // From an empty field, direction 1 goes to the first entry (row 1) and direction 0 to the
        // last. With A, B, C that is A or C.
        row = direction == 1 ? 1 : int(values.size());
    } else {
        // values[i] sits at list row i + 1. From B (i = 1), direction 1 gives row 3, C, and
        // direction 0 gives row 1, A. From C with direction 1, or from A with direction 0, row 0
        // clears the field. A value no entry holds also leaves row 0, so it is cleared. With no
        // break, the last matching entry wins.
        for (int i = 0; i < values.size(); ++i) {
            if (Unformat(values[i]) == current) {
                if (direction == 1 && i + 1 < values.size()) {
                    row = i + 2;
                } else if (direction == 0 && i > 0) {
                    row = i;
                } else {
                    row = 0;
                }
            }
        }
    }
    Apply(ChoiceOf(row));
    if (IControlSite* site = GetSite()) {
        // The reload makes the field show the stored value at once, as after a choice in the list.
        site->ReloadValues();
    }
}

bool CComboboxControl::HandleKey(QKeyEvent* event)
{
    // The keypad flag is dropped so the arrows and F4 of the number pad work as the main keys do.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // These keys are reported handled even when OpenList returns early without a site, so the view
    // never moves the caret for them.
    if ((event->key() == Qt::Key_Down && modifiers == Qt::AltModifier) || (event->key() == Qt::Key_F4 && !modifiers)) {
        OpenList();
        return true;
    }
    if (!modifiers && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // Up passes 1 and Down 0, the directions Step expects.
        Step(event->key() == Qt::Key_Up ? 1 : 0);
        return true;
    }
    return false;
}

bool CComboboxControl::Validate(bool showMessages)
{
    const QString text = GetEditText();
    // A blank field always passes, so a tooltip set by an earlier failed check stays until a
    // non-blank value passes.
    if (text.trimmed().isEmpty()) {
        return true;
    }
    bool ok = true;
    const CSelect* select = SelectOf(*this);
    IControlSite* site = GetSite();
    // Only a select with a mandatory condition and a mandatory value of 0 restricts the text to
    // its entries. Any other text passes.
    if (site && select && select->GetMandatoryCondition() && select->GetMandatoryValue() == 0) {
        ok = false;
        if (m_listKind == 1) {
            const QString v = Unformat(text);
            for (const QString& item : select->GetItemTexts()) {
                // Kind 1 compares values unformatted, and an unformatted value that comes out
                // empty never matches.
                ok = ok || (!v.isEmpty() && Unformat(item) == v);
            }
        } else {
            for (const auto& item : select->GetItemList()) {
                // Kind 0 compares the raw text with what a choice would store: the key without an
                // id control, the text with one.
                ok = ok || (select->m_idControl.isEmpty() ? item.key : item.text) == text;
            }
        }
    }
    if (ok) {
        // The help text the view gave the field, as a text field's: one its
        // document's budget left out stays out.
        SetValidationTooltip(GetHelpText());
        return true;
    }
    // The tooltip changes even when showMessages is false, so a silent check still marks the
    // field.
    SetValidationTooltip(LoadString(IDS_SELECTION_REQUIRED));
    if (showMessages && site) {
        site->Messages().Show(IDS_SELECTION_REQUIRED, {}, MessageIcon::Warning);
    }
    return false;
}

void RegisterComboboxControl()
{
    // The factory passes the control's list text through, so the kind is fixed when the control is
    // made.
    RegisterControlCreator(kControlCombobox, [](IControlSite&, CControlProps&, const ControlCreation& creation) {
        return std::unique_ptr<CControl>(std::make_unique<CComboboxControl>(creation.listText));
    });
}
