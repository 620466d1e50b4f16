/*
 * Builds a tabbed dialog over OK, Cancel, Apply and Help. One table of help texts serves the
 * tooltips and What's This texts set on the buttons and the F1 lookup in HelpText. The texts are
 * translated when they are used, so a language change only needs SetButtonHelp to run again.
 */
#include "filler/shell/prop_sheet.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

// QT_TRANSLATE_NOOP only marks the text for translation in the "CPropSheetEx" context; tr()
// translates it where it is used.
struct ButtonHelp {
    QDialogButtonBox::StandardButton button;
    const char* text;
};

const ButtonHelp kButtonHelp[] = {
    {QDialogButtonBox::Ok,
        QT_TRANSLATE_NOOP("CPropSheetEx", "Closes the dialog box and saves the changed you have made")},
    {QDialogButtonBox::Cancel,
        QT_TRANSLATE_NOOP("CPropSheetEx", "Closes the dialog box and does not save the changed you have made")},
    {QDialogButtonBox::Help, QT_TRANSLATE_NOOP("CPropSheetEx", "Provides help for the page")},
    {QDialogButtonBox::Apply, QT_TRANSLATE_NOOP("CPropSheetEx", "Saves the changes and does not close the dialogbox")},
};

} // namespace

CPropSheetEx::CPropSheetEx(const QString& caption, QWidget* parent, int selectedPage)
    : QDialog(parent)
    , m_tabs(new QTabWidget(this))
    , m_buttons(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this))
    , m_selectedPage(selectedPage)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The Help button starts What's This mode, in which the next click on a control shows that
    // control's text.
    connect(m_buttons->button(QDialogButtonBox::Help), &QPushButton::clicked, this,
        [] { QWhatsThis::enterWhatsThisMode(); });
    // Runs once here, and again on every language change.
    SetButtonHelp();
}

QPushButton* CPropSheetEx::ApplyButton() const
{
    return m_buttons->button(QDialogButtonBox::Apply);
}

void CPropSheetEx::SetButtonHelp()
{
    // Qt's own Apply has no shortcut letter; the sheet's has one.
    if (QPushButton* apply = m_buttons->button(QDialogButtonBox::Apply)) {
        // Setting this text replaces Qt's own, so it is set again after a language change with the
        // rest of the texts.
        apply->setText(tr("&Apply"));
    }
    for (const ButtonHelp& help : kButtonHelp) {
        if (QPushButton* button = m_buttons->button(help.button)) {
            const QString text = tr(help.text);
            button->setToolTip(text);
            button->setWhatsThis(text);
        }
    }
}

void CPropSheetEx::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        SetButtonHelp();
    }
    QDialog::changeEvent(event);
}

void CPropSheetEx::AddPage(QWidget* page, const QString& title)
{
    m_tabs->addTab(page, title);
    // The page is made current only when its index equals selectedPage. With selectedPage 1, the
    // first page (index 0) stays current until the second one is added. A selectedPage past the
    // last page never matches, and the first page stays current.
    if (m_tabs->count() - 1 == m_selectedPage) {
        m_tabs->setCurrentIndex(m_selectedPage);
    }
}

QString CPropSheetEx::HelpText(const QDialogButtonBox* buttons, const QWidget* button)
{
    for (const ButtonHelp& help : kButtonHelp) {
        // A null box or widget matches nothing and gives an empty text.
        if (buttons && button && buttons->button(help.button) == button) {
            return tr(help.text);
        }
    }
    return {};
}

void CPropSheetEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        QWidget* focus = focusWidget();
        // When nothing has focus, focus is null; HelpText then returns empty and focus is never
        // used.
        const QString text = HelpText(m_buttons, focus);
        if (!text.isEmpty()) {
            QWhatsThis::showText(focus->mapToGlobal(focus->rect().center()), text, focus);
        }
        // The request counts as answered either way.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
