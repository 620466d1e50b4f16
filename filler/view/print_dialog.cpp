/*
 * Extends the system print dialog with a tab of instance choices and a fit checkbox, and gathers
 * everything into a PrintChoices. The constructor builds the tab and wires the radio group and
 * checkbox to member state, and SetInstanceRange keeps the checked button, m_instanceRange and the
 * number box's enabled state in step. The instance number is checked when focus leaves the box and
 * again in accept, which keeps the dialog open on a bad number. accept then moves copies and
 * collation out of the printer, so Choices reflects them only after OK.
 */
#include "filler/view/print_dialog.h"

#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>

CPrintDialogX::CPrintDialogX(QPrinter* printer, IMessageSink& messages, QWidget* parent)
    : QPrintDialog(printer, parent)
    , m_messages(messages)
{
    setOption(QAbstractPrintDialog::PrintPageRange, true);
    setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    setOption(QAbstractPrintDialog::PrintCollateCopies, true);

    m_tab = new QWidget;
    // Named apart from the system dialog's own "Options" tab: a reader
    // meets two tabs, each by its own name.
    m_tab->setWindowTitle(tr("Form Options"));
    auto* layout = new QVBoxLayout(m_tab);
    auto* group = new QGroupBox(tr("Print instance wise"), m_tab);
    auto* groupLayout = new QVBoxLayout(group);
    m_instances = new QButtonGroup(group);
    // Each id serves as the button's object name and its group id, which SetInstanceRange uses to
    // find the button again.
    const std::pair<int, const char*> choices[] = {
        {kPrintAll, QT_TR_NOOP("P&rint All")},
        {kPrintCurrent, QT_TR_NOOP("Print c&urrent")},
        {kPrintInstance, QT_TR_NOOP("Print &instance")},
    };
    auto* instanceRow = new QHBoxLayout;
    for (const auto& [id, text] : choices) {
        auto* button = new QRadioButton(tr(text), group);
        button->setObjectName(QString::number(id));
        m_instances->addButton(button, id);
        // Only "Print instance" shares a row with the number box; the other two buttons stack in
        // the group.
        if (id == kPrintInstance) {
            instanceRow->addWidget(button);
        } else {
            groupLayout->addWidget(button);
        }
    }
    m_number = new QLineEdit(group);
    m_number->setObjectName(QString::number(kInstanceNumber));
    // The validator accepts 0 to 999999; the real range of 1 to the instance count is enforced
    // only by TakeInstanceNumber, so 0 gets past here but is refused there.
    m_number->setValidator(new QIntValidator(0, 999999, m_number));
    m_number->installEventFilter(this);
    instanceRow->addWidget(m_number);
    groupLayout->addLayout(instanceRow);
    layout->addWidget(group);
    m_fit = new QCheckBox(tr("Shrink Output To Printable Area"), m_tab);
    m_fit->setObjectName(QString::number(kFit));
    layout->addWidget(m_fit);
    layout->addStretch();
    setOptionTabs({m_tab});

    // Checked by a click, a key or a reader's action (which toggles the
    // button without a click).
    connect(m_instances, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Switching buttons also emits the unchecked button's toggle with false; ignoring it sets
        // the range once per change.
        if (checked) {
            SetInstanceRange(id == kPrintAll ? PrintChoices::kAllInstances
                    : id == kPrintInstance   ? PrintChoices::kOneInstance
                                             : PrintChoices::kCurrentInstance);
        }
    });
    connect(m_fit, &QCheckBox::toggled, this, [this](bool on) { m_fitToPage = on; });
    m_number->setText(QString::number(m_chosenInstance));
    // Runs after the connect, so the lambda also fires and sets the same range; this also disables
    // the number box until "Print instance" is chosen.
    SetInstanceRange(PrintChoices::kCurrentInstance);
}

void CPrintDialogX::SetFitToPage(bool fit)
{
    m_fitToPage = fit;
    m_fit->setChecked(fit);
}

void CPrintDialogX::SetPageCount(int count)
{
    // A count of 0 or less becomes 1, so setMinMax and setFromTo always get a range of at least 1
    // to 1.
    m_pageCount = count < 1 ? 1 : count;
    setMinMax(1, m_pageCount);
    printer()->setFromTo(1, m_pageCount);
}

void CPrintDialogX::SetInstanceRange(int range)
{
    m_instanceRange = range;
    const int id = range == PrintChoices::kAllInstances ? kPrintAll
        : range == PrintChoices::kOneInstance           ? kPrintInstance
                                                        : kPrintCurrent;
    if (QAbstractButton* button = m_instances->button(id)) {
        button->setChecked(true);
    }
    m_number->setEnabled(range == PrintChoices::kOneInstance);
}

bool CPrintDialogX::TakeInstanceNumber()
{
    bool ok = false;
    const int n = m_number->text().trimmed().toInt(&ok);
    if (!ok || n < 1 || n > m_instanceCount) {
        m_messages.Show(IDS_PRINT_INSTANCE_RANGE, {QString::number(m_instanceCount)}, MessageIcon::Warning);
        m_number->setFocus();
        m_number->selectAll();
        return false;
    }
    m_chosenInstance = n;
    return true;
}

bool CPrintDialogX::eventFilter(QObject* watched, QEvent* event)
{
    // After reject no warning appears for a bad number being abandoned; the result is ignored, so
    // leaving the box only warns and never holds the focus.
    if (watched == m_number && event->type() == QEvent::FocusOut && !m_cancelled && m_number->isEnabled()
        && isVisible()) {
        TakeInstanceNumber();
    }
    return QPrintDialog::eventFilter(watched, event);
}

void CPrintDialogX::accept()
{
    // A refusal returns before QPrintDialog::accept, so the dialog stays open with the number
    // selected.
    if (m_instanceRange == PrintChoices::kOneInstance && !TakeInstanceNumber()) {
        return;
    }
    m_fitToPage = m_fit->isChecked();
    QPrintDialog::accept();
    // The print path prints the copies itself.
    m_copies = printer()->copyCount();
    m_collate = printer()->collateCopies();
    // Leaves the printer making one copy while m_copies keeps the request, e.g. 3, for the print
    // path.
    printer()->setCopyCount(1);
}

void CPrintDialogX::reject()
{
    m_cancelled = true;
    QPrintDialog::reject();
}

PrintChoices CPrintDialogX::Choices() const
{
    PrintChoices choices;
    choices.instanceMode = m_instanceRange;
    choices.instanceNumber = m_chosenInstance;
    choices.copies = m_copies;
    choices.collate = m_collate;
    choices.fit = m_fitToPage;
    choices.currentPageOnly = printRange() == QAbstractPrintDialog::CurrentPage;
    // Outside a page range the span is the whole document, e.g. 1 to 5 for five pages, even in
    // current-page mode, where currentPageOnly marks the choice.
    if (printRange() == QAbstractPrintDialog::PageRange) {
        choices.fromPage = fromPage();
        choices.toPage = toPage();
    } else {
        choices.fromPage = 1;
        choices.toPage = m_pageCount;
    }
    return choices;
}
