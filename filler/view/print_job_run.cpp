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

Q_LOGGING_CATEGORY(lcJobRun, "tessilo.printjob.run", QtWarningMsg)

namespace {

// The print dialog's answers for one entry of a job: one instance,
// the entry's page (and the next one for a duplex pair), one copy.
class CJobPrintUi final : public IPrintUi {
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
    , m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &QTimer::timeout, this, &CPrintJobRun::Step);
}

CPrintJobRun::~CPrintJobRun()
{
    m_timer->stop();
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
        Finish();
    }
}

void CPrintJobRun::Step()
{
    if (!m_running) {
        return;
    }
    if (m_view.Output().IsMakingOutput()) {
        // The menu's print or Save as Image has the view: the job waits.
        constexpr int kOutputWaitMs = 100;
        m_timer->start(kOutputWaitMs);
        return;
    }
    int delay = 0;
    if (PrintNext(&delay)) {
        m_timer->start(std::clamp(delay, 0, CPrintPage::kMaxDelay));
    } else {
        Finish();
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
    m_hold.reset();
    m_timer->stop();
    m_instance = -1;
    if (wasRunning || m_started) {
        m_started = false;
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
            const int duplex = DuplexMode(entry->m_duplexMode);
            if (duplex != 0) {
                m_printers.SetPrinterDuplex(duplex);
            }
            // A duplex pair takes the next page onto the back of the sheet;
            // on the last page there is none.
            const bool pair = duplex > 1 && number < pageCount;
            const int instance = m_document.GetInstanceCount() > 0 ? m_instance + 1 : 0;
            CJobPrintUi ui(m_ui, instance, number, pair ? number + 1 : number, *entry);
            CViewPrinter printer(m_view, m_document, ui);
            printer.SetPartOfJob();
            for (int c = 0; c < std::clamp(entry->m_copies, 1, CPrintPage::kMaxCopies); ++c) {
                printer.OnFilePrint();
                m_documents += printer.GetDocumentCount();
                if (printer.WasCancelled()) {
                    m_instanceCount = 0;
                    m_pageIndex = pageCount;
                    return false;
                }
            }
            if (duplex > 1) {
                m_printers.SetPrinterDuplex(1);
            }
            m_pageIndex += pair ? 2 : 1;
            if (delay) {
                *delay = entry->m_delay;
            }
            return true;
        }
        if (!NextInstance()) {
            return false;
        }
    }
}
