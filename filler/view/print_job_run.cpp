#include "filler/view/print_job_run.h"

#include "filler/document/print_job.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"
#include "platform/text/number.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcJobRun, "tessilo.printjob.run", QtWarningMsg)

// The print dialog's answers for one entry of a job: one instance,
// the entry's page (and the next one for a duplex pair), one copy.
class CPrintJobRun::CJobPrintUi final : public IPrintUi {
public:
    CJobPrintUi(IPrintUi& base, int instance, int from, int to, const CPrintPage& entry)
        : m_base(base)
        , m_instance(instance)
        , m_from(from)
        , m_to(to)
        , m_entry(entry)
    {
    }
    QPrinter& Printer() override { return m_base.Printer(); }
    bool ChoosePrinter(PrintChoices& choices, int, int) override
    {
        // The print command copies the instance in and restores the edit
        // instance afterwards; the data document is never written to.
        choices.instanceMode = m_instance > 0 ? PrintChoices::kOneInstance : PrintChoices::kCurrentInstance;
        choices.instanceNumber = m_instance;
        choices.copies = 1;
        choices.collate = true;
        choices.currentPageOnly = false;
        choices.fit = m_entry.m_fitToPage != 0;
        choices.fromPage = m_from;
        choices.toPage = m_to;
        // The entry's scale is a change in percent: -75 prints at a quarter.
        choices.scale = 1.0 + std::clamp(m_entry.m_scale, CPrintPage::kMinScale, CPrintPage::kMaxScale) / 100.0;
        choices.marginLeft = std::clamp(m_entry.m_marginLeft, 0, CPrintPage::kMaxMargin);
        choices.marginTop = std::clamp(m_entry.m_marginTop, 0, CPrintPage::kMaxMargin);
        choices.layouts = m_entry.m_overlay != 0;
        return true;
    }
    void BeginDocument(int number) override { m_base.BeginDocument(number); }
    bool DocumentTaken() override { return m_base.DocumentTaken(); }
    void BeginProgress(const QString& title, const QString& printer) override { m_base.BeginProgress(title, printer); }
    bool ShowPage(int page) override { return m_base.ShowPage(page); }
    bool Cancelled() override { return m_base.Cancelled(); }
    void EndProgress() override { m_base.EndProgress(); }

private:
    IPrintUi& m_base;
    int m_instance; // 1-based; 0 for the edit instance
    int m_from;
    int m_to;
    const CPrintPage& m_entry;
};

namespace {

int DuplexMode(const QString& text)
{
    if (text.compare(u"simplex", Qt::CaseInsensitive) == 0) {
        return 1;
    }
    if (text.compare(u"vertical", Qt::CaseInsensitive) == 0) {
        return 2;
    }
    if (text.compare(u"horizontal", Qt::CaseInsensitive) == 0) {
        return 3;
    }
    return 0;
}

} // namespace

int FindPaperBinByName(const QString& tray, const TrayList& trays)
{
    int found = -1;
    for (qsizetype i = 0; i < trays.size(); ++i) {
        const QString& name = trays[i].second;
        if (!name.isEmpty() && tray.startsWith(name, Qt::CaseInsensitive)) {
            found = int(i) + 1;
        }
    }
    return found;
}

QString GetPaperBinName(int number, const TrayList& trays)
{
    return number >= 1 && number <= trays.size() ? trays[number - 1].second : QString();
}

QString ChooseTray(const QString& tray, const TrayList& trays)
{
    int number = FindPaperBinByName(tray, trays);
    if (number < 0) {
        number = ptext::Atoi(tray.toStdU16String());
    }
    return number >= 1 && number <= trays.size() ? trays[number - 1].first : QString();
}

