/*
 * Runs the view's output commands (menu printing, print-job printing and Save as Image) and keeps
 * the state that says whether any of them is under way. SetPrintServices builds a CViewPrinter
 * over the kept print document and adds the print command with its enable test. OnSaveAsImage gets
 * a path from a chooser or a non-modal QFileDialog and hands it to a CPageImageExporter, made on
 * first use. While output runs, FreezePicture/Frozen and HoldForRecords keep the view from
 * painting, and PageTurns and RecordTurns yield to the event loop and answer whether to go on.
 * Cancel sets m_cancelRequested, which those turns and the dialog's finish handler read and Ended
 * clears; PrintEnd and FieldAgain capture the active field's name so it can be made active again
 * afterwards.
 */
#include "filler/view/view_output.h"

#include "filler/document/file_helpers.h"
#include "filler/docview/command_ids.h"
#include "filler/model/string_table.h"
#include "filler/view/control.h"
#include "filler/view/form_viewport.h"
#include "filler/view/page_images.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"
#include "filler/widgets/file_dialog_x.h"
#include "filler/widgets/input_hold.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <utility>

CViewOutput::CViewOutput(CPXTView& view, IViewFrame& frame, std::function<void(CCommandRow row)> addCommand)
    : m_view(view)
    , m_frame(frame)
    , m_addCommand(std::move(addCommand))
{
}

CViewOutput::~CViewOutput() = default;

void CViewOutput::Close()
{
    // std::exchange clears the borrowed job printer before AbortRun runs, so IsMakingOutput no
    // longer counts it from here on.
    if (CViewPrinter* job = std::exchange(m_jobPrinter, nullptr)) {
        job->AbortRun();
    }
    // The job print is ended first, then the menu printer and the exporter; the dialog is deleted
    // through its QPointer, which is null when no dialog is up, and deleting null does nothing.
    m_printer.reset();
    m_imageExporter.reset();
    delete m_imagePathDialog.data();
}

void CViewOutput::Ended()
{
    // Clearing the flag here lets the next command start uncancelled; a leftover request would
    // stop that command's first page turn.
    m_cancelRequested = false;
    m_frame.OutputEnded();
}

void CViewOutput::OnPageCut()
{
    // Only Begin resets m_told, so within one command the frame hears of cut pages once, however
    // many pages pass the limit.
    if (!m_told) {
        m_told = true;
        m_frame.ReportLeftOut(LoadString(IDS_OUTPUT_PAGES_LEFT_OUT));
    }
}

void CViewOutput::HoldForRecords(bool hold)
{
    // The request is compared with whether a quiet object exists, so a repeated hold or release
    // does nothing and the FreezePicture calls stay paired.
    if (hold == (m_recordsQuiet != nullptr)) {
        return;
    }
    // The picture freezes before the quiet object is made and thaws before it is destroyed.
    FreezePicture(hold);
    if (hold) {
        m_recordsQuiet = std::make_unique<COutputQuiet>(m_view);
    } else {
        m_recordsQuiet.reset();
    }
}

void CViewOutput::FreezePicture(bool freeze)
{
    // The canvas stops painting as well as the viewport widget, and both are restored on thaw.
    m_view.Canvas().SuppressPaint(freeze);
    if (freeze) {
        m_view.viewport()->setUpdatesEnabled(false);
        // Catches the controls' windows already present at the freeze; windows made later are
        // caught by the Frozen calls made after each page.
        Frozen();
        return;
    }
    // The list is taken out and emptied in one step, and the QPointer skips any window deleted
    // while frozen.
    for (const QPointer<QWidget>& window : std::exchange(m_frozen, {})) {
        if (window) {
            window->setUpdatesEnabled(true);
        }
    }
    m_view.viewport()->setUpdatesEnabled(true);
}

void CViewOutput::Frozen()
{
    // Windows made since the viewport stopped painting paint themselves.
    for (QWidget* window : m_view.viewport()->findChildren<QWidget*>()) {
        // Only windows still updating are recorded, so a window that had updates off for another
        // reason stays off at thaw, and a second Frozen call does not record a window twice.
        if (window->updatesEnabled()) {
            window->setUpdatesEnabled(false);
            m_frozen.append(window);
        }
    }
}

