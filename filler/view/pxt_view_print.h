// Printing of the form view: the print command, its instance passes and the
// rendering of one page onto a printer's device context.
//
// One print command commits the field being typed, writes the edit
// instance into the data document, keeps a copy of it and then prints the
// instances the user chose (all instances, in order; the current one; one
// instance by number) as one print job under one progress window: one
// print document holding every chosen instance's pages, or one such
// document per copy when collating; without collating each page is printed
// as many times in a row as copies were asked for. A document the printer
// or the print system did not take is a failed print, and told as one. "Current page
// only" prints exactly one sheet: the page chosen in the frame's page
// selector. Pages that are not printable, and invisible pages of forms in
// layout mode 1, are skipped.
//
// A page is printed as the view shows it: the view switches to the page in
// print mode (no buttons), the segment backgrounds and layout documents are
// drawn, then the controls. The printer's context maps page pixels (96 to
// the inch) onto its device; controls, layouts and segment fills all take
// one factor, the page's fit factor (1.0, or smaller when the page is
// shrunk to the printable area). Each sheet is turned to landscape when the
// page is wider than high. Without fitting the page starts at the sheet's
// physical corner; with fitting at the printable area's corner.
//
// Afterwards the page, the instance, the zoom, the view scale and the
// document's modified flag are what they were before. The command from the
// menu prints one sheet at each turn of the event loop (each sheet one piece
// of work under the work clock, its layout and its draw each a part of its
// time); a sheet whose pictures are still being decoded waits for them over
// turns of the loop, and nothing of it goes to the printer before they are
// there. The window does not draw the pages being printed meanwhile; no command is taken while a command prints
// (CCommandHold), so that the records it prints stay as they were. A
// cancel from the progress dialog aborts the
// document being printed and ends the command: printing to a file, at once
// (the sheet at hand ends where it is, and the file goes); on a printer,
// whose queue would print what was drawn, after the sheet at hand.
//
// The printer and the dialogs come from an IPrintUi (the shell's print
// dialog and progress dialog, or a test's fake printing to PDF files); the
// package document's part from an IPrintDocument.
#pragma once

#include "platform/gdi/types.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CForm;
class CInstance;
class CPage;
class CPXTDocument;
class CPXTView;
class CRecordsAhead;
class QPrinter;
class QTimer;

namespace pgdi {
class DeviceContext;
}

// The choices of the print dialog.
struct PrintChoices {
    // Copies are 1 to kMaxCopies.
    static constexpr int kMaxCopies = 999;
    enum InstanceMode { kAllInstances = 0, kCurrentInstance = 1, kOneInstance = 2 };

    int instanceMode = kCurrentInstance;
    int instanceNumber = 1; // 1-based, for kOneInstance
    int copies = 1;
    bool collate = true;
    bool fit = false; // shrink pages larger than the printable area
    bool currentPageOnly = false;
    int fromPage = 1; // 1-based, inclusive; "to" below "from" prints backwards
    int toPage = 1;

    // What a print job's page entry adds. A page that is not fitted is
    // printed at `scale` (1.0 the view's size) and moved right and down by
    // the margins (tenths of a millimetre); without `layouts` the segments'
    // layout documents are left off the paper.
    double scale = 1.0;
    int marginLeft = 0;
    int marginTop = 0;
    bool layouts = true;
};

// What printing needs of the package document.
class IPrintDocument {
public:
    virtual ~IPrintDocument() = default;

