#include "filler/view/pxt_view_print.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/actions/permitted_actions.h"
#include "filler/document/pxt_document.h"
#include "filler/document/records_ahead.h"
#include "filler/docview/command_target.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/view/form_viewport.h"
#include "filler/view/pxt_view.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QFileInfo>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Restores the view's page, zoom and scale, the instance and the modified
// flag however the command ends.
class CPrintStateGuard {
public:
    CPrintStateGuard(CPXTView& view, IPrintDocument& document)
        : m_quiet(view)
        , m_view(view)
        , m_document(document)
        , m_page(view.GetPage())
        , m_zoom(view.GetZoom())
        , m_scale(view.GetScale())
        , m_modified(view.Document().IsModified())
        , m_marks(view.Document().GetForm() ? &view.Document().GetForm()->Walks() : nullptr)
    {
        m_document.SetPrinting(true);
        // Between the sheets the window answers, but does not draw the
        // pages being printed: it keeps the picture it showed, and the
        // windows of the printed pages' controls do not show over it.
        m_view.Output().FreezePicture(true);
    }
    ~CPrintStateGuard()
    {
        m_view.Output().FreezePicture(false);
        m_document.SetPrinting(false);
        m_document.RestoreInstanceCopy();
        m_view.GetNavigator().SetZoom(m_zoom);
        m_view.SetScaleFactors(m_scale);
        m_view.Controls().SetPrintMode(false);
        m_view.SetPage(m_page);
        // The record shown again has the pages its own conditions give it,
        // not those of the last record printed.
        m_view.EvaluatePageVisibility();
        // The page bar (and a print of the page shown) takes the page shown
        // again, not the page of a record printed on the way whose pages
        // last changed the list.
        if (CForm* form = m_view.Document().GetForm()) {
            m_view.GetNavigator().ShowPages(form, m_page);
        }
        m_view.Controls().LoadInstanceValues();
        m_view.Document().SetModifiedFlag(m_modified);
        m_view.Canvas().RequestRedraw(4);
    }
    CPrintStateGuard(const CPrintStateGuard&) = delete;
    CPrintStateGuard& operator=(const CPrintStateGuard&) = delete;

private:
    // The pages made for the printer are no pages a reader is shown: none
    // of them is heard, and the page shown again is heard once (the first
    // member: it ends last, once the page is shown again).
    COutputQuiet m_quiet;
    CPXTView& m_view;
    IPrintDocument& m_document;
    CPage* m_page;
    double m_zoom;
    double m_scale;
    bool m_modified;
    // The record shown again keeps the marks of its fields, whatever the
    // records printed marked on the way (put back last, after its page).
    CFieldMarksKept m_marks;
};

} // namespace

// One print command on its way. All its instances go into one print job:
// each document (one, or one per copy when collating) takes the pages of
// every instance printed, instance after instance, under one progress
// window for the whole command. In the document at hand: the pass (the
// instance) and, in the pass, the page and copy printed next.
struct CViewPrinter::CPrintRun {
    // The sheets are printed over turns of the event loop: no command
    // changes the document meanwhile (released last, once the guard has
    // put the view and the record back).
    CCommandHold hold;
    PrintChoices choices;
    std::vector<int> passes; // the 0-based instance copied in first, -1 for none
    // The passes of every document in turn: the order the instances are
    // copied in.
    std::vector<int> order;
    size_t pass = 0;
    bool inPass = false;
    std::vector<CPage*> pages;
    QString title;
    int documents = 1;
    int perPage = 1;
    int document = 0;
    size_t page = 0;
    int copy = 0;
    int sheets = 0; // in the document at hand
    std::unique_ptr<pgdi::DeviceContext> dc;
    // The sheet at hand is laid out: from the event loop it waits for its
    // pictures over turns of the loop before it is drawn.
    bool laidOut = false;
    // The last step found its pictures still being decoded: the next turn
    // comes after kPictureWait.
    bool waiting = false;
    bool failed = false; // the document at hand
    // Why the PDF file of a failed document could not be written.
    pgdi::PrintFileProblem fileProblem;
    bool ok = true;
    bool progress = false;
    std::unique_ptr<CPrintStateGuard> guard;
};