bool CViewOutput::Cancel()
{
    // With nothing under way the flag is left untouched, so a stray Cancel cannot stop the next
    // command.
    if (!IsMakingOutput()) {
        return false;
    }
    m_cancelRequested = true;
    // The command ends with its dialog or question.
    if (m_imagePathDialog) {
        // reject() fires finished, whose handler takes and clears m_cancelRequested and returns
        // without saving.
        m_imagePathDialog->reject();
    }
    // Ask and AskBeforeLoss hand m_endQuestion to the message sink; when it is set, calling it
    // ends the question that is up.
    if (m_endQuestion) {
        m_endQuestion();
    }
    return true;
}

MessageAnswer CViewOutput::Ask(int stringId, const QStringList& arguments, MessageIcon icon, MessageButtons buttons)
{
    // The address of m_endQuestion goes with the question so that Cancel can end it while it is
    // shown.
    return m_view.Messages().Show(stringId, arguments, icon, buttons, &m_endQuestion);
}

MessageAnswer CViewOutput::AskBeforeLoss(int stringId, const QStringList& arguments)
{
    return m_view.Messages().AskBeforeLoss(stringId, arguments, MessageButtons::YesNo, &m_endQuestion);
}

std::unique_ptr<pclock::WorkPause> CViewOutput::PageTurns(bool fromEventLoop, std::function<bool()> cancelled)
{
    // Output made at once gets no pause object; a null result means no yielding.
    if (!fromEventLoop) {
        return nullptr;
    }
    // The lambda answers whether work goes on: false once Cancel was asked or the given callback
    // answers true; an empty callback counts as not cancelled.
    return std::make_unique<pclock::WorkPause>(kPageTurn, [this, cancelled = std::move(cancelled)] {
        // The view keeps the picture it showed, and input outside the
        // progress window waits for the output's end (the progress window
        // holds it back); a close is heard and asks for a Cancel.
        GiveWindowTurn();
        return !m_cancelRequested && !(cancelled && cancelled());
    });
}

std::unique_ptr<pclock::UntimedTurns> CViewOutput::RecordTurns(bool fromEventLoop, std::function<bool()> cancelled)
{
    if (!fromEventLoop) {
        return nullptr;
    }
    return std::make_unique<pclock::UntimedTurns>(kPageTurn, [this, cancelled = std::move(cancelled)] {
        GiveWindowTurn();
        return !m_cancelRequested && !(cancelled && cancelled());
    });
}

bool CViewOutput::IsMakingOutput() const
{
    // An open image-path dialog already counts as output, so printing and a second Save as Image
    // stay disabled while it asks.
    return m_imagePathDialog || (m_imageExporter && m_imageExporter->IsRunning())
        || (m_printer && m_printer->IsPrinting()) || (m_jobPrinter && m_jobPrinter->IsPrinting());
}

// --- Printing ------------------------------------------------------------------

void CViewOutput::SetPrintServices(std::unique_ptr<IPrintDocument> document, IPrintUi* ui)
{
    // The old printer goes before the document it was built over is replaced, since CViewPrinter
    // takes *m_printDocument.
    m_printer.reset();
    m_printDocument = std::move(document);
    if (m_printDocument && ui) {
        m_printer = std::make_unique<CViewPrinter>(m_view, *m_printDocument, *ui);
    }
    m_addCommand({ID_FILE_PRINT,
        [this] {
            // The handler and the enable test check m_printer when they run, so the command can be
            // added before any services exist.
            if (m_printer) {
                const auto done = PrintEnd();
                // A print that does not start still runs done(false), which makes the edited field
                // active again.
                if (!m_printer->StartFilePrint(done)) {
                    done(false);
                }
            }
        },
        [this](CCmdUI& ui) { ui.Enable(m_printer && !IsMakingOutput() && m_printer->IsPrintOffered()); }});
}

bool CViewOutput::OnFilePrint()
{
    // done is made before printing, so FieldAgain records the field while it is still active.
    const auto done = PrintEnd();
    const bool printed = m_printer && m_printer->OnFilePrint();
    done(printed);
    return printed;
}

