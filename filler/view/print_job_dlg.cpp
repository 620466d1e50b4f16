/*
 * Builds the print job settings dialog: one CPrintJobTab per visible form page, each editing one
 * CPrintPage entry of the job. The dialog constructor creates the tabs in page order, loads every
 * tab, and only then runs LockToPreviousPage on each, so every tab can read its predecessor's
 * finished duplex state. Duplex pairing links neighbouring tabs: ApplyDuplexToNextPage makes the
 * next tab TakeFrom this one, and Release undoes that with the printer, tray and duplex remembered
 * at lock time. On OK, accept runs OnApply on the tabs in order and stops at the first refused
 * scale.
 */
#include "filler/view/print_job_dlg.h"

#include "filler/document/print_job.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/view/pxt_view.h"
#include "platform/text/number.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The parsed number is not range-checked here; OnApply clamps it.
int ReadInt(const QLineEdit* edit)
{
    return ptext::Atoi(edit->text().toStdU16String());
}

// Any text that is neither empty nor "simplex" (in any case) counts as pairing, so "vertical",
// "HORIZONTAL" and also an unknown word all pair.
bool IsPairing(const QString& duplex)
{
    return !duplex.isEmpty() && duplex.compare(u"simplex", Qt::CaseInsensitive) != 0;
}

} // namespace

// Every control is parented to the tab, so Qt deletes the controls with the tab. The overlay box
// is created disabled, and fit can only be enabled while overlay is checked.
CPrintJobTab::CPrintJobTab(CPrintJobDlg& sheet, CPrintPage& entry, IJobPrinters& printers, IMessageSink& messages)
    : m_sheet(sheet)
    , m_entry(entry)
    , m_printers(printers)
    , m_messages(messages)
    , m_printer(new QComboBox(this))
    , m_tray(new QComboBox(this))
    , m_copies(new QLineEdit(this))
    , m_pageNumber(new QLabel(this))
    , m_marginLeft(new QLineEdit(this))
    , m_marginTop(new QLineEdit(this))
    , m_scale(new QLineEdit(this))
    , m_fit(new QCheckBox(tr("Fit to page"), this))
    , m_overlay(new QCheckBox(tr("Print overlay"), this))
    , m_confirmation(new QCheckBox(tr("Needs Confirmation"), this))
    , m_duplex(new QCheckBox(tr("Append next page duplex"), this))
    , m_vertical(new QRadioButton(tr("Vertical duplex"), this))
    , m_horizontal(new QRadioButton(tr("Horizontal duplex"), this))
{
    auto* form = new QFormLayout;
    form->addRow(tr("Printer:"), m_printer);
    form->addRow(tr("Tray:"), m_tray);
    form->addRow(tr("Number of &copies:"), m_copies);
    form->addRow(tr("Page number:"), m_pageNumber);
    form->addRow(tr("Margin left:"), m_marginLeft);
    form->addRow(tr("Margin top:"), m_marginTop);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(m_scale);
    scaleRow->addWidget(new QLabel(QStringLiteral("%"), this));
    form->addRow(tr("Change Scale by:"), scaleRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QWidget* w :
        std::initializer_list<QWidget*> {m_fit, m_overlay, m_confirmation, m_duplex, m_vertical, m_horizontal}) {
        layout->addWidget(w);
    }
    layout->addStretch();
    m_overlay->setEnabled(false);

    // clicked and activated fire on user action and on click(), not on setChecked or
    // setCurrentIndex, so the programmatic changes made by Load, TakeFrom and Release never
    // re-enter these handlers.
    connect(m_fit, &QCheckBox::clicked, this, [this] { UpdateControlStates(); });
    connect(m_overlay, &QCheckBox::clicked, this, [this] { UpdateControlStates(); });
    connect(m_duplex, &QCheckBox::clicked, this, [this] {
        UpdateControlStates();
        ApplyDuplexToNextPage();
    });
    connect(m_vertical, &QRadioButton::clicked, this, [this] { ApplyDuplexToNextPage(); });
    connect(m_horizontal, &QRadioButton::clicked, this, [this] { ApplyDuplexToNextPage(); });
    // A new printer refills the trays with no wanted tray, which selects the first one; the tab
    // paired behind this one then follows.
    connect(m_printer, &QComboBox::activated, this, [this] {
        FillTrays(QString());
        ApplyDuplexToNextPage();
    });
    connect(m_tray, &QComboBox::activated, this, [this] { ApplyDuplexToNextPage(); });
}

