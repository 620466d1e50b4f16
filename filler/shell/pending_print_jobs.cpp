#include "filler/shell/pending_print_jobs.h"

#include "filler/document/print_job.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>

#include <algorithm>

CPendingPrintJobs::CPendingPrintJobs(IPrintJobFrame& frame, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
{
}

CPendingPrintJobs::~CPendingPrintJobs() = default;

void CPendingPrintJobs::Attach()
{
    // aboutToBlock: the event loop has nothing left to do and is about to
    // wait, which is what an idle call is. While a job could start, the
    // loop does not wait for an event to come: it goes round again at once
    // until the job's idle call is due (an idle program would otherwise
    // leave a job queued behind another waiting for its timers).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, dispatcher] {
            OnIdle();
            if (HasJobToStart()) {
                dispatcher->wakeUp();
            }
        });
    }
}

void CPendingPrintJobs::Register(std::unique_ptr<CPrintJob> job)
{
    if (!job) {
        return;
    }
    if (!m_barsHidden) {
        m_frame.SaveAndHideControlBars();
        m_barsHidden = true;
    }
    m_jobs.push_back(std::move(job));
}

void CPendingPrintJobs::Forget(const CPXTDocument* document)
{
    std::erase_if(m_jobs, [document](const auto& job) { return job->m_document == document; });
    if (m_runningDocument == document) {
        m_runningDocument = nullptr;
    }
    if (m_jobs.empty() && m_barsHidden && !m_running) {
        m_frame.RestoreControlBars();
        m_barsHidden = false;
    }
}

void CPendingPrintJobs::ForgetAll()
{
    m_jobs.clear();
    if (m_barsHidden && !m_running) {
        m_frame.RestoreControlBars();
        m_barsHidden = false;
    }
}

void CPendingPrintJobs::Release(const CPXTDocument* document)
{
    for (const auto& job : m_jobs) {
        if (job->m_document == document) {
            job->m_waitForAction = 0;
        }
    }
}

bool CPendingPrintJobs::HasJobToStart() const
{
    return !m_running
        && std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return !job->m_waitForAction; });
}

bool CPendingPrintJobs::OnIdle()
{
    if (m_idleCounter < kIdleCalls) {
        ++m_idleCounter;
        return false;
    }
    m_idleCounter = 0;
    if (m_running || m_jobs.empty()) {
        return false;
    }
    // A waiting job stays, and does not hold back the jobs behind it.
    const auto next = std::find_if(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return !job->m_waitForAction; });
    if (next == m_jobs.end()) {
        return false;
    }
    std::unique_ptr<CPrintJob> job = std::move(*next);
    m_jobs.erase(next);
    if (!m_barsHidden) {
        m_frame.SaveAndHideControlBars();
        m_barsHidden = true;
    }
    CPXTDocument* document = job->m_document;
    const bool closeForm = job->m_closeForm != 0;
    const bool closeApp = job->m_closeApp != 0;
    m_running = true;
    m_runningDocument = document;
    QPointer<CPendingPrintJobs> self(this);
    m_frame.RunPendingPrintJob(std::move(job), [self, closeForm, closeApp] {
        if (self) {
            self->JobDone(self->m_runningDocument, closeForm, closeApp);
        }
    });
    return true;
}

void CPendingPrintJobs::JobDone(CPXTDocument* document, bool closeForm, bool closeApp)
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_runningDocument = nullptr;
    m_frame.RestoreControlBars();
    m_barsHidden = false;
    // A document closed while its job ran is not closed again.
    if (document && (closeForm || closeApp)) {
        m_frame.CloseForm(document);
    }
    if (closeApp) {
        m_frame.CloseApplication();
    }
}
