#include "filler/view/pxt_view_print.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/actions/permitted_actions.h"
#include "filler/document/pxt_document.h"
#include "filler/docview/command_ids.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/view/pxt_view.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Restores the view's page, zoom and scale, the instance and the modified
// flag however the command ends.
class CPrintStateGuard {
public:
    CPrintStateGuard(CPXTView& view, IPrintDocument& document)
        : m_view(view)
        , m_document(document)
        , m_page(view.GetPage())
        , m_zoom(view.GetZoom())
        , m_scale(view.GetScale())
        , m_modified(view.Document().IsModified())
    {
        m_document.SetPrinting(true);
    }
    ~CPrintStateGuard()
    {
        m_document.SetPrinting(false);
        m_document.RestoreInstanceCopy();
        m_view.GetNavigator().SetZoom(m_zoom);
        m_view.SetScaleFactors(m_scale);
        m_view.Controls().SetPrintMode(false);
        m_view.SetPage(m_page);
        m_view.Controls().LoadInstanceValues();
        m_view.Document().SetModifiedFlag(m_modified);
        m_view.Canvas().RequestRedraw(4);
    }
    CPrintStateGuard(const CPrintStateGuard&) = delete;
    CPrintStateGuard& operator=(const CPrintStateGuard&) = delete;

private:
    CPXTView& m_view;
    IPrintDocument& m_document;
    CPage* m_page;
    double m_zoom;
    double m_scale;
    bool m_modified;
};

} // namespace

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

CViewPrinter::~CViewPrinter() = default;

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
        = formatsOk && mandatoryOk ? QString() : FormatString(IDS_CORRECT_PAGE_ERRORS, {formatLines, mandatoryLines});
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
    m_cancelled = false;
    m_documents = 0;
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
    CPrintStateGuard guard(m_view, m_document);
    bool ok = true;
    switch (choices.instanceMode) {
    case PrintChoices::kAllInstances:
        for (int i = 0; i < m_document.GetInstanceCount() && !m_cancelled; ++i) {
            m_document.CopyInstanceIntoCurrent(i);
            ok = BatchPrint(choices) && ok;
        }
        break;
    case PrintChoices::kOneInstance:
        m_document.CopyInstanceIntoCurrent(choices.instanceNumber - 1);
        ok = BatchPrint(choices);
        break;
    default:
        ok = BatchPrint(choices);
        break;
    }
    return ok && !m_cancelled;
}

bool CViewPrinter::BatchPrint(const PrintChoices& choices)
{
    CForm* form = m_view.Document().GetForm();
    if (!form) {
        return false;
    }
    m_view.Controls().EvaluatePagePrintability();
    const int pageCount = form->GetPageCount();

    // The pages of one document, in order.
    std::vector<CPage*> pages;
    if (choices.currentPageOnly) {
        CPage* selected = m_view.GetNavigator().GetShownPage();
        pages.push_back(selected ? selected : m_view.GetPage());
    } else {
        const int from = std::clamp(choices.fromPage, 1, pageCount);
        const int to = std::clamp(choices.toPage, 1, pageCount);
        const int step = to < from ? -1 : 1;
        for (int n = from; n != to + step; n += step) {
            CPage* page = form->GetPage(n - 1);
            if (page && IsPagePrinted(*page, form->GetLayoutMode())) {
                pages.push_back(page);
            }
        }
    }
    std::erase(pages, nullptr);
    const int documents = choices.currentPageOnly || !choices.collate ? 1 : choices.copies;
    const int perPage = choices.currentPageOnly || choices.collate ? 1 : choices.copies;

    QPrinter& printer = m_ui.Printer();
    // The file's name names the job and stands in the progress window.
    const QString title = PrintableName(m_document.GetTitle());
    const QString printerName = printer.outputFormat() == QPrinter::PdfFormat && printer.printerName().isEmpty()
        ? printer.outputFileName()
        : printer.printerName();
    m_ui.BeginProgress(title, printerName);
    bool ok = true;
    for (int d = 0; d < documents && !m_cancelled; ++d) {
        m_ui.BeginDocument(m_documents);
        std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreatePrinterDC(printer);
        if (!dc || !dc->StartDoc(title.toStdU16String())) {
            m_view.Messages().Show(IDS_PRINT_FAILED, {}, MessageIcon::Error);
            ok = false;
            break;
        }
        ++m_documents;
        bool failed = false;
        for (CPage* page : pages) {
            for (int c = 0; c < perPage && !m_cancelled; ++c) {
                // GetPageIndex counts from 1.
                if (!m_ui.ShowPage(form->GetPageIndex(page))) {
                    m_cancelled = true;
                    break;
                }
                pgdi::PageSetup setup;
                setup.landscape = IsLandscapePage(*page);
                dc->ResetPage(setup);
                if (!dc->StartPage()) {
                    failed = true;
                    continue;
                }
                PrintPage(*dc, *page, choices);
                if (!dc->EndPage()) {
                    failed = true;
                }
            }
            if (m_cancelled) {
                break;
            }
        }
        if (m_cancelled || failed) {
            dc->AbortDoc();
            ok = false;
        } else if (!dc->EndDoc()) {
            ok = false;
        }
    }
    m_ui.EndProgress();
    return ok;
}

