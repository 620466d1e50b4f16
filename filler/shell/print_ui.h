// The shell's part of printing: the application's printer, the print
// dialog, the progress of a run, and the printer services of unattended
// printing (choosing a printer by name, its paper tray and duplex mode).
//
// The paper tray: Qt offers no choice of input slot, so the slots are read
// from CUPS (the destination's "media-source" choices) and the chosen one
// travels with the job as its "media-source" option.
#pragma once

#include "filler/view/pxt_view_print.h"

#include <QPrinter>
#include <QStringList>

#include <functional>
#include <memory>

class CShellSettings;
class IMessageSink;
class COutputProgressDialog;
class QWidget;

class CShellPrintUi final : public IPrintUi {
public:
    // owner: the window dialogs belong to (the main frame), may answer null.
    CShellPrintUi(CShellSettings& settings, IMessageSink& messages, std::function<QWidget*()> owner);
    ~CShellPrintUi() override;

    // Made at its first use: making a printer loads the printing system's
    // libraries and asks it for its printers, which a start does not need.
    QPrinter& Printer() override;
    // The print dialog; "Shrink Output To Printable Area" is ticked when the
    // form asks for fitting or the user chose it last time ("FitToPage"),
    // and the user's choice is written back on OK.
    bool ChoosePrinter(PrintChoices& choices, int pageCount, int instanceCount) override;
    // A document for a printer (not a PDF file) was taken when CUPS
    // accepted the job.
    bool DocumentTaken() override;
    void BeginProgress(const QString& title, const QString& printer) override;
    bool ShowPage(int page) override;
    bool Cancelled() override;
    void EndProgress() override;

    // File > Setup Printer: Qt's printer dialog on the application's
    // printer, which File > Print and the print jobs then use; false when
    // the user cancelled. The paper tray chosen for the jobs stays.
    bool SetupPrinter();
    // Tests answer the printer dialog themselves: the runner gets the
    // printer and the owner and says whether the user confirmed.
    using PrinterDialogRunner = std::function<bool(QPrinter&, QWidget*)>;
    void SetPrinterDialogRunner(PrinterDialogRunner runner) { m_printerDialog = std::move(runner); }

    // The application's printer by name; false when no such printer is
    // installed (the printer stays as it was).
    bool SelectPrinter(const QString& name);
    // Duplex: 1 simplex, 2 long edge ("vertical"), 3 short edge.
    void SetPrinterDuplex(int mode);
    // The paper tray by its media-source keyword ("" for the printer's
    // default); the keyword goes to the jobs as their "media-source".
    void SetPrinterTray(const QString& slot);
    QString GetPrinterTray() const { return m_tray; }
    // The trays of a CUPS destination, as (keyword, display text).
    static QList<std::pair<QString, QString>> InputSlots(const QString& printerName);

private:
    CShellSettings& m_settings;
    IMessageSink& m_messages;
    std::function<QWidget*()> m_owner;
    std::unique_ptr<QPrinter> m_printer;
    QString m_tray;
    PrinterDialogRunner m_printerDialog;
    std::unique_ptr<COutputProgressDialog> m_progress;
    QString m_progressTitle;
};