void PreparePrintJobEntries(CPrintJob& job, const CForm& form)
{
    for (int i = 0; i < form.GetPageCount(); ++i) {
        CPrintPage* entry = job.GetPage(i + 1);
        if (!entry) {
            auto page = std::make_unique<CPrintPage>();
            page->m_pageNumber = i + 1;
            entry = page.get();
            job.AddPage(std::move(page));
        }
        // Hidden as the screen shows it: the state the view's last
        // visibility pass stored.
        const CPage* page = form.GetPage(i);
        if (!page || page->GetVisibleState() == 0) {
            entry->m_print = 0;
        }
    }
    for (qsizetype i = 0; i < job.GetPages().GetCount(); ++i) {
        const CPrintPage* entry = job.GetPages().GetAt(i);
        if (entry->m_pageNumber > form.GetPageCount()) {
            qCWarning(lcJobRun) << "print job: page" << entry->m_pageNumber << "is not in the form, left out";
        }
    }
}

CPrintJobRun::CPrintJobRun(
    CPXTView& view, IPrintDocument& document, IPrintUi& ui, IJobPrinters& printers, CPrintJob& job, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_document(document)
    , m_ui(ui)
    , m_printers(printers)
    , m_job(job)
    , m_viewAlive(&view)
    , m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &QTimer::timeout, this, &CPrintJobRun::Step);
}

CPrintJobRun::~CPrintJobRun()
{
    m_timer->stop();
    if (m_viewAlive) {
        // The entry at hand ends unsent while its view is whole.
        m_view.Output().SetJobPrinter(nullptr);
        m_entryPrinter.reset();
    } else if (m_running) {
        qCWarning(lcJobRun) << "print job: its view closed while page" << m_job.m_currentPage
                            << "was due; nothing of it was sent";
    }
}

void CPrintJobRun::Start()
{
    m_running = true;
    m_hold.emplace();
    m_timer->start(0);
}

void CPrintJobRun::Cancel()
{
    if (m_running) {
        m_cancelled = true;
        Finish();
    }
}

void CPrintJobRun::Step()
{
    if (!m_running) {
        return;
    }
    if (m_entryPrinter) {
        if (m_entryPrinter->IsPrinting()) {
            return; // its end starts the timer again
        }
        // A copy of the entry has ended: the next one, or the next entry
        // after the entry's pause.
        if (!CopyPrinted()) {
            Finish();
        } else if (++m_copy < Copies()) {
            if (!m_entryPrinter->StartFilePrint([this](bool) { m_timer->start(0); })) {
                m_timer->start(0);
            }
        } else {
            m_timer->start(std::clamp(EndEntry(), 0, CPrintPage::kMaxDelay));
        }
        return;
    }
    if (m_view.Output().IsMakingOutput()) {
        // The menu's print or Save as Image has the view: the job waits.
        constexpr int kOutputWaitMs = 100;
        m_timer->start(kOutputWaitMs);
        return;
    }
    if (!BeginEntry()) {
        Finish();
        return;
    }
    // The entry prints a sheet a turn of the event loop; its end (or a
    // print that does not begin) brings the run's next step.
    if (!m_entryPrinter->StartFilePrint([this](bool) { m_timer->start(0); })) {
        m_timer->start(0);
    }
}

void CPrintJobRun::RunToEnd()
{
    while (PrintNext()) { }
    Finish();
}

void CPrintJobRun::Finish()
{
    const bool wasRunning = m_running;
    m_running = false;
    if (m_entryPrinter) {
        // Cancelled while the entry prints: its document is dropped, as the
        // progress window's Cancel drops it.
        m_view.Output().SetJobPrinter(nullptr);
        if (m_entryPrinter->IsPrinting()) {
            m_cancelled = true;
            qCWarning(lcJobRun) << "print job: ended while page" << m_job.m_currentPage
                                << "printed; nothing of it was sent";
        }
        m_entryPrinter.reset();
        m_entryUi.reset();
    }
    m_hold.reset();
    m_timer->stop();
    m_instance = -1;
    if (wasRunning || m_started) {
        m_started = false;
        // The job is one output command: a Cancel a close asked for is done.
        m_view.Output().Ended();
        emit Finished();
    }
}