std::function<void(bool printed)> CViewOutput::PrintEnd()
{
    // The active field is captured when PrintEnd is called, at the start of the print, not when
    // the lambda runs.
    return [this, again = FieldAgain()](bool printed) {
        if (printed && m_printDocument) {
            m_frame.ReportPrinted(m_printDocument->GetTitle());
        } else if (m_printer && m_printer->WasCancelled() && m_printDocument) {
            // Told in place of how far it had come.
            m_frame.ReportPrintCancelled(m_printDocument->GetTitle());
        }
        again();
    };
}

std::function<void()> CViewOutput::LeaveFieldForOutput()
{
    m_view.LeaveActiveControl();
    return FieldAgain();
}

std::function<void()> CViewOutput::FieldAgain()
{
    // Only the name is captured, because the controls may be rebuilt before the lambda runs; the
    // lambda looks the name up again, and does nothing when no field was active or when some
    // control is already active.
    const CControl* active = m_view.GetActiveControl();
    return [this, field = active ? active->GetName() : QString()] {
        if (!field.isEmpty() && !m_view.GetActiveControl()) {
            if (CControlLink* again = m_view.FindControlByName(field)) {
                m_view.ActivateControl(*again);
                m_view.TakeFocus();
            }
        }
    };
}

// --- Page images ---------------------------------------------------------------

void CViewOutput::OnSaveAsImage()
{
    // Without a form, or while output is under way, the command does nothing.
    if (!m_view.Document().GetForm() || IsMakingOutput()) {
        return;
    }
    // The string table writes the filter "name|pattern|name|pattern||", its
    // names naming their patterns already ("PNG File(*.png)").
    const QString filter = QtFileFilter(LoadString(IDS_IMAGE_FILTER));
    const QString package = m_view.GetDocument() ? m_view.GetDocument()->GetPathName() : QString();
    const QString initialName = GetFileBaseName(package);
    // A set chooser takes the dialog's place and answers at once; an empty answer writes nothing.
    if (m_imagePathChooser) {
        SaveImagesTo(m_imagePathChooser(filter, initialName));
        return;
    }
    // Not modal: a close of the main window, which Qt drops while a modal
    // dialog blocks it, cancels the dialog (Cancel) and closes; the
    // person's input elsewhere is held back instead. It opens where the
    // package lies, its name offered.
    const QString folder = package.isEmpty() ? QString() : QFileInfo(package).absolutePath();
    auto* dialog = new QFileDialog(&m_view, QString(), folder, filter);
    dialog->selectFile(initialName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The first filter, the text before the first ";;" of the converted filter, is the one
    // selected at first.
    dialog->selectNameFilter(filter.section(QStringLiteral(";;"), 0, 0));
    m_imagePathDialog = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog](int result) {
        // The pointer is cleared first so IsMakingOutput turns false before saving starts;
        // deleteLater keeps the dialog alive for the selectedFiles and selectedNameFilter reads
        // below.
        m_imagePathDialog = nullptr;
        dialog->deleteLater();
        // A Cancel asked meanwhile (a close) ends the command here.
        const bool cancelled = std::exchange(m_cancelRequested, false);
        QString path = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        if (cancelled || path.isEmpty()) {
            return;
        }
        // Example: "scan" with a filter whose text holds "tif" becomes "scan.tiff"; with any other
        // filter it becomes "scan.png".
        if (GetFileExtension(path).isEmpty()) {
            path += dialog->selectedNameFilter().contains(QStringLiteral("tif")) ? QStringLiteral(".tiff")
                                                                                 : QStringLiteral(".png");
        }
        SaveImagesTo(path);
    });
    OpenHeld(*dialog);
}

QFileDialog* CViewOutput::GetImagePathDialog() const
{
    return m_imagePathDialog.data();
}

void CViewOutput::SaveImagesTo(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // The exporter is kept after its first use, so GetImageExporter returns it and IsMakingOutput
    // can ask it whether it runs.
    if (!m_imageExporter) {
        m_imageExporter = std::make_unique<CPageImageExporter>(m_view);
    }
    // The end is told as a print's is: a reader hears that the pages were
    // written (what was refused on the way was told as it came).
    m_imageExporter->StartSaveAsImages(path, [this](int written) {
        // A run that wrote no image is not reported.
        if (written > 0) {
            m_frame.ReportImagesSaved(m_imageExporter->FirstWritten(), written);
        }
    });
}