double PrintFitFactor(int horzRes, int vertRes, int pageWidth, int pageHeight)
{
    if (pageWidth <= 0 || pageHeight <= 0 || horzRes <= 0 || vertRes <= 0) {
        return 1.0;
    }
    if (horzRes >= pageWidth && vertRes >= pageHeight) {
        return 1.0;
    }
    return std::min(double(horzRes) / pageWidth, double(vertRes) / pageHeight);
}

bool IsPagePrinted(const CPage& page, int layoutMode)
{
    return page.GetPrintableState() != 0 && (page.GetVisibleState() != 0 || layoutMode != 1);
}

bool IsLandscapePage(const CPage& page)
{
    const QRect size = page.GetPixelSize();
    return size.height() < size.width();
}

// --- The package document's part --------------------------------------------------

CPackagePrintDocument::CPackagePrintDocument(CPXTDocument& document)
    : m_document(document)
{
}

CPackagePrintDocument::~CPackagePrintDocument() = default;

bool CPackagePrintDocument::MayPrint()
{
    return m_document.Actions().Permitted().RequirePrintPermission();
}

bool CPackagePrintDocument::IsPrintPermitted()
{
    return m_document.Actions().Permitted().IsPrintPermitted();
}

QString CPackagePrintDocument::GetTitle()
{
    if (!m_document.GetTitle().isEmpty()) {
        return PrintableName(m_document.GetTitle());
    }
    return m_document.GetForm() ? m_document.GetForm()->GetTitle() : QString();
}

int CPackagePrintDocument::GetInstanceCount()
{
    const CFormData* data = m_document.GetFormData();
    return data ? data->GetInstanceCount() : 0;
}

void CPackagePrintDocument::SaveData()
{
    // The shown instance goes into the data before it is printed. Without an
    // edit since it was stored (and not a new instance), that changes
    // nothing: the package stays as unmodified as it was, and closing it
    // asks nothing.
    const bool unchanged = !m_document.IsModified() && !m_document.IsNewInstance();
    const bool packageModified = m_document.IsPackageModified();
    m_document.Actions().Saver().SaveData();
    if (unchanged) {
        m_document.SetPackageModified(packageModified);
    }
}

void CPackagePrintDocument::SaveInstanceCopy()
{
    m_document.SaveInstanceCopy();
}

void CPackagePrintDocument::RestoreInstanceCopy()
{
    m_ahead.reset();
    m_order.clear();
    m_document.RestoreInstanceCopy();
}

void CPackagePrintDocument::CopyInstanceIntoCurrent(int index)
{
    const CFormData* data = m_document.GetFormData();
    // Positions of the data document count from 1.
    if (const CInstance* instance
        = data && index >= 0 && index < data->GetInstanceCount() ? data->GetInstanceAt(index + 1) : nullptr) {
        m_document.CopyIntoCurrentInstance(*instance);
    }
}

void CPackagePrintDocument::AskInstancesAhead(std::span<const int> order, size_t at)
{
    const CFormData* data = m_document.GetFormData();
    if (!data) {
        return;
    }
    if (!m_ahead) {
        m_order.clear();
        for (const int index : order) {
            m_order.push_back(
                index >= 0 && index < data->GetInstanceCount() ? data->GetInstanceAt(index + 1) : nullptr);
        }
        m_ahead = std::make_unique<CRecordsAhead>(m_document);
    }
    // A position the data no longer holds is copied in on its own.
    if (at < m_order.size() && m_order[at]) {
        size_t end = at;
        while (end < m_order.size() && m_order[end]) {
            ++end;
        }
        m_ahead->Before(std::span<const CInstance* const>(m_order).first(end), at);
    }
}

