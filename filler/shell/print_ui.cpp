/*
 * Gives the application one printer, made on first use, and drives the dialogs and progress of a
 * print run: choosing a printer, setting it up, and a progress dialog whose Cancel is polled page
 * by page. The printer's paper tray is stored in m_tray and written into the CUPS options of Qt's
 * print engine, and it is written again whenever the printer is set up or chosen by name. CUPS
 * itself is loaded with dlopen on first need, by the tray list or by the check that a document was
 * taken, and a failed load only disables those two features.
 */
#include "filler/shell/print_ui.h"

#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/shell/output_progress.h"
#include "filler/shell/settings.h"
#include "filler/view/print_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

// The print engine property through which Qt's CUPS engine takes options
// for the job (pairs of name and value).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The CUPS calls that read a destination's trays. The library is loaded when
// trays are first asked for: loading it with the program would set up its
// TLS library at every start.
struct CupsLibrary {
    // Each pointer has the exact type of the CUPS function it is looked up under, so calls through
    // it are checked like direct calls.
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsCopyDestInfo) copyDestInfo = nullptr;
    decltype(&::cupsFindDestSupported) findDestSupported = nullptr;
    decltype(&::cupsLocalizeDestValue) localizeDestValue = nullptr;
    decltype(&::cupsFreeDestInfo) freeDestInfo = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::ippGetCount) ippGetCount = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    // True only when the library opened and all ten symbols were found; callers test this before
    // calling any pointer.
    bool loaded = false;
};

// Casts the dlsym result to the pointer's own type and reports whether the symbol was found.
template <class Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

CupsLibrary LoadCups()
{
    CupsLibrary cups;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, and RTLD_NOW resolves
    // them all at once, so a missing symbol shows up here and not at a later call.
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // A missing library is not an error for the program: it is reported on stderr and the
        // returned set has loaded false.
        std::fprintf(stderr, "tessilo: the printers' trays cannot be read: %s\n", dlerror());
        return cups;
    }
    // The library stays loaded for the rest of the process.
    bool ok = Resolve(library, "cupsGetNamedDest", cups.getNamedDest);
    // Resolve comes before && ok, so every symbol is still looked up after an earlier one fails;
    // with ok && Resolve(...), the rest would be skipped.
    ok = Resolve(library, "cupsCopyDestInfo", cups.copyDestInfo) && ok;
    ok = Resolve(library, "cupsFindDestSupported", cups.findDestSupported) && ok;
    ok = Resolve(library, "cupsLocalizeDestValue", cups.localizeDestValue) && ok;
    ok = Resolve(library, "cupsFreeDestInfo", cups.freeDestInfo) && ok;
    ok = Resolve(library, "cupsFreeDests", cups.freeDests) && ok;
    ok = Resolve(library, "ippGetCount", cups.ippGetCount) && ok;
    ok = Resolve(library, "ippGetString", cups.ippGetString) && ok;
    ok = Resolve(library, "cupsLastError", cups.lastError) && ok;
    ok = Resolve(library, "cupsLastErrorString", cups.lastErrorString) && ok;
    cups.loaded = ok;
    return cups;
}

const CupsLibrary& Cups()
{
    // A function-local static: the load happens once, on the first call, and its outcome, failure
    // included, holds for the whole process.
    static const CupsLibrary cups = LoadCups();
    return cups;
}

} // namespace

CShellPrintUi::CShellPrintUi(CShellSettings& settings, IMessageSink& messages, std::function<QWidget*()> owner)
    : m_settings(settings)
    , m_messages(messages)
    , m_owner(std::move(owner))
{
}

CShellPrintUi::~CShellPrintUi() = default;

QPrinter& CShellPrintUi::Printer()
{
    // QPrinter::HighResolution gives the printer's own resolution, not the screen's.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *m_printer;
}

bool CShellPrintUi::ChoosePrinter(PrintChoices& choices, int pageCount, int instanceCount)
{
    // The owner callback may be empty or may return null; either way the dialog has no parent.
    CPrintDialogX dialog(&Printer(), m_messages, m_owner ? m_owner() : nullptr);
    dialog.SetInstanceCount(instanceCount);
    dialog.SetPageCount(pageCount);
    // Fitting is ticked if either the form or the saved setting asks for it, so a form that asks
    // for fitting always starts ticked.
    dialog.SetFitToPage(choices.fit || m_settings.ReadFitToPage());
    // On Cancel, choices is left exactly as the caller passed it and the setting is not written.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    choices = dialog.Choices();
    m_settings.WriteFitToPage(choices.fit);
    return true;
}

bool CShellPrintUi::DocumentTaken()
{
    // Qt's print engine hands a document to CUPS as it ends and does not
    // say whether CUPS took it; the answer is CUPS's last status on this
    // thread, which that hand-over set.
    if (!m_printer || m_printer->outputFormat() != QPrinter::NativeFormat) {
        // No printer yet, or PDF output: nothing went to CUPS, so there is nothing to refuse.
        return true;
    }
    const CupsLibrary& cups = Cups();
    // Without the library the answer cannot be known and counts as taken. Statuses up to
    // IPP_STATUS_OK_EVENTS_COMPLETE are the successful ones.
    if (!cups.loaded || cups.lastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        return true;
    }
    std::fprintf(stderr, "tessilo: the print system did not take the document: %s\n", cups.lastErrorString());
    return false;
}