void CPrintJobTab::Load()
{
    m_printer->clear();
    m_printer->addItems(m_printers.EnumeratePrinters());
    // The printer is matched without regard to case, e.g. "office" selects "Office"; with no
    // match, the first printer that addItems selected stays current.
    for (int i = 0; i < m_printer->count(); ++i) {
        if (m_printer->itemText(i).compare(m_entry.m_printer, Qt::CaseInsensitive) == 0) {
            m_printer->setCurrentIndex(i);
            break;
        }
    }
    // Trays are filled only after the printer is set, because the tray list depends on it.
    FillTrays(m_entry.m_tray);
    m_copies->setText(QString::number(m_entry.m_copies));
    m_pageNumber->setText(QString::number(m_entry.m_pageNumber));
    m_marginLeft->setText(QString::number(m_entry.m_marginLeft));
    m_marginTop->setText(QString::number(m_entry.m_marginTop));
    // The scale is shown with three decimals, e.g. 12.9 becomes "12.900".
    m_scale->setText(QString::fromStdString(ptext::FormatFixed(m_entry.m_scale, 3)));
    m_fit->setChecked(m_entry.m_fitToPage != 0);
    m_overlay->setChecked(m_entry.m_overlay != 0);
    m_confirmation->setChecked(m_entry.m_confirmation != 0);
    // Any mode other than vertical or horizontal, such as "simplex", leaves the duplex box
    // unchecked.
    const bool vertical = m_entry.m_duplexMode.compare(u"vertical", Qt::CaseInsensitive) == 0;
    const bool horizontal = m_entry.m_duplexMode.compare(u"horizontal", Qt::CaseInsensitive) == 0;
    m_duplex->setChecked(vertical || horizontal);
    m_vertical->setChecked(vertical);
    m_horizontal->setChecked(horizontal);
    // Runs last so the enabled states match the loaded values; it also unchecks fit when overlay
    // is off, so FitToPage=true with the overlay off shows fit unchecked.
    UpdateControlStates();
}

void CPrintJobTab::FillTrays(const QString& tray)
{
    m_tray->clear();
    m_trays.clear();
    // With no printers, currentIndex is -1 and the tray list stays empty.
    if (m_printer->currentIndex() >= 0) {
        m_trays = m_printers.GetTrays(m_printer->currentText());
    }
    for (const auto& [keyword, name] : m_trays) {
        // The display name is shown, and the keyword is kept as the item data.
        m_tray->addItem(name, keyword);
    }
    // The tray is looked up by name first; when that gives a negative result, its text is read as
    // a number. Either way the number is 1-based: "2" with two trays selects index 1, while a
    // number outside 1 to count falls back to the first tray, or to -1 when there are none.
    int number = FindPaperBinByName(tray, m_trays);
    if (number < 0) {
        number = ptext::Atoi(tray.toStdU16String());
    }
    m_tray->setCurrentIndex(number >= 1 && number <= m_tray->count() ? number - 1 : (m_tray->count() > 0 ? 0 : -1));
}

void CPrintJobTab::UpdateControlStates()
{
    // Fit is offered only together with the overlay, and a checked fit disables the scale field.
    if (!m_overlay->isChecked()) {
        m_fit->setChecked(false);
        m_fit->setEnabled(false);
    } else {
        m_fit->setEnabled(true);
    }
    m_scale->setEnabled(!m_fit->isChecked());
    if (m_duplex->isChecked()) {
        m_vertical->setEnabled(true);
        m_horizontal->setEnabled(true);
        // Vertical is the default side whenever duplex is on and horizontal is not chosen.
        if (!m_horizontal->isChecked()) {
            m_vertical->setChecked(true);
        }
    } else {
        // Both off: radio buttons of one group uncheck only without
        // exclusivity.
        m_vertical->setAutoExclusive(false);
        m_horizontal->setAutoExclusive(false);
        m_vertical->setChecked(false);
        m_horizontal->setChecked(false);
        m_vertical->setAutoExclusive(true);
        m_horizontal->setAutoExclusive(true);
        m_vertical->setEnabled(false);
        m_horizontal->setEnabled(false);
    }
}