QString CPackagePrintDocument::GetErrorText()
{
    return m_document.GetScriptErrorText();
}

void CPackagePrintDocument::SetPrinting(bool printing)
{
    m_document.SetPrinting(printing);
}

// --- The print path --------------------------------------------------------------

CViewPrinter::CViewPrinter(CPXTView& view, IPrintDocument& document, IPrintUi& ui)
    : m_view(view)
    , m_document(document)
    , m_ui(ui)
{
}

CViewPrinter::~CViewPrinter()
{
    AbortRun();
}

bool CViewPrinter::CheckPrintErrors(CForm& form)
{
    CInstance* instance = m_view.Document().GetCurrentInstance();
    QString formatLines;
    QString mandatoryLines;
    const bool formatsOk = form.CheckFieldFormats(instance, formatLines);
    const bool mandatoryOk = form.CheckMandatoryFields(instance, mandatoryLines);
    const QString errors = m_document.GetErrorText();
    if (formatsOk && mandatoryOk && errors.isEmpty()) {
        return true;
    }
    // Told whatever the save rule says: a refusal without a word looks as if
    // the print command did nothing.
    const QString pageErrors
        = formatsOk && mandatoryOk ? QString() : CFormWalks::PageErrorsText(formatLines, mandatoryLines);
    const QString scriptPart = errors.isEmpty() ? QString() : QStringLiteral("\r\n") + errors;
    m_view.Messages().Show(IDS_SAVE_ERRORS, {scriptPart, pageErrors}, MessageIcon::Error);
    return false;
}

bool CViewPrinter::IsPrintOffered() const
{
    const CForm* form = m_view.Document().GetForm();
    return form && form->NamesPrintOutput() && m_document.IsPrintPermitted();
}

bool CViewPrinter::OnFilePrint()
{
    if (!BeginRun()) {
        return false;
    }
    while (Step()) { }
    return EndRun();
}

bool CViewPrinter::StartFilePrint(std::function<void(bool printed)> done)
{
    if (!BeginRun()) {
        return false;
    }
    m_done = std::move(done);
    m_stepped = true;
    if (!m_steps) {
        m_steps = std::make_unique<QTimer>();
        m_steps->setSingleShot(true);
        QObject::connect(m_steps.get(), &QTimer::timeout, m_steps.get(), [this] {
            // One sheet a turn of the event loop: the window answers, the
            // progress turns and its Cancel is seen before the next sheet.
            // A sheet whose pictures are still being decoded looks again a
            // little later.
            if (Step()) {
                m_steps->start(
                    m_run && std::exchange(m_run->waiting, false) ? kPictureWait : std::chrono::milliseconds(0));
                return;
            }
            m_stepped = false;
            const bool printed = EndRun();
            if (const std::function<void(bool)> done = std::exchange(m_done, nullptr)) {
                done(printed);
            }
        });
    }
    m_steps->start(0);
    return true;
}

void CViewPrinter::AbortRun()
{
    if (!m_run) {
        return;
    }
    if (m_steps) {
        m_steps->stop();
    }
    m_cancelled = true;
    m_stepped = false;
    while (Step()) { }
    EndRun();
    m_done = nullptr;
}

