#include "filler/shell/print_job_frame.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/upload_action.h"
#include "filler/document/print_job.h"
#include "filler/document/pxt_document.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/print_ui.h"
#include "filler/view/print_job_dlg.h"
#include "filler/view/print_job_run.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"

#include <QApplication>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QToolBar>

#include <cstdint>
#include <memory>

namespace {

// The printer services of a job over the application's printer on CUPS.
class CShellJobPrinters final : public IJobPrinters {
public:
    explicit CShellJobPrinters(CShellPrintUi& ui)
        : m_ui(ui)
    {
    }
    QStringList EnumeratePrinters() override { return QPrinterInfo::availablePrinterNames(); }
    bool SelectPrinter(const QString& name) override { return m_ui.SelectPrinter(name); }
    QList<std::pair<QString, QString>> GetTrays(const QString& printer) override
    {
        return CShellPrintUi::InputSlots(printer);
    }
    void SetPrinterTray(const QString& keyword) override { m_ui.SetPrinterTray(keyword); }
    void SetPrinterDuplex(int mode) override { m_ui.SetPrinterDuplex(mode); }

private:
    CShellPrintUi& m_ui;
};

// One job running on its document's view; deletes itself when done, and
// tells `done` whether the run printed to its end.
class CRunningJob final : public QObject {
public:
    CRunningJob(CPXTView& view, CPXTDocument& document, CShellPrintUi& ui, std::unique_ptr<CPrintJob> job,
        std::function<void(bool whole)> done)
        : m_job(std::move(job))
        , m_printDocument(document)
        , m_printers(ui)
        , m_run(view, m_printDocument, ui, m_printers, *m_job)
        , m_done(std::move(done))
    {
        // The view going (its document closed meanwhile) ends the run: the
        // view's close ended the entry at hand unsent.
        connect(&view, &QObject::destroyed, this, [this] { Done(!m_run.IsRunning()); });
        connect(&m_run, &CPrintJobRun::Finished, this, [this] { Done(!m_run.WasCancelled()); });
    }
    void Start() { m_run.Start(); }

private:
    void Done(bool whole)
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_run.disconnect(this);
        if (m_done) {
            m_done(whole);
        }
        deleteLater();
    }

    std::unique_ptr<CPrintJob> m_job;
    CPackagePrintDocument m_printDocument;
    CShellJobPrinters m_printers;
    CPrintJobRun m_run;
    std::function<void(bool)> m_done;
    bool m_finished = false;
};

// A job with a validity window ("TimeSpan") prints only while the number
// its package's upload location answers is at least TimeSpan * 1000 +
// PrintTime; a number that cannot be read is 0, so the job has expired.
// `answer` gets whether the job may print, at once or when the number has
// been read.
void CheckValidity(const CPrintJob& job, CPXTDocument& document, std::function<void(bool)> answer)
{
    if (job.m_timeSpan == 0) {
        answer(true);
        return;
    }
    const CExtraXML* extra = document.GetForm() ? document.GetForm()->GetExtraXML() : nullptr;
    const QString location = extra ? extra->GetUploadLocation() : QString();
    if (location.isEmpty()) {
        answer(false);
        return;
    }
    const std::int64_t least = std::int64_t(job.m_timeSpan) * 1000 + job.m_printTime;
    document.Actions().Upload().ReadNumberFromUrl(
        location, [least, answer = std::move(answer)](int number) { answer(number >= least); });
}

} // namespace

CAppPrintJobFrame::CAppPrintJobFrame(CShellPrintUi& printUi, IMessageSink& messages)
    : m_printUi(printUi)
    , m_messages(messages)
{
}

CAppPrintJobFrame::~CAppPrintJobFrame() = default;

void CAppPrintJobFrame::SetFrame(CPXTMainFrame* frame)
{
    m_frame = frame;
}

void CAppPrintJobFrame::SaveAndHideControlBars()
{
    if (!m_frame || !m_bars.isEmpty()) {
        return;
    }
    QList<QWidget*> bars;
    for (QToolBar* bar : m_frame->findChildren<QToolBar*>()) {
        bars.append(bar);
    }
    bars.append(m_frame->menuBar());
    bars.append(m_frame->statusBar());
    for (QWidget* bar : bars) {
        m_bars.append({bar, bar->isVisible()});
        bar->hide();
    }
}

void CAppPrintJobFrame::RestoreControlBars()
{
    for (const auto& [bar, visible] : m_bars) {
        if (bar) {
            bar->setVisible(visible);
        }
    }
    m_bars.clear();
}

void CAppPrintJobFrame::RunPendingPrintJob(std::unique_ptr<CPrintJob> job, std::function<void()> done)
{
    m_lastJobRefused = true;
    CPXTDocument* document = job ? job->m_document : nullptr;
    auto* view = document ? dynamic_cast<CPXTView*>(document->GetView()) : nullptr;
    if (!view || !document->GetForm()) {
        done();
        return;
    }
    if (job->m_openMinimized && m_frame) {
        m_frame->showMinimized();
    }
    // The number is read while the window goes on; the view (and with it
    // the document) or the form may be closed meanwhile.
    CPrintJob& checked = *job;
    auto pending = std::make_shared<std::unique_ptr<CPrintJob>>(std::move(job));
    CheckValidity(
        checked, *document, [this, view = QPointer<CPXTView>(view), pending, done = std::move(done)](bool valid) {
            if (!view || !(*pending)->m_document->GetForm()) {
                done();
                return;
            }
            if (!valid) {
                m_messages.Show(IDS_PRINT_JOB_VALIDITY_EXPIRED, {}, MessageIcon::Error);
                done();
                return;
            }
            RunValidPrintJob(*view, std::move(*pending), done);
        });
}

void CAppPrintJobFrame::RunValidPrintJob(CPXTView& view, std::unique_ptr<CPrintJob> job, std::function<void()> done)
{
    CPXTDocument* document = job->m_document;
    PreparePrintJobEntries(*job, *document->GetForm());
    if (job->m_showPrintDialog) {
        // The user checks the job first; Cancel prints nothing.
        CShellJobPrinters printers(m_printUi);
        CPrintJobDlg dialog(*job, *document->GetForm(), printers, m_messages, &view);
        dialog.raise();
        if (dialog.exec() != QDialog::Accepted) {
            done();
            return;
        }
    }
    m_lastJobRefused = false;
    auto* running
        = new CRunningJob(view, *document, m_printUi, std::move(job), [this, done = std::move(done)](bool whole) {
              m_lastJobRefused = !whole;
              done();
          });
    running->Start();
}

void CAppPrintJobFrame::CloseForm(CPXTDocument* document)
{
    document->SetModifiedFlag(false);
    document->SetPackageModified(false);
    document->CloseForm();
}

void CAppPrintJobFrame::CloseApplication()
{
    // The frame's settings (placement, bars) are not written for a run
    // that closes the program; a job that did not print ends it with a
    // status its caller can see.
    QApplication::exit(m_lastJobRefused ? 1 : 0);
}