// This text is what OnApply stores and what IsPairing tests.
QString CPrintJobTab::DuplexText() const
{
    if (!m_duplex->isChecked()) {
        return QStringLiteral("simplex");
    }
    return m_vertical->isChecked() ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

void CPrintJobTab::LockToPreviousPage()
{
    CPrintJobTab* previous = m_sheet.Previous(this);
    // Page 1 and the first tab have no sheet to be the back of; only the last tab gets its duplex
    // switched off there.
    if (m_entry.m_pageNumber == 1 || !previous) {
        if (m_sheet.IsLast(this)) {
            m_duplex->setChecked(false);
            UpdateControlStates();
            m_duplex->setEnabled(false);
        }
        return;
    }
    // The previous tab prints this page on its back, so this tab takes that tab's printer and
    // tray. A previous tab that was itself locked shows "simplex", so a back page never makes the
    // page after it a back page too.
    if (IsPairing(previous->DuplexText())) {
        TakeFrom(*previous);
        return;
    }
    if (m_sheet.IsLast(this)) {
        // The last tab never offers duplex.
        m_duplex->setChecked(false);
        UpdateControlStates();
        m_duplex->setEnabled(false);
    }
}

void CPrintJobTab::TakeFrom(CPrintJobTab& previous)
{
    // Only a free tab remembers its own settings; a tab that is locked again keeps the values it
    // had before its first lock, not the borrowed ones.
    if (m_printer->isEnabled()) {
        m_rememberedPrinter = m_printer->currentIndex();
        m_rememberedTray = m_tray->currentIndex();
        m_rememberedDuplex = DuplexText();
    }
    m_printer->setCurrentIndex(previous.m_printer->currentIndex());
    FillTrays(QString());
    // The min keeps the borrowed tray index within this tab's refilled list.
    m_tray->setCurrentIndex(std::min(previous.m_tray->currentIndex(), m_tray->count() - 1));
    m_printer->setEnabled(false);
    m_tray->setEnabled(false);
    // The back of a sheet cannot start a pair of its own.
    m_duplex->setChecked(false);
    UpdateControlStates();
    m_duplex->setEnabled(false);
}

void CPrintJobTab::Release()
{
    // A tab that is not locked has nothing to restore.
    if (m_printer->isEnabled()) {
        return;
    }
    m_printer->setEnabled(true);
    m_tray->setEnabled(true);
    if (m_rememberedPrinter >= 0) {
        m_printer->setCurrentIndex(m_rememberedPrinter);
    }
    // Refilling selects the first tray, and the remembered tray then replaces it while it is still
    // in the list.
    FillTrays(QString());
    if (m_rememberedTray >= 0 && m_rememberedTray < m_tray->count()) {
        m_tray->setCurrentIndex(m_rememberedTray);
    }
    // The last tab stays without duplex; every other tab gets back its own pairing. Release does
    // not pass anything on to the following tab; callers follow it with ApplyDuplexToNextPage.
    if (!m_sheet.IsLast(this)) {
        m_duplex->setEnabled(true);
        const bool pairing = IsPairing(m_rememberedDuplex);
        m_duplex->setChecked(pairing);
        if (pairing) {
            m_horizontal->setChecked(m_rememberedDuplex.compare(u"horizontal", Qt::CaseInsensitive) == 0);
            m_vertical->setChecked(!m_horizontal->isChecked());
        }
        UpdateControlStates();
    }
}

void CPrintJobTab::ApplyDuplexToNextPage()
{
    CPrintJobTab* next = m_sheet.Next(this);
    // The last tab never pairs, so nothing follows it.
    if (!next || m_sheet.IsLast(this)) {
        return;
    }
    if (m_duplex->isChecked()) {
        // A next tab that is already locked shows the forced "simplex", so its remembered choice
        // is carried over instead of being lost.
        const QString nextDuplex = next->m_printer->isEnabled() ? next->DuplexText() : next->m_rememberedDuplex;
        next->TakeFrom(*this);
        next->m_rememberedDuplex = nextDuplex;
        // The tab after the back page is free again.
        if (CPrintJobTab* after = m_sheet.Next(next)) {
            after->Release();
        }
    } else {
        // The freed next tab may pair again. In the test case, unticking page 1 frees page 2,
        // whose remembered horizontal pairing then locks page 3 to Office and Manual.
        next->Release();
        next->ApplyDuplexToNextPage();
    }
}

bool CPrintJobTab::ValidateScale()
{
    const ScaleCheck check = CheckScaleText(m_scale->text());
    if (check == ScaleCheck::Valid) {
        return true;
    }
    // "007" gives only the characters message, "400.5" only the range message, and "5e3" both, in
    // that order.
    if (check != ScaleCheck::OutOfRange) {
        m_messages.Show(IDS_PRINT_JOB_SCALE_CHARACTERS, {}, MessageIcon::Warning);
    }
    if (check == ScaleCheck::OutOfRange || check == ScaleCheck::BadCharactersAndAbove) {
        m_messages.Show(IDS_PRINT_JOB_SCALE_RANGE, {}, MessageIcon::Warning);
    }
    // Focusing and selecting the text let the user retype the value at once.
    m_scale->setFocus();
    m_scale->selectAll();
    return false;
}

bool CPrintJobTab::OnApply()
{
    // A refused scale returns before any field is written, so this tab's entry stays unchanged.
    if (!ValidateScale()) {
        return false;
    }
    m_entry.m_printer = m_printer->currentText();
    m_entry.m_tray = m_tray->currentText();
    // Clamping keeps out-of-range input usable, e.g. 0 copies becomes 1 and a negative margin
    // becomes 0. The page number is shown in a label and is never written back.
    m_entry.m_copies = std::clamp(ReadInt(m_copies), 1, CPrintPage::kMaxCopies);
    m_entry.m_marginLeft = std::clamp(ReadInt(m_marginLeft), 0, CPrintPage::kMaxMargin);
    m_entry.m_marginTop = std::clamp(ReadInt(m_marginTop), 0, CPrintPage::kMaxMargin);
    double scale = 0.0;
    // CheckScaleText is called a second time only to read the value through its out parameter,
    // since ValidateScale already accepted the text.
    CheckScaleText(m_scale->text(), &scale);
    m_entry.m_scale = scale;
    m_entry.m_fitToPage = m_fit->isChecked() ? 1 : 0;
    m_entry.m_overlay = m_overlay->isChecked() ? 1 : 0;
    m_entry.m_confirmation = m_confirmation->isChecked() ? 1 : 0;
    m_entry.m_duplexMode = DuplexText();
    return true;
}

CPrintJobDlg::CPrintJobDlg(
    CPrintJob& job, const CForm& form, IJobPrinters& printers, IMessageSink& messages, CPXTView* view, QWidget* parent)
    : QDialog(parent)
    , m_job(job)
    , m_form(form)
    , m_view(view)
    , m_tabWidget(new QTabWidget(this))
{
    setWindowTitle(LoadString(IDS_PRINT_JOB_SETTINGS));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintJobDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintJobDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabWidget);
    layout->addWidget(buttons);

    // Every page gets an entry; only visible pages get a tab, the others
    // are not printed.
    PreparePrintJobEntries(job, form);
    for (int i = 0; i < form.GetPageCount(); ++i) {
        // Job entries are keyed by 1-based page number, while form pages are 0-based; the tab
        // title uses the page number, so hidden pages leave gaps such as Page 1 and Page 3.
        CPrintPage* entry = job.GetPage(i + 1);
        const CPage* page = form.GetPage(i);
        if (!entry || !page || page->GetVisibleState() == 0) {
            continue;
        }
        auto* tab = new CPrintJobTab(*this, *entry, printers, messages);
        m_tabs.push_back(tab);
        m_tabWidget->addTab(tab, QStringLiteral("%1 %2").arg(LoadString(IDS_PRINT_JOB_PAGE)).arg(i + 1));
    }
    for (CPrintJobTab* tab : m_tabs) {
        tab->Load();
    }
    // Locking runs only after every tab is loaded, and runs in page order, because each tab reads
    // its previous tab's final duplex text.
    for (CPrintJobTab* tab : m_tabs) {
        tab->LockToPreviousPage();
    }
    // Connected only after the tabs are added, so adding the first tab does not switch the view's
    // page.
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &CPrintJobDlg::OnTabShown);
}

