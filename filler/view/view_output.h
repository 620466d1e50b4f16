// The view's output: printing (pxt_view_print.h) and saving the pages as
// images (page_images.h). It keeps the document's part of printing and the
// printer, the chooser of the image path and the export, and says whether
// either is under way (nothing else makes output meanwhile).
//
// What output takes of the view: each output page is one piece of work of
// PageLimit() (tests set a small one); a page that passed it keeps what was
// drawn, and each output command says so once, in the person's language,
// through the frame.
#pragma once

#include "filler/docview/command_target.h"
#include "filler/model/message_sink.h"
#include "filler/view/view_host.h"
#include "platform/clock/work_pause.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class COutputQuiet;
class CPageImageExporter;
class CPXTView;
class CViewPrinter;
class IPrintDocument;
class IPrintUi;
class QFileDialog;

class CViewOutput {
public:
    // The view's print command goes into the view's command table through
    // addCommand once the print services are set.
    CViewOutput(CPXTView& view, IViewFrame& frame, std::function<void(CCommandRow row)> addCommand);
    ~CViewOutput();
    CViewOutput(const CViewOutput&) = delete;
    CViewOutput& operator=(const CViewOutput&) = delete;

    // Ends the print under way, then the export, while the view they
    // restore is whole (the view's destructor).
    void Close();

    // --- Printing (pxt_view_print.h) ---------------------------------------
    // The document's part of printing (kept here) and the shell's
    // (borrowed); the print command (ID_FILE_PRINT) is enabled while both
    // are set and the printer offers it (CViewPrinter::IsPrintOffered).
    void SetPrintServices(std::unique_ptr<IPrintDocument> document, IPrintUi* ui);
    // The print command; false when nothing was printed.
    bool OnFilePrint();
    // What ends a print starting now, which lays the pages out anew (on
    // either road, at once or a sheet a turn): the field being edited now is
    // active again (a reader hears of it as the window is active again), and
    // a print that went whole is told.
    std::function<void(bool printed)> PrintEnd();
    // The field being edited now (committed first, as every road that
    // rebuilds the controls commits it), and what makes it active again
    // once output has laid the pages out anew.
    std::function<void()> LeaveFieldForOutput();
    CViewPrinter* GetPrinter() const { return m_printer.get(); }
    // The printer of a print job's entry (borrowed; null between entries):
    // while it prints from the event loop it is output under way as the
    // menu's print is, which a close cancels, and Close() ends it while
    // the view is whole.
    void SetJobPrinter(CViewPrinter* printer) { m_jobPrinter = printer; }

    // --- Page images (page_images.h) -------------------------------------
    // File > Save as Image: asks for a file name and writes one image per
    // visible page. The chooser gets the filter and the initial name and
    // returns the chosen path ("" when cancelled). By default a file
    // dialog asks, which is part of the command: it does not block the main
    // window (input elsewhere waits meanwhile), so that a close of the
    // window reaches it and ends the command (Cancel) before it closes.
    using ImagePathChooser = std::function<QString(const QString& filter, const QString& initialName)>;
    void SetImagePathChooser(ImagePathChooser chooser) { m_imagePathChooser = std::move(chooser); }
    void OnSaveAsImage();
    // The file dialog of Save as Image while it asks (null otherwise).
    QFileDialog* GetImagePathDialog() const;
    // The export the command started (null before the first).
    CPageImageExporter* GetImageExporter() const { return m_imageExporter.get(); }

    // Whether the menu's print or Save as Image (its file dialog included),
    // or a print job's entry, is under way (the view then shows the pages being made: nothing else
    // makes output meanwhile).
    bool IsMakingOutput() const;

    // Asks the output under way (the menu's print or Save as Image) to stop
    // at once, as its Cancel does: the page at hand ends where it is, and
    // the file dialog of Save as Image, or a question the output asks, is
    // cancelled. True
    // when output was under way; the caller waits until IsMakingOutput()
    // answers false (a close of the window waits so).
    bool Cancel();
    // Whether Cancel asked the output under way to stop.
    bool CancelRequested() const { return m_cancelRequested; }
    // A question of the output under way (whether to replace a file, a file
    // not written), through the view's message sink: like the file dialog
    // it does not block the main window, and Cancel() (a close) ends it as
    // its close button does.
    MessageAnswer Ask(
        int stringId, const QStringList& arguments, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);
    // The same for a question whose Yes replaces a file (IMessageSink::AskBeforeLoss).
    MessageAnswer AskBeforeLoss(int stringId, const QStringList& arguments);

    // --- The work of a page ------------------------------------------------
    std::chrono::milliseconds PageLimit() const { return m_pageLimit; }
    void SetPageLimit(std::chrono::milliseconds limit) { m_pageLimit = limit; }
    // A new output command: a cut page is told again.
    void Begin() { m_told = false; }
    // The output command has ended (a Cancel asked for is done); the frame
    // hears of it.
    void Ended();
    // A page of the command passed its limit.
    void OnPageCut();
    // While output lays its pages out, the window keeps the picture it
    // showed: nothing in the view is painted, the windows of the pages'
    // controls included (FreezePicture(true) once, Frozen() after each
    // page is laid out, FreezePicture(false) at the end).
    void FreezePicture(bool freeze);
    void Frozen();
    // Records pass through the view that the person does not look at (an
    // export calculates each one, IPXTView::HoldForRecords): the picture
    // stays, and readers hear nothing of the view, as during a print.
    void HoldForRecords(bool hold);
    // While a page of output from the event loop is drawn, the window's
    // events get their turn every kPageTurn of its work, and as often while
    // it waits for a picture's conversion (the page's clock stops
    // meanwhile): the window answers, a close is heard, and Cancel() (a
    // close) ends the page where it is, as does `cancelled` answering true
    // (the progress window's Cancel, where given). Null for output made at
    // once.
    static constexpr std::chrono::milliseconds kPageTurn {100};
    std::unique_ptr<pclock::WorkPause> PageTurns(bool fromEventLoop, std::function<bool()> cancelled = nullptr);
    // While the records output passes through are calculated (their
    // answers asked ahead), the window's events get their turn between two
    // records' answers once kPageTurn of their time has passed, as they do
    // between the sheets; Cancel() (a close) or `cancelled` answering true
    // asks for no more. Null for output made at once.
    std::unique_ptr<pclock::UntimedTurns> RecordTurns(bool fromEventLoop, std::function<bool()> cancelled = nullptr);

private:
    // What makes the field being edited now active again.
    std::function<void()> FieldAgain();
    // Writes the images to the path chosen ("" writes none).
    void SaveImagesTo(const QString& path);

    CPXTView& m_view;
    IViewFrame& m_frame;
    std::function<void(CCommandRow row)> m_addCommand;

    std::unique_ptr<IPrintDocument> m_printDocument;
    std::unique_ptr<CViewPrinter> m_printer;
    CViewPrinter* m_jobPrinter = nullptr;
    ImagePathChooser m_imagePathChooser;
    QPointer<QFileDialog> m_imagePathDialog;
    // What ends the question the output asks (empty while none is up).
    std::function<void()> m_endQuestion;
    std::unique_ptr<CPageImageExporter> m_imageExporter;
    // Readers hear nothing of the view while records pass through it.
    std::unique_ptr<COutputQuiet> m_recordsQuiet;

    std::chrono::milliseconds m_pageLimit = pclock::kDefaultWorkLimit;
    bool m_told = false;
    bool m_cancelRequested = false;
    // The controls' windows output kept from painting.
    QList<QPointer<QWidget>> m_frozen;
};