bool CPrintJobRun::NextInstance()
{
    ++m_instance;
    m_pageIndex = 0;
    return m_instance < m_instanceCount;
}
void CPrintJobRun::ChoosePrinter(const CPrintPage& entry)
{
    if (!entry.m_printer.isEmpty() && m_installed.contains(entry.m_printer)
        && m_printers.SelectPrinter(entry.m_printer)) {
        if (!entry.m_tray.isEmpty()) {
            m_printers.SetPrinterTray(ChooseTray(entry.m_tray, m_printers.GetTrays(entry.m_printer)));
        }
        return;
    }
    // Once per job: an unattended run must not stop at every page.
    if (m_job.m_printerMessageShown || (m_job.m_closeApp && m_job.m_openMinimized)) {
        qCWarning(lcJobRun) << "print job: printer" << entry.m_printer << "not chosen, page" << entry.m_pageNumber
                            << "printed on the current printer";
    } else {
        m_view.Messages().Show(IDS_PRINT_PRINTER_NOT_CHOSEN, {}, MessageIcon::Warning);
    }
    m_job.m_printerMessageShown = true;
}

bool CPrintJobRun::PrintNext(int* delay)
{
    if (!BeginEntry()) {
        return false;
    }
    while (m_copy < Copies()) {
        m_entryPrinter->OnFilePrint();
        if (!CopyPrinted()) {
            return false;
        }
        ++m_copy;
    }
    const int pause = EndEntry();
    if (delay) {
        *delay = pause;
    }
    return true;
}

bool CPrintJobRun::BeginEntry()
{
    if (!m_started) {
        m_started = true;
        m_view.Output().Begin();
        if (!m_document.MayPrint()) {
            return false;
        }
        m_installed = m_printers.EnumeratePrinters();
        m_instanceCount = std::max(1, m_document.GetInstanceCount());
        m_instance = -1;
        if (!NextInstance()) {
            return false;
        }
    }
    if (m_instance < 0) {
        return false;
    }
    CForm* form = m_view.Document().GetForm();
    if (!form) {
        return false;
    }
    const int pageCount = form->GetPageCount();
    for (;;) {
        while (m_pageIndex < pageCount) {
            const int number = m_pageIndex + 1;
            m_job.m_currentPage = number;
            const CPrintPage* entry = m_job.GetCurrentPage();
            if (!entry || !entry->m_print) {
                ++m_pageIndex;
                continue;
            }
            ChoosePrinter(*entry);
            if (entry->m_confirmation) {
                m_view.Messages().Show(IDS_PRINT_JOB_CONFIRM_PAGE,
                    {QString::number(entry->m_pageNumber), entry->m_printer, entry->m_tray}, MessageIcon::Information);
            }
            m_duplex = DuplexMode(entry->m_duplexMode);
            if (m_duplex != 0) {
                m_printers.SetPrinterDuplex(m_duplex);
            }
            // A duplex pair takes the next page onto the back of the sheet;
            // on the last page there is none.
            m_pair = m_duplex > 1 && number < pageCount;
            const int instance = m_document.GetInstanceCount() > 0 ? m_instance + 1 : 0;
            m_entry = entry;
            m_copy = 0;
            m_entryUi = std::make_unique<CJobPrintUi>(m_ui, instance, number, m_pair ? number + 1 : number, *entry);
            m_entryPrinter = std::make_unique<CViewPrinter>(m_view, m_document, *m_entryUi);
            m_entryPrinter->SetPartOfJob();
            m_view.Output().SetJobPrinter(m_entryPrinter.get());
            return true;
        }
        if (!NextInstance()) {
            return false;
        }
    }
}

int CPrintJobRun::Copies() const
{
    return m_entry ? std::clamp(m_entry->m_copies, 1, CPrintPage::kMaxCopies) : 1;
}

bool CPrintJobRun::CopyPrinted()
{
    m_documents += m_entryPrinter->GetDocumentCount();
    if (m_entryPrinter->WasCancelled()) {
        m_cancelled = true;
        m_instanceCount = 0;
        m_pageIndex = std::numeric_limits<int>::max();
        return false;
    }
    return true;
}

int CPrintJobRun::EndEntry()
{
    m_view.Output().SetJobPrinter(nullptr);
    m_entryPrinter.reset();
    m_entryUi.reset();
    if (m_duplex > 1) {
        m_printers.SetPrinterDuplex(1);
    }
    m_pageIndex += m_pair ? 2 : 1;
    const int delay = m_entry ? m_entry->m_delay : 0;
    m_entry = nullptr;
    return delay;
}