bool CViewPrinter::BeginRun()
{
    if (m_run || m_view.Output().IsMakingOutput()) {
        return false; // one command at a time
    }
    m_cancelled = false;
    m_documents = 0;
    if (!m_partOfJob) {
        m_view.Output().Begin();
    }
    m_view.LeaveActiveControl();
    if (!m_document.MayPrint()) {
        return false;
    }
    CForm* form = m_view.Document().GetForm();
    if (!form || form->GetPages().IsEmpty()) {
        return false;
    }
    if (form->IsDenyPrintOnError() && !CheckPrintErrors(*form)) {
        m_view.Canvas().RequestRedraw(4);
        return false;
    }

    const int pageCount = form->GetPageCount();
    const int instanceCount = std::max(1, m_document.GetInstanceCount());
    PrintChoices choices;
    choices.fit = form->IsFitToPrinterPage();
    choices.fromPage = 1;
    choices.toPage = pageCount;
    if (!m_ui.ChoosePrinter(choices, pageCount, instanceCount)) {
        return false;
    }
    if (choices.copies < 1 || choices.copies > PrintChoices::kMaxCopies) {
        m_view.Messages().Show(
            IDS_PRINT_COPIES_RANGE, {QString::number(PrintChoices::kMaxCopies)}, MessageIcon::Warning);
        return false;
    }
    if (choices.instanceMode == PrintChoices::kOneInstance
        && (choices.instanceNumber < 1 || choices.instanceNumber > instanceCount)) {
        m_view.Messages().Show(IDS_PRINT_INSTANCE_RANGE, {QString::number(instanceCount)}, MessageIcon::Warning);
        return false;
    }

    m_document.SaveData();
    m_document.SaveInstanceCopy();
    m_run = std::make_unique<CPrintRun>();
    m_run->choices = choices;
    switch (choices.instanceMode) {
    case PrintChoices::kAllInstances:
        for (int i = 0; i < m_document.GetInstanceCount(); ++i) {
            m_run->passes.push_back(i);
        }
        break;
    case PrintChoices::kOneInstance:
        m_run->passes.push_back(choices.instanceNumber - 1);
        break;
    default:
        m_run->passes.push_back(-1);
        break;
    }
    // Nothing to print for a data document without instances.
    m_run->documents = m_run->passes.empty() ? 0 : choices.currentPageOnly || !choices.collate ? 1 : choices.copies;
    m_run->perPage = choices.currentPageOnly || choices.collate ? 1 : choices.copies;
    m_run->guard = std::make_unique<CPrintStateGuard>(m_view, m_document);

    // One progress window for the whole command.
    QPrinter& printer = m_ui.Printer();
    // The file's name names the job and stands in the progress window.
    m_run->title = PrintableName(m_document.GetTitle());
    const QString printerName = printer.outputFormat() == QPrinter::PdfFormat && printer.printerName().isEmpty()
        ? printer.outputFileName()
        : printer.printerName();
    m_ui.BeginProgress(m_run->title, printerName);
    m_run->progress = true;
    return true;
}

bool CViewPrinter::EndRun()
{
    if (!m_run) {
        return false;
    }
    if (m_run->dc) {
        EndDocument();
    }
    if (m_run->progress) {
        m_ui.EndProgress();
    }
    const bool ok = m_run->ok && !m_cancelled;
    const pgdi::PrintFileProblem fileProblem = m_run->fileProblem;
    // The view, the instance and the modified flag as they were.
    m_run.reset();
    if (!m_partOfJob) {
        m_view.Output().Ended();
    }
    if (!ok && !m_cancelled) {
        // A sheet or a document the printer did not take: not printed. A
        // PDF file that could not be written is named with the reason.
        const QString file = PrintableName(m_ui.Printer().outputFileName());
        switch (fileProblem.kind) {
        case pgdi::PrintFileProblem::kFolderRefusesNewFile:
            m_view.Messages().Show(IDS_PRINT_FILE_FOLDER_REFUSES,
                {file, PrintableName(QFileInfo(m_ui.Printer().outputFileName()).absolutePath())}, MessageIcon::Error);
            break;
        case pgdi::PrintFileProblem::kLinkToNothing:
            m_view.Messages().Show(IDS_PRINT_FILE_LINK_TO_NOTHING, {file}, MessageIcon::Error);
            break;
        case pgdi::PrintFileProblem::kOther:
            m_view.Messages().Show(
                IDS_PRINT_FILE_NOT_WRITTEN, {file, QString::fromLocal8Bit(fileProblem.detail)}, MessageIcon::Error);
            break;
        case pgdi::PrintFileProblem::kNone:
            m_view.Messages().Show(IDS_PRINT_FAILED, {}, MessageIcon::Error);
            break;
        }
    }
    return ok;
}