void CViewPrinter::PrintPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices)
{
    const int dpiX = std::max(1, dc.GetDeviceCaps(pgdi::LOGPIXELSX));
    const int dpiY = std::max(1, dc.GetDeviceCaps(pgdi::LOGPIXELSY));
    const int screen = std::max(1, page.GetHost().GetScreenDpiX());
    const QRect size = page.GetPixelSize();
    const int width = int(std::int64_t(size.width()) * dpiX / screen);
    const int height = int(std::int64_t(size.height()) * dpiY / screen);

    // One factor for layouts, segment fills and controls.
    double scale = 1.0;
    pgdi::POINT origin {0, 0};
    if (choices.fit) {
        scale = PrintFitFactor(dc.GetDeviceCaps(pgdi::HORZRES), dc.GetDeviceCaps(pgdi::VERTRES), width, height);
    } else {
        // A job's margins are tenths of a millimetre on the device.
        scale = choices.scale > 0.0 ? choices.scale : 1.0;
        origin = {-dc.GetDeviceCaps(pgdi::PHYSICALOFFSETX) + int(std::int64_t(choices.marginLeft) * dpiX / 254),
            -dc.GetDeviceCaps(pgdi::PHYSICALOFFSETY) + int(std::int64_t(choices.marginTop) * dpiY / 254)};
    }

    m_view.Canvas().SuppressPaint(true);
    m_view.GetNavigator().SetZoom(scale);
    m_view.SetScaleFactors(scale);
    // A page printed without its layouts is white where they would be; the
    // view keeps them for the screen.
    const bool layoutsOn = m_view.Canvas().GetLayoutsOn();
    m_view.Canvas().SetLayoutsOn(choices.layouts);
    m_view.Controls().SetPrintMode(true);
    m_view.SetPage(&page);
    m_view.Controls().SetPrintMode(false);
    m_view.Controls().LoadInstanceValues();

    // Page pixels onto the printer's device pixels.
    dc.SaveDC();
    dc.SetMapMode(pgdi::MM_ANISOTROPIC);
    dc.SetWindowExtEx(screen, screen);
    dc.SetViewportExtEx(dpiX, dpiY);
    dc.SetWindowOrgEx(0, 0);
    dc.SetViewportOrgEx(origin.x, origin.y);
    PrintSegmentBackgrounds(dc, scale);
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

// --- The view's side ------------------------------------------------------------

void CPXTView::SetPrintServices(std::unique_ptr<IPrintDocument> document, IPrintUi* ui)
{
    m_printer.reset();
    m_printDocument = std::move(document);
    if (m_printDocument && ui) {
        m_printer = std::make_unique<CViewPrinter>(*this, *m_printDocument, *ui);
    }
    AddCommand(
        ID_FILE_PRINT, [this] { OnFilePrint(); },
        [this](CCmdUI& ui) { ui.Enable(m_printer && m_printer->IsPrintOffered()); });
}

bool CPXTView::OnFilePrint()
{
    return RunPrint([this] { return m_printer && m_printer->OnFilePrint(); });
}