    // Whether the package permits printing ("print" or "printLocal"); tells
    // the user when it does not.
    virtual bool MayPrint() = 0;
    // The same without a word: the print command's enabling asks it.
    virtual bool IsPrintPermitted() = 0;
    // The title of the print documents.
    virtual QString GetTitle() = 0;
    // The instances of the data document.
    virtual int GetInstanceCount() = 0;
    // The edit instance into the data document; a copy of it is kept until
    // RestoreInstanceCopy.
    virtual void SaveData() = 0;
    virtual void SaveInstanceCopy() = 0;
    virtual void RestoreInstanceCopy() = 0;
    // The data document's instance at a 0-based position becomes the edit
    // instance's content.
    virtual void CopyInstanceIntoCurrent(int index) = 0;
    // The instances are copied in in this order (0-based positions, the
    // same list through the command), order[at] next: their calculations
    // may be asked ahead, giving the window its turns from the untimed work
    // under way (pclock::UntimedTurns). RestoreInstanceCopy drops what was
    // not taken.
    virtual void AskInstancesAhead(std::span<const int> order, size_t at)
    {
        (void)order;
        (void)at;
    }
    // The errors the form's scripts left ("" for none).
    virtual QString GetErrorText() = 0;
    // The document's print flag (the display then counts 96 dots per inch).
    virtual void SetPrinting(bool printing) = 0;
};

// IPrintDocument over an open package document.
class CPackagePrintDocument final : public IPrintDocument {
public:
    explicit CPackagePrintDocument(CPXTDocument& document);
    ~CPackagePrintDocument() override;
    bool MayPrint() override;
    bool IsPrintPermitted() override;
    QString GetTitle() override;
    int GetInstanceCount() override;
    void SaveData() override;
    void SaveInstanceCopy() override;
    void RestoreInstanceCopy() override;
    void CopyInstanceIntoCurrent(int index) override;
    void AskInstancesAhead(std::span<const int> order, size_t at) override;
    QString GetErrorText() override;
    void SetPrinting(bool printing) override;

private:
    CPXTDocument& m_document;
    // The instances of the order asked ahead, and what asks them.
    std::vector<const CInstance*> m_order;
    std::unique_ptr<CRecordsAhead> m_ahead;
};

// The printer and the dialogs of printing.
class IPrintUi {
public:
    virtual ~IPrintUi() = default;

    // The printer the command prints on; it stays the caller's.
    virtual QPrinter& Printer() = 0;
    // The print dialog: choices come preset (instance count, page count,
    // fit, the range of all pages) and are changed by the user; false when
    // the user cancelled.
    virtual bool ChoosePrinter(PrintChoices& choices, int pageCount, int instanceCount) = 0;
    // A print document is about to start (number 0, 1, ... within the
    // command); the printer may be adjusted for it.
    virtual void BeginDocument(int number) { (void)number; }
    // Whether the print system took the document just ended (a queue that
    // is not there, or a scheduler that is not running, refuses it).
    virtual bool DocumentTaken() { return true; }
    // The progress of a command: shown once for all its documents, told
    // each page; false from ShowPage when the user cancelled, and true from
    // Cancelled() as soon as the user did (also while a sheet is drawn).
    virtual void BeginProgress(const QString& title, const QString& printer)
    {
        (void)title;
        (void)printer;
    }
    virtual bool ShowPage(int page)
    {
        (void)page;
        return true;
    }
    virtual bool Cancelled() { return false; }
    virtual void EndProgress() { }
};

// The fit factor of a page of width x height printer pixels on a printable
// area of horzRes x vertRes: 1.0 when the page fits, else the smaller of the
// two ratios.
double PrintFitFactor(int horzRes, int vertRes, int pageWidth, int pageHeight);
// Whether a page is printed: printable, and visible unless the form's layout
// mode is not 1.
bool IsPagePrinted(const CPage& page, int layoutMode);
// Whether the sheet of a page is turned to landscape (wider than high).
bool IsLandscapePage(const CPage& page);

// The print path of one form view.
class CViewPrinter {
public:
    CViewPrinter(CPXTView& view, IPrintDocument& document, IPrintUi& ui);
    ~CViewPrinter();
    CViewPrinter(const CViewPrinter&) = delete;
    CViewPrinter& operator=(const CViewPrinter&) = delete;