bool CViewPrinter::BeginPass()
{
    CPrintRun& run = *m_run;
    const PrintChoices& choices = run.choices;
    CForm* form = m_view.Document().GetForm();
    if (!form) {
        return false;
    }
    if (run.passes[run.pass] >= 0) {
        // Several instances: theirs are calculated ahead, a few at once,
        // the window having its turns between them as between the sheets.
        if (run.passes.size() > 1) {
            if (run.order.empty()) {
                for (int document = 0; document < run.documents; ++document) {
                    run.order.insert(run.order.end(), run.passes.begin(), run.passes.end());
                }
            }
            const std::unique_ptr<pclock::UntimedTurns> turns = m_view.Output().RecordTurns(
                m_stepped, [this] { return m_ui.Cancelled() || m_view.Output().CancelRequested(); });
            m_document.AskInstancesAhead(run.order, size_t(run.document) * run.passes.size() + run.pass);
            if (pclock::UntimedWorkAbandoned()) {
                m_cancelled = true;
                return false;
            }
        }
        m_document.CopyInstanceIntoCurrent(run.passes[run.pass]);
    }
    // Which pages print follows the instance's values.
    m_view.Controls().EvaluatePagePrintability();
    const int pageCount = form->GetPageCount();

    // The pages of the instance, in order.
    run.pages.clear();
    if (choices.currentPageOnly) {
        CPage* selected = m_view.GetNavigator().GetShownPage();
        run.pages.push_back(selected ? selected : m_view.GetPage());
    } else {
        const int from = std::clamp(choices.fromPage, 1, pageCount);
        const int to = std::clamp(choices.toPage, 1, pageCount);
        const int step = to < from ? -1 : 1;
        for (int n = from; n != to + step; n += step) {
            CPage* page = form->GetPage(n - 1);
            if (page && IsPagePrinted(*page, form->GetLayoutMode())) {
                run.pages.push_back(page);
            }
        }
    }
    std::erase(run.pages, nullptr);
    run.page = 0;
    run.copy = 0;
    run.inPass = true;
    return true;
}

void CViewPrinter::TellProgress()
{
    const CPrintRun& run = *m_run;
    if (m_partOfJob || run.copy != 0) {
        return;
    }
    // Several records: each record's first sheet; one record: each page.
    const int records = int(run.passes.size());
    if (records > 1) {
        if (run.page == 0) {
            m_view.Frame().ReportPrintProgress(
                run.document * records + int(run.pass) + 1, run.documents * records, true);
        }
    } else {
        const int pages = int(run.pages.size());
        m_view.Frame().ReportPrintProgress(run.document * pages + int(run.page) + 1, run.documents * pages, false);
    }
}

void CViewPrinter::EndPass()
{
    CPrintRun& run = *m_run;
    run.inPass = false;
    ++run.pass;
}

bool CViewPrinter::BeginDocument()
{
    CPrintRun& run = *m_run;
    m_ui.BeginDocument(m_documents);
    run.dc = pgdi::CreatePrinterDC(m_ui.Printer());
    if (!run.dc || !run.dc->StartDoc(run.title.toStdU16String())) {
        run.dc.reset();
        return false;
    }
    ++m_documents;
    run.failed = false;
    run.sheets = 0;
    run.pass = 0;
    run.inPass = false;
    return true;
}

void CViewPrinter::EndDocument()
{
    CPrintRun& run = *m_run;
    if (m_cancelled || run.failed) {
        run.dc->AbortDoc();
        run.ok = false;
    } else if (!run.dc->EndDoc() || (run.sheets > 0 && !m_ui.DocumentTaken())) {
        run.ok = false;
        run.fileProblem = pgdi::PrintFileProblemOf(*run.dc);
    }
    run.dc.reset();
    ++run.document;
}

