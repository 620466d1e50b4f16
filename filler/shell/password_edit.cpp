/*
 * Gives screen readers a password's length but never its characters. The first CPasswordEdit built
 * installs, once per process, a factory that gives each such edit an accessible interface whose
 * value and text ranges are kMaskCharacter repeated. It also installs an event filter that swaps
 * the edit's text and value change events for masked copies of the same position and size.
 */
#include "filler/shell/password_edit.h"

#include "filler/widgets/accessible_events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>

namespace {

// Only the count survives: a six-character password becomes six mask characters.
QString Masked(qsizetype count)
{
    return QString(count, QChar(CPasswordEdit::kMaskCharacter));
}

// The password edit as a reader knows it: a password text whose characters
// are all masking characters.
class CPasswordEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CPasswordEditAccessible(CPasswordEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface) {
            // Readers reach the masked text methods below through this cast; every other interface
            // comes from the widget base.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // The value is the mask of the real length; names, descriptions and other kinds come
            // from the base.
            return Masked(Edit()->text().size());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Edit()->isReadOnly();
        state.readOnly = Edit()->isReadOnly();
        state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    // Text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // Offsets are those of the real text, which line up with the masked text since both have
        // the same length; only selection 0 exists, and no selection reports 0 to 0.
        if (selectionIndex == 0 && Edit()->hasSelectedText()) {
            *startOffset = int(Edit()->selectionStart());
            *endOffset = *startOffset + int(Edit()->selectionLength());
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            Edit()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) {
            Edit()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return int(Edit()->cursorPosition()); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        // A negative end means the text's end, and both ends are clamped: with 5 characters,
        // text(1, 3) gives 2 masks, text(4, 9) gives 1 and text(3, 1) gives none.
        endOffset = std::clamp(endOffset < 0 ? count : endOffset, startOffset, count);
        return Masked(endOffset - startOffset);
    }
    int characterCount() const override { return int(Edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        (void)offset;
        // No geometry is given: an empty rectangle, -1 for any point, and scrolling does nothing.
        return {};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        (void)point;
        return -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        (void)startIndex;
        (void)endIndex;
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    CPasswordEdit* Edit() const { return static_cast<CPasswordEdit*>(widget()); }
};

QAccessibleInterface* PasswordEditFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CPasswordEdit") && object && object->isWidgetType()) {
        return new CPasswordEditAccessible(static_cast<CPasswordEdit*>(object));
    }
    return nullptr;
}

// Stays for the program's life once a password edit was made.
CAccessibleEventFilter* g_masking = nullptr;

void PassOnMasked(QAccessibleEvent* event)
{
    g_masking->PassOn(event);
}

// The changes of a password edit's text go on as masking characters.
bool MaskPasswordTexts(QAccessibleEvent* event)
{
    QObject* object = event->object();
    // Only a CPasswordEdit's events are masked; those of other objects, and its other event kinds,
    // return false.
    if (!qobject_cast<CPasswordEdit*>(object)) {
        return false;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        // The copy keeps the position and the count: typing a character at offset 3 sends one mask
        // inserted at 3.
        QAccessibleTextInsertEvent masked(object, inserted->changePosition(), Masked(inserted->textInserted().size()));
        PassOnMasked(&masked);
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(object, removed->changePosition(), Masked(removed->textRemoved().size()));
        PassOnMasked(&masked);
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        // Both sides are masked by their own size, so a setText that replaces 5 characters with 5
        // sends 5 masks removed and 5 inserted.
        QAccessibleTextUpdateEvent masked(object, updated->changePosition(), Masked(updated->textRemoved().size()),
            Masked(updated->textInserted().size()));
        PassOnMasked(&masked);
        break;
    }
    case QAccessible::ValueChanged: {
        // The value is taken from the edit's current text and masked to its length.
        QAccessibleValueChangeEvent masked(object, Masked(static_cast<CPasswordEdit*>(object)->text().size()));
        PassOnMasked(&masked);
        break;
    }
    default:
        return false;
    }
    return true;
}

bool g_installed = false;

} // namespace

void InstallPasswordEditAccessibility()
{
    if (!g_installed) {
        // Set first, so every later call, from any edit, does nothing.
        g_installed = true;
        QAccessible::installFactory(&PasswordEditFactory);
        g_masking = new CAccessibleEventFilter(&MaskPasswordTexts);
    }
}

bool PasswordEditAccessibilityInstalled()
{
    return g_installed;
}

CPasswordEdit::CPasswordEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Installing before setEchoMode puts the masking in place before this edit raises any
    // accessibility event.
    InstallPasswordEditAccessibility();
    setEchoMode(QLineEdit::Password);
}