    // Whether the print command is offered: the package permits printing
    // and the form names a print event or a print layout. The command
    // itself (Ctrl+P, or a button's "print.do") asks the permission again.
    bool IsPrintOffered() const;
    // The print command, all of it at once (a print job's entry, tests).
    // False when nothing was printed (refused, cancelled or failed); true
    // when every document was printed.
    bool OnFilePrint();
    // The print command from the event loop: the dialogs now, then one
    // sheet at each turn of the loop, so that the window answers between
    // them, the progress turns and its Cancel stops the command after the
    // sheet at hand. False when nothing is printed (refused or cancelled in
    // the dialog, or a command under way); else `done` hears at the end
    // whether every document was printed.
    bool StartFilePrint(std::function<void(bool printed)> done = nullptr);
    // Whether a command is under way.
    bool IsPrinting() const { return m_run != nullptr; }
    // Ends the command under way as its Cancel does, at once.
    void AbortRun();
    // Whether the last command was cancelled in the progress dialog.
    bool WasCancelled() const { return m_cancelled; }
    // Print documents the last command started.
    int GetDocumentCount() const { return m_documents; }
    // The commands are entries of one print job: the job, not each command,
    // says once what its pages left out.
    void SetPartOfJob() { m_partOfJob = true; }

    // Prints one page onto a context between StartPage and EndPage: fitted
    // to the printable area, or at the choices' scale and margins. Made at
    // once, it waits for the pictures being decoded on the window's thread.
    void PrintPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices);
    // From the event loop, how often a sheet whose pictures are being
    // decoded looks whether they are there.
    static constexpr std::chrono::milliseconds kPictureWait {20};
    // The segment fills and layout documents of the page shown, at scale s
    // (the context maps page pixels onto its device).
    void PrintSegmentBackgrounds(pgdi::DeviceContext& dc, double scale);
    // The same for any view (page images draw them without a printer).
    static void DrawSegmentBackgrounds(CPXTView& view, pgdi::DeviceContext& dc, double scale);

private:
    // Whether the form's deny-print-on-error rule lets the current instance
    // print; tells the user why not.
    bool CheckPrintErrors(CForm& form);
    struct CPrintRun;
    // The dialogs and the checks; true when a run begins.
    bool BeginRun();
    // One step of the run (a pass or a document begun or ended, or a sheet
    // printed); false when nothing is left.
    bool Step();
    // The state restored; true when every document was printed.
    bool EndRun();
    // The next instance into the document at hand; false when it cannot.
    bool BeginPass();
    // Tells the person how far the command has come, as the sheet at hand
    // begins (IViewFrame::ReportPrintProgress).
    void TellProgress();
    void EndPass();
    bool BeginDocument();
    void EndDocument();
    // A part of a sheet's work (its layout, a look at its pictures, its
    // draw) as a piece of work of the page's time, giving the window its
    // turns from the event loop; a part past its time is told once.
    void AsPageWork(const std::function<void()>& part);
    // Where and at what factor a page goes on the sheet.
    struct SheetPlace {
        double scale = 1.0;
        pgdi::POINT origin {0, 0};
        int screen = 96;
        int dpiX = 96;
        int dpiY = 96;
    };
    static SheetPlace PlaceOnSheet(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices);
    static void MapPageOnto(pgdi::DeviceContext& dc, const SheetPlace& place);
    // The view shows the page in print mode at its factor on the sheet.
    void LayOutPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices);
    // Starts decoding the laid-out page's pictures for their places on the
    // sheet; true while any is still being decoded.
    bool StartPictures(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices);
    // Draws the laid-out page's segment backgrounds, layouts and controls.
    void DrawPage(pgdi::DeviceContext& dc, CPage& page, const PrintChoices& choices);

    CPXTView& m_view;
    IPrintDocument& m_document;
    IPrintUi& m_ui;
    bool m_cancelled = false;
    bool m_partOfJob = false;
    int m_documents = 0;
    std::unique_ptr<CPrintRun> m_run;
    std::unique_ptr<QTimer> m_steps;
    std::function<void(bool)> m_done;
    // The command under way goes a sheet a turn of the event loop.
    bool m_stepped = false;
};