bool CViewPrinter::Step()
{
    if (!m_run) {
        return false;
    }
    CPrintRun& run = *m_run;
    if (m_view.Output().CancelRequested() || m_ui.Cancelled()) {
        m_cancelled = true;
    }
    if (!run.dc) {
        // The next document of the command, or the end.
        if (m_cancelled || !run.ok || run.document >= run.documents) {
            return false;
        }
        if (!BeginDocument()) {
            run.ok = false;
            return false;
        }
        return true;
    }
    if (!run.inPass) {
        // The next instance into the document, or the document's end.
        if (m_cancelled || run.pass >= run.passes.size() || !BeginPass()) {
            EndDocument();
        }
        return true;
    }
    // One sheet: laid out, and drawn once its pictures are there. From the
    // event loop the turns of the loop wait for the pictures being decoded
    // (the window answers and a Cancel is seen meanwhile); nothing of the
    // sheet is begun on the printer until it is drawn.
    if (run.page < run.pages.size() && !m_cancelled) {
        CPage* page = run.pages[run.page];
        if (!run.laidOut) {
            CForm* form = m_view.Document().GetForm();
            // GetPageIndex counts from 1.
            if (!form || !m_ui.ShowPage(form->GetPageIndex(page))) {
                m_cancelled = true;
            } else {
                TellProgress();
                pgdi::PageSetup setup;
                setup.landscape = IsLandscapePage(*page);
                run.dc->ResetPage(setup);
                AsPageWork([&] { LayOutPage(*run.dc, *page, run.choices); });
                run.laidOut = true;
            }
        }
        if (run.laidOut && m_stepped && !m_cancelled) {
            bool decoding = false;
            AsPageWork([&] { decoding = StartPictures(*run.dc, *page, run.choices); });
            if (decoding) {
                run.waiting = true;
                return true;
            }
        }
        if (run.laidOut && !m_cancelled) {
            run.laidOut = false;
            if (!run.dc->StartPage()) {
                run.failed = true;
                run.fileProblem = pgdi::PrintFileProblemOf(*run.dc);
            } else {
                ++run.sheets;
                AsPageWork([&] { DrawPage(*run.dc, *page, run.choices); });
                if (!run.dc->EndPage()) {
                    run.failed = true;
                }
                // Cancelled while the sheet was drawn: the document is not
                // whole.
                if (m_view.Output().CancelRequested() || m_ui.Cancelled()) {
                    m_cancelled = true;
                }
            }
            if (++run.copy >= run.perPage) {
                run.copy = 0;
                ++run.page;
            }
        }
    }
    if (m_cancelled || run.page >= run.pages.size()) {
        EndPass();
    }
    return true;
}

void CViewPrinter::PrintPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices)
{
    AsPageWork([&] {
        LayOutPage(dc, page, choices);
        DrawPage(dc, page, choices);
    });
}

void CViewPrinter::AsPageWork(const std::function<void()>& part)
{
    // The page is one piece of work: what its controls and layouts cannot
    // draw within its time is left out, and the command says so once.
    const pclock::WorkScope work(m_view.Output().PageLimit());
    // From the menu the window's events get their turns meanwhile. The
    // progress window's Cancel ends the sheet where it is where the aborted
    // document is dropped whole (a file); a printer's queue would print
    // what was drawn of it, and the sheet at hand is drawn whole first.
    const bool dropped = m_ui.Printer().outputFormat() == QPrinter::PdfFormat;
    const std::unique_ptr<pclock::WorkPause> turns = m_view.Output().PageTurns(
        m_stepped, dropped ? std::function<bool()>([this] { return m_ui.Cancelled(); }) : nullptr);
    part();
    if (work.PastLimit()) {
        m_view.Output().OnPageCut();
    }
}

