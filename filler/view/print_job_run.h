// Running a print job on the form view: page by page, each page on the
// printer and tray its entry names, with its copies, its duplex pairing and
// its pause, for every instance of the data document.
//
// A run never sleeps on the GUI thread: the pages are printed one entry at
// a time from a timer, the pause of an entry is the timer's interval, and
// each entry prints as the menu's print does from the event loop (a sheet a
// turn, waiting for its pictures over turns of the loop), so that the window
// answers while it prints. A Cancel, a close of the window (which cancels
// it as the menu's print) or the view going ends the entry at hand with
// nothing of its document sent, and ends the run, which then did not print
// whole. No command is taken while a run goes (CCommandHold): the records
// it prints stay as they were.
//
// A printer is chosen by its exact name among the installed ones; when the
// entry names none that is installed, the page prints on the application's
// printer and the user is told once per job. A tray is the last one whose
// name the entry's tray text starts with, else the tray text read as the
// 1-based number of a tray. An entry with duplex prints its page and the
// next one on the two sides of a sheet; the next page then needs no entry
// of its own. The job prints only where the package permits printing.
#pragma once

#include "filler/docview/command_target.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CForm;
class CPrintJob;
class CPrintPage;
class CPXTView;
class CViewPrinter;
class IPrintDocument;
class IPrintUi;
class QTimer;

// The printer services unattended printing needs (the shell's printers on
// CUPS; a test's fake).
class IJobPrinters {
public:
    virtual ~IJobPrinters() = default;
    // The installed printers' names, in the system's order.
    virtual QStringList EnumeratePrinters() = 0;
    // Makes the printer the application's; false when it cannot.
    virtual bool SelectPrinter(const QString& name) = 0;
    // The trays of a printer as (keyword, name), in the system's order.
    virtual QList<std::pair<QString, QString>> GetTrays(const QString& printer) = 0;
    // The application printer's tray by keyword ("" for its default).
    virtual void SetPrinterTray(const QString& keyword) = 0;
    // 1 simplex, 2 long edge ("vertical"), 3 short edge ("horizontal").
    virtual void SetPrinterDuplex(int mode) = 0;
};

using TrayList = QList<std::pair<QString, QString>>;
// The 1-based number of the last tray whose name the tray text starts with
// (names compared without regard to case), or -1.
int FindPaperBinByName(const QString& tray, const TrayList& trays);
// The name of the tray of a 1-based number, or "".
QString GetPaperBinName(int number, const TrayList& trays);
// The tray keyword an entry's tray text chooses: by name, else by number;
// "" when neither finds one.
QString ChooseTray(const QString& tray, const TrayList& trays);

// Fills the job's entries for a form: a default entry for every page that
// has none, and no printing for the pages that are not visible; entries for
// page numbers the form does not have are dropped from the run.
void PreparePrintJobEntries(CPrintJob& job, const CForm& form);

// One run of a job over the view's form.
class CPrintJobRun : public QObject {
    Q_OBJECT
public:
    CPrintJobRun(CPXTView& view, IPrintDocument& document, IPrintUi& ui, IJobPrinters& printers, CPrintJob& job,
        QObject* parent = nullptr);
    ~CPrintJobRun() override;

    // Starts the run: the first entry prints from the event loop; Finished
    // comes once the last one has printed, or when the run stops.
    void Start();
    void Cancel();
    bool IsRunning() const { return m_running; }

    // Prints the next entry now; false when nothing is left. `delay`
    // receives the entry's pause in milliseconds.
    bool PrintNext(int* delay = nullptr);
    // Runs every entry at once, pauses left out (tools and tests).
    void RunToEnd();

    // The print documents the run started.
    int GetDocumentCount() const { return m_documents; }
    // Whether the run stopped before its end: cancelled, its entry's print
    // cancelled (a close of the window) or its view gone.
    bool WasCancelled() const { return m_cancelled; }

signals:
    void Finished();

private:
    class CJobPrintUi;
    void Step();
    void ChoosePrinter(const CPrintPage& entry);
    bool NextInstance();
    // The next entry to print, its printer, tray and duplex chosen and its
    // print command made; false when nothing is left.
    bool BeginEntry();
    // The copies the entry has printed; false when its print was cancelled
    // (the run then ends).
    bool CopyPrinted();
    int Copies() const;
    // The entry done: the page after it next; its pause in milliseconds.
    int EndEntry();
    void Finish();

    CPXTView& m_view;
    IPrintDocument& m_document;
    IPrintUi& m_ui;
    IJobPrinters& m_printers;
    CPrintJob& m_job;
    QStringList m_installed;
    int m_instance = -1; // 0-based, -1 before the first
    int m_instanceCount = 0;
    int m_pageIndex = 0;
    int m_documents = 0;
    bool m_running = false;
    // While the run goes from entry to entry (and waits out their pauses),
    // no command changes the document it prints.
    std::optional<CCommandHold> m_hold;
    bool m_started = false;
    bool m_cancelled = false;
    // The entry at hand: its page is m_pageIndex, its copies printed so far
    // m_copy; a duplex pair takes the next page too.
    const CPrintPage* m_entry = nullptr;
    int m_copy = 0;
    bool m_pair = false;
    int m_duplex = 0;
    std::unique_ptr<CJobPrintUi> m_entryUi;
    std::unique_ptr<CViewPrinter> m_entryPrinter;
    // The view's destructor ends the entry's print (CViewOutput::Close); a
    // run that outlives its view touches it no more.
    QPointer<QObject> m_viewAlive;
    std::unique_ptr<QTimer> m_timer;
};
