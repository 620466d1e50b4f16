// The application's print jobs that wait for unattended printing, worked
// off while the program is idle.
//
// A job is registered by the opening of its document and is bound to that
// document (the document itself is the key, so no spelling of its path can
// miss it). Every 31st time the event loop runs out of work the first job
// that is not waiting ("WaitForAction") is taken (while one could start, the
// loop goes round without waiting for an event): the bars are hidden, the
// document runs the job, and when it has finished the bars come back and,
// as the job says, the form is closed ("CloseForm", "CloseApp") and then
// the program ("CloseApp"). A job of a document that is closed by hand is
// dropped with it. One job runs at a time.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class CPrintJob;
class CPXTDocument;

// What the idle processing needs of the main frame and the documents.
class IPrintJobFrame {
public:
    virtual ~IPrintJobFrame() = default;
    virtual void SaveAndHideControlBars() = 0;
    virtual void RestoreControlBars() = 0;
    // The document runs the job (it owns it from now on) and calls `done`
    // once it has finished, printed or refused.
    virtual void RunPendingPrintJob(std::unique_ptr<CPrintJob> job, std::function<void()> done) = 0;
    // Clears the document's modified flags and closes it without asking.
    virtual void CloseForm(CPXTDocument* document) = 0;
    // Closes the main window without writing the frame's settings.
    virtual void CloseApplication() = 0;
};

class CPendingPrintJobs : public QObject {
    Q_OBJECT
public:
    // The idle calls between two looks at the jobs.
    static constexpr int kIdleCalls = 30;

    explicit CPendingPrintJobs(IPrintJobFrame& frame, QObject* parent = nullptr);
    ~CPendingPrintJobs() override;

    // Hooks the idle processing to the event loop of the current thread.
    void Attach();

    void Register(std::unique_ptr<CPrintJob> job);
    // Drops the jobs of a document (it closes).
    void Forget(const CPXTDocument* document);
    void ForgetAll();
    // Lets the waiting jobs of a document run.
    void Release(const CPXTDocument* document);

    // One idle call; true when it started a job.
    bool OnIdle();

    int GetCount() const { return int(m_jobs.size()); }
    bool IsRunning() const { return m_running; }
    // Whether a job could start now (none runs, one does not wait).
    bool HasJobToStart() const;
    int GetIdleCounter() const { return m_idleCounter; }

private:
    void JobDone(CPXTDocument* document, bool closeForm, bool closeApp);

    IPrintJobFrame& m_frame;
    std::vector<std::unique_ptr<CPrintJob>> m_jobs;
    int m_idleCounter = 0;
    bool m_running = false;
    bool m_barsHidden = false;
    // The document whose job runs, cleared when it closes meanwhile.
    CPXTDocument* m_runningDocument = nullptr;
};