CViewPrinter::SheetPlace CViewPrinter::PlaceOnSheet(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices)
{
    SheetPlace place;
    place.dpiX = std::max(1, dc.GetDeviceCaps(pgdi::LOGPIXELSX));
    place.dpiY = std::max(1, dc.GetDeviceCaps(pgdi::LOGPIXELSY));
    place.screen = std::max(1, page.GetHost().GetScreenDpiX());
    const QRect size = page.GetPixelSize();
    const int width = int(std::int64_t(size.width()) * place.dpiX / place.screen);
    const int height = int(std::int64_t(size.height()) * place.dpiY / place.screen);

    // One factor for layouts, segment fills and controls.
    if (choices.fit) {
        place.scale = PrintFitFactor(dc.GetDeviceCaps(pgdi::HORZRES), dc.GetDeviceCaps(pgdi::VERTRES), width, height);
    } else {
        // A job's margins are tenths of a millimetre on the device.
        place.scale = choices.scale > 0.0 ? choices.scale : 1.0;
        place.origin
            = {-dc.GetDeviceCaps(pgdi::PHYSICALOFFSETX) + int(std::int64_t(choices.marginLeft) * place.dpiX / 254),
                -dc.GetDeviceCaps(pgdi::PHYSICALOFFSETY) + int(std::int64_t(choices.marginTop) * place.dpiY / 254)};
    }
    return place;
}

void CViewPrinter::LayOutPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices)
{
    const double scale = PlaceOnSheet(dc, page, choices).scale;
    m_view.Canvas().SuppressPaint(true);
    m_view.GetNavigator().SetZoom(scale);
    m_view.SetScaleFactors(scale);
    m_view.Controls().SetPrintMode(true);
    m_view.SetPage(&page);
    m_view.Controls().SetPrintMode(false);
    m_view.Controls().LoadInstanceValues();
    m_view.Output().Frozen();
    m_view.Canvas().SuppressPaint(false);
}

void CViewPrinter::MapPageOnto(pgdi::DeviceContext& dc, const SheetPlace& place)
{
    // Page pixels onto the printer's device pixels.
    dc.SaveDC();
    dc.SetMapMode(pgdi::MM_ANISOTROPIC);
    dc.SetWindowExtEx(place.screen, place.screen);
    dc.SetViewportExtEx(place.dpiX, place.dpiY);
    dc.SetWindowOrgEx(0, 0);
    dc.SetViewportOrgEx(place.origin.x, place.origin.y);
}

bool CViewPrinter::StartPictures(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices)
{
    MapPageOnto(dc, PlaceOnSheet(dc, page, choices));
    const bool decoding = m_view.Canvas().StartOutputPictures(dc);
    dc.RestoreDC(-1);
    return decoding;
}

void CViewPrinter::DrawPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices)
{
    const SheetPlace place = PlaceOnSheet(dc, page, choices);
    m_view.Canvas().SuppressPaint(true);
    // A page printed without its layouts is white where they would be; the
    // view keeps them for the screen.
    const bool layoutsOn = m_view.Canvas().GetLayoutsOn();
    m_view.Canvas().SetLayoutsOn(choices.layouts);
    MapPageOnto(dc, place);
    PrintSegmentBackgrounds(dc, place.scale);
    try {
        m_view.Canvas().DrawControls(&dc);
    } catch (...) {
        // The page ends with what was drawn; printing goes on.
    }
    dc.RestoreDC(-1);
    m_view.Canvas().SetLayoutsOn(layoutsOn);
    m_view.Canvas().SuppressPaint(false);
}

void CViewPrinter::PrintSegmentBackgrounds(pgdi::DeviceContext& dc, double scale)
{
    DrawSegmentBackgrounds(m_view, dc, scale);
}

void CViewPrinter::DrawSegmentBackgrounds(CPXTView& view, pgdi::DeviceContext& dc, double scale)
{
    CPage* page = view.GetPage();
    if (!page) {
        return;
    }
    for (const auto& segment : page->GetSegments()) {
        if (segment) {
            // The segment's band at the page's factor, as its controls are.
            view.Canvas().DrawSegmentBackground(
                dc, *segment, view.Canvas().PageRectToView(segment->GetPixelRect()), scale);
        }
    }
}