void CShellPrintUi::BeginProgress(const QString& title, const QString& printer)
{
    // The text has three lines: the printing caption, the document's title, and the printer line.
    // ShowPage adds the page as a fourth.
    m_progressTitle = LoadString(IDS_PRINT_PRINTING) + QStringLiteral("\n") + title + QStringLiteral("\n")
        + FormatString(IDS_PRINT_ON_PRINTER, {printer});
    // A second BeginProgress replaces and destroys any dialog that is still open.
    m_progress = std::make_unique<COutputProgressDialog>(m_progressTitle, m_owner ? m_owner() : nullptr);
}

bool CShellPrintUi::ShowPage(int page)
{
    if (!m_progress) {
        // With no progress dialog there is nothing that can cancel, so the run goes on.
        return true;
    }
    // The sheets are printed from the event loop: the dialog's Cancel was
    // seen there, and takes effect before this sheet.
    m_progress->SetText(m_progressTitle + QStringLiteral("\n") + FormatString(IDS_PRINT_PAGE, {QString::number(page)}));
    return !m_progress->WasCancelled();
}

bool CShellPrintUi::Cancelled()
{
    // False when no run is in progress.
    return m_progress && m_progress->WasCancelled();
}

void CShellPrintUi::EndProgress()
{
    // Destroying the dialog closes it; ShowPage and Cancelled then answer as if there were no run.
    m_progress.reset();
}

bool CShellPrintUi::SetupPrinter()
{
    QWidget* owner = m_owner ? m_owner() : nullptr;
    bool confirmed = false;
    if (m_printerDialog) {
        // A runner set by a test replaces Qt's dialog completely, but the tray is still applied
        // after it confirms.
        confirmed = m_printerDialog(Printer(), owner);
    } else {
        // Only the printer and its own properties: pages, copies and the
        // instances are chosen when printing.
        QPrintDialog dialog(&Printer(), owner);
        // For example, "Se&tup Printer..." becomes "Setup Printer": the mnemonic mark is removed
        // and then the three dots.
        QString title = QCoreApplication::translate("Menu", "Se&tup Printer...");
        title.remove(u'&');
        if (title.endsWith(QStringLiteral("..."))) {
            title.chop(3);
        }
        dialog.setWindowTitle(title);
        // Setting options replaces all the dialog's default options, which leaves the page-size
        // choice as the only extra one shown.
        dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
        // The dialog chooses a printer and prints nothing: its confirming
        // button does not say "Print".
        for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>()) {
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
                ok->setText(QCoreApplication::translate("CShellPrintUi", "OK"));
            }
        }
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (confirmed) {
        // A printer of its own gets the jobs' tray option again.
        SetPrinterTray(m_tray);
    }
    return confirmed;
}

bool CShellPrintUi::SelectPrinter(const QString& name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // A null info means no installed printer has that name; the current printer is not touched.
    if (info.isNull()) {
        return false;
    }
    // The name from QPrinterInfo is used, not the caller's string.
    Printer().setPrinterName(info.printerName());
    SetPrinterTray(m_tray);
    return true;
}

void CShellPrintUi::SetPrinterDuplex(int mode)
{
    switch (mode) {
    case 2:
        Printer().setDuplex(QPrinter::DuplexLongSide);
        break;
    case 3:
        Printer().setDuplex(QPrinter::DuplexShortSide);
        break;
    // Any value other than 2 or 3, including 0 and negatives, means simplex.
    default:
        Printer().setDuplex(QPrinter::DuplexNone);
        break;
    }
}

void CShellPrintUi::SetPrinterTray(const QString& slot)
{
    // The tray is stored even when it cannot be applied, so a later SelectPrinter or SetupPrinter
    // on a native printer applies it.
    m_tray = slot;
    if (Printer().outputFormat() != QPrinter::NativeFormat || !Printer().printEngine()) {
        return;
    }
    // The options form a flat list of alternating names and values.
    QStringList options = Printer().printEngine()->property(kCupsOptions).toStringList();
    // Only existing media-source pairs are removed, so other options are kept. For example,
    // ["media-source","a","sides","one-sided"] becomes ["sides","one-sided"]. The index only moves
    // past pairs it keeps, and a trailing name without a value is never examined.
    for (int i = 0; i + 1 < options.size();) {
        if (options.at(i) == u"media-source") {
            options.remove(i, 2);
        } else {
            i += 2;
        }
    }
    // An empty slot only removes the option, which leaves the tray to the printer's default.
    if (!slot.isEmpty()) {
        options << QStringLiteral("media-source") << slot;
    }
    Printer().printEngine()->setProperty(kCupsOptions, options);
}

QList<std::pair<QString, QString>> CShellPrintUi::InputSlots(const QString& printerName)
{
    // The list is empty when CUPS is not loaded, the destination is unknown, or it lists no
    // media-source choices.
    QList<std::pair<QString, QString>> trays;
    const CupsLibrary& cups = Cups();
    if (!cups.loaded) {
        return trays;
    }
    const QByteArray name = printerName.toUtf8();
    cups_dest_t* dest = cups.getNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        return trays;
    }
    if (cups_dinfo_t* info = cups.copyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* sources = cups.findDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-source")) {
            for (int i = 0; i < cups.ippGetCount(sources); ++i) {
                const char* keyword = cups.ippGetString(sources, i, nullptr);
                if (!keyword) {
                    continue;
                }
                const char* text = cups.localizeDestValue(CUPS_HTTP_DEFAULT, dest, info, "media-source", keyword);
                // The display text falls back to the keyword itself when CUPS has no localized
                // text for it.
                trays.append({QString::fromUtf8(keyword), QString::fromUtf8(text ? text : keyword)});
            }
        }
        cups.freeDestInfo(info);
    }
    // cupsGetNamedDest returns a single destination, so exactly one is freed.
    cups.freeDests(1, dest);
    return trays;
}
