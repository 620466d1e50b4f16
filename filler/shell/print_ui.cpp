#include "filler/shell/print_ui.h"

#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/shell/settings.h"
#include "filler/view/print_dialog.h"

#include <QCoreApplication>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QProgressDialog>

#include <cups/cups.h>

namespace {

// The print engine property through which Qt's CUPS engine takes options
// for the job (pairs of name and value).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

CShellPrintUi::CShellPrintUi(CShellSettings& settings, IMessageSink& messages, std::function<QWidget*()> owner)
    : m_settings(settings)
    , m_messages(messages)
    , m_owner(std::move(owner))
{
}

CShellPrintUi::~CShellPrintUi() = default;

bool CShellPrintUi::ChoosePrinter(PrintChoices& choices, int pageCount, int instanceCount)
{
    CPrintDialogX dialog(&m_printer, m_messages, m_owner ? m_owner() : nullptr);
    dialog.SetInstanceCount(instanceCount);
    dialog.SetPageCount(pageCount);
    dialog.SetFitToPage(choices.fit || m_settings.ReadFitToPage());
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    choices = dialog.Choices();
    m_settings.WriteFitToPage(choices.fit);
    return true;
}

void CShellPrintUi::BeginProgress(const QString& title, const QString& printer)
{
    m_progressTitle = LoadString(IDS_PRINT_PRINTING) + QStringLiteral("\n") + title + QStringLiteral("\n")
        + FormatString(IDS_PRINT_ON_PRINTER, {printer});
    m_progress = std::make_unique<QProgressDialog>(m_owner ? m_owner() : nullptr);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setWindowTitle(QCoreApplication::applicationName());
    m_progress->setRange(0, 0);
    m_progress->setMinimumDuration(0);
    m_progress->setLabelText(m_progressTitle);
    m_progress->show();
}

bool CShellPrintUi::ShowPage(int page)
{
    if (!m_progress) {
        return true;
    }
    m_progress->setLabelText(
        m_progressTitle + QStringLiteral("\n") + FormatString(IDS_PRINT_PAGE, {QString::number(page)}));
    // The dialog's Cancel is seen here; the window stays responsive.
    QCoreApplication::processEvents();
    return !m_progress->wasCanceled();
}

void CShellPrintUi::EndProgress()
{
    m_progress.reset();
}

bool CShellPrintUi::SelectPrinter(const QString& name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        return false;
    }
    m_printer.setPrinterName(info.printerName());
    SetPrinterTray(m_tray);
    return true;
}

void CShellPrintUi::SetPrinterDuplex(int mode)
{
    switch (mode) {
    case 2:
        m_printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case 3:
        m_printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    default:
        m_printer.setDuplex(QPrinter::DuplexNone);
        break;
    }
}

void CShellPrintUi::SetPrinterTray(const QString& slot)
{
    m_tray = slot;
    if (m_printer.outputFormat() != QPrinter::NativeFormat || !m_printer.printEngine()) {
        return;
    }
    QStringList options = m_printer.printEngine()->property(kCupsOptions).toStringList();
    for (int i = 0; i + 1 < options.size();) {
        if (options.at(i) == u"media-source") {
            options.remove(i, 2);
        } else {
            i += 2;
        }
    }
    if (!slot.isEmpty()) {
        options << QStringLiteral("media-source") << slot;
    }
    m_printer.printEngine()->setProperty(kCupsOptions, options);
}

QList<std::pair<QString, QString>> CShellPrintUi::InputSlots(const QString& printerName)
{
    QList<std::pair<QString, QString>> trays;
    const QByteArray name = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        return trays;
    }
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* sources = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-source")) {
            for (int i = 0; i < ippGetCount(sources); ++i) {
                const char* keyword = ippGetString(sources, i, nullptr);
                if (!keyword) {
                    continue;
                }
                const char* text = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, "media-source", keyword);
                trays.append({QString::fromUtf8(keyword), QString::fromUtf8(text ? text : keyword)});
            }
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return trays;
}