CPrintJobDlg::~CPrintJobDlg() = default;

CPrintJobTab* CPrintJobDlg::Previous(const CPrintJobTab* tab) const
{
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    // Null for the first tab or for a tab that is not in the list.
    return it == m_tabs.end() || it == m_tabs.begin() ? nullptr : *(it - 1);
}

CPrintJobTab* CPrintJobDlg::Next(const CPrintJobTab* tab) const
{
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    // Null for the last tab or for a tab that is not in the list.
    return it == m_tabs.end() || it + 1 == m_tabs.end() ? nullptr : *(it + 1);
}

void CPrintJobDlg::OnTabShown(int index)
{
    if (!m_view || index < 0 || size_t(index) >= m_tabs.size()) {
        return;
    }
    // The entry's 1-based page number selects the form page; the view then shows that page, drops
    // its validation errors and reloads its instance values.
    if (CPage* page = const_cast<CForm&>(m_form).GetPage(m_tabs[size_t(index)]->Entry().m_pageNumber - 1)) {
        m_view->SetPage(page);
        m_view->ClearValidationErrors();
        m_view->Controls().LoadInstanceValues();
    }
}

void CPrintJobDlg::accept()
{
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        // Tabs before a refused one have already written their entries; the refused tab is made
        // current so its focused scale field is visible, and the tabs after it are not applied.
        if (!m_tabs[i]->OnApply()) {
            m_tabWidget->setCurrentIndex(int(i));
            return;
        }
    }
    QDialog::accept();
}
