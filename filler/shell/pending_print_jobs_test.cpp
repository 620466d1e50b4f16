#include "filler/shell/pending_print_jobs.h"

#include "filler/document/print_job.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Stand-ins for documents: only their addresses are used.
CPXTDocument* Doc(int n)
{
    static char documents[8];
    return reinterpret_cast<CPXTDocument*>(&documents[n]);
}

class CFakeFrame final : public IPrintJobFrame {
public:
    void SaveAndHideControlBars() override { log.push_back("hide"); }
    void RestoreControlBars() override { log.push_back("restore"); }
    void RunPendingPrintJob(std::unique_ptr<CPrintJob> job, std::function<void()> done) override
    {
        ran.push_back(job->m_document);
        log.push_back("run");
        finish = std::move(done);
        if (finishAtOnce) {
            finish();
        }
    }
    void CloseForm(CPXTDocument* document) override
    {
        closed.push_back(document);
        log.push_back("close form");
    }
    void CloseApplication() override { log.push_back("close app"); }

    bool finishAtOnce = true;
    std::function<void()> finish;
    std::vector<CPXTDocument*> ran;
    std::vector<CPXTDocument*> closed;
    std::vector<std::string> log;
};

std::unique_ptr<CPrintJob> Job(const char* text, CPXTDocument* document)
{
    return std::make_unique<CPrintJob>(QString::fromUtf8(text), document);
}

// Idle calls until one starts a job; the number of calls made.
int IdleUntilStart(CPendingPrintJobs& jobs, int limit = 100)
{
    for (int n = 1; n <= limit; ++n) {
        if (jobs.OnIdle()) {
            return n;
        }
    }
    return -1;
}

} // namespace

TEST(PendingPrintJobs, TheThirtyFirstIdleCallRunsTheFirstJob)
{
    CFakeFrame frame;
    CPendingPrintJobs jobs(frame);
    // Without jobs the idle calls only count.
    for (int n = 0; n < 100; ++n) {
        EXPECT_FALSE(jobs.OnIdle());
    }
    EXPECT_TRUE(frame.log.empty());

    CPendingPrintJobs fresh(frame);
    fresh.Register(Job("CloseForm=false", Doc(0)));
    fresh.Register(Job("CloseForm=false", Doc(1)));
    EXPECT_EQ(IdleUntilStart(fresh), 31);
    EXPECT_EQ(IdleUntilStart(fresh), 31);
    EXPECT_EQ(frame.ran, (std::vector<CPXTDocument*> {Doc(0), Doc(1)}));
    EXPECT_EQ(fresh.GetCount(), 0);
    // Neither close flag: the forms stay open.
    EXPECT_TRUE(frame.closed.empty());
}

TEST(PendingPrintJobs, CloseFlagsAfterTheRun)
{
    const struct {
        const char* text;
        std::vector<std::string> log;
    } cases[] = {
        {"CloseForm=false", {"hide", "run", "restore"}},
        {"", {"hide", "run", "restore", "close form"}}, // CloseForm is on by default
        {"CloseForm=false\nCloseApp=true", {"hide", "run", "restore", "close form", "close app"}},
        {"CloseApp=TRUE", {"hide", "run", "restore", "close form", "close app"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CFakeFrame frame;
        CPendingPrintJobs jobs(frame);
        jobs.Register(Job(c.text, Doc(2)));
        ASSERT_EQ(IdleUntilStart(jobs), 31);
        EXPECT_EQ(frame.log, c.log);
    }
}

TEST(PendingPrintJobs, WaitingJobStaysAndDoesNotBlockTheOthers)
{
    CFakeFrame frame;
    CPendingPrintJobs jobs(frame);
    jobs.Register(Job("WaitForAction=true", Doc(0)));
    jobs.Register(Job("CloseForm=false", Doc(1)));
    EXPECT_EQ(IdleUntilStart(jobs), 31);
    EXPECT_EQ(frame.ran, std::vector<CPXTDocument*> {Doc(1)});
    // The waiting job is never started by the idle processing...
    EXPECT_EQ(IdleUntilStart(jobs, 200), -1);
    EXPECT_EQ(jobs.GetCount(), 1);
    // ... until its document releases it.
    jobs.Release(Doc(0));
    EXPECT_GT(IdleUntilStart(jobs), 0);
    EXPECT_EQ(frame.ran.back(), Doc(0));
}

// In an event loop with nothing else to do, jobs queued one behind the
// other all run: the loop does not wait for an event that would never come
// before each job's idle call. A job that waits for its document keeps the
// loop waiting as ever.
TEST(PendingPrintJobs, QueuedJobsRunInAnOtherwiseIdleLoop)
{
    CFakeFrame frame;
    frame.finishAtOnce = false;
    CPendingPrintJobs jobs(frame);
    jobs.Attach();
    jobs.Register(Job("CloseForm=false", Doc(0)));
    jobs.Register(Job("CloseForm=false", Doc(1)));
    jobs.Register(Job("WaitForAction=true", Doc(2)));
    QEventLoop loop;
    // Each job ends from the loop, a turn after it began.
    QTimer finisher;
    finisher.setSingleShot(true);
    QObject::connect(&finisher, &QTimer::timeout, &loop, [&] {
        if (const std::function<void()> done = std::exchange(frame.finish, nullptr)) {
            done();
        }
        if (frame.ran.size() == 2 && !jobs.IsRunning()) {
            loop.quit();
        }
    });
    const auto poll = [&] {
        if (frame.finish && !finisher.isActive()) {
            finisher.start(0);
        }
    };
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, poll);
    // Only a loop that waited for good meets this.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(frame.ran, (std::vector<CPXTDocument*> {Doc(0), Doc(1)}));
    EXPECT_FALSE(jobs.HasJobToStart());
    EXPECT_EQ(jobs.GetCount(), 1);
}

TEST(PendingPrintJobs, JobOfAClosedDocumentIsDropped)
{
    CFakeFrame frame;
    CPendingPrintJobs jobs(frame);
    jobs.Register(Job("CloseApp=true", Doc(3)));
    // The document closes by hand before the job ran: nothing runs later,
    // nothing is closed, and the bars come back.
    jobs.Forget(Doc(3));
    EXPECT_EQ(jobs.GetCount(), 0);
    EXPECT_EQ(IdleUntilStart(jobs, 200), -1);
    EXPECT_TRUE(frame.ran.empty());
    EXPECT_TRUE(frame.closed.empty());
    EXPECT_EQ(frame.log, (std::vector<std::string> {"hide", "restore"}));
}

TEST(PendingPrintJobs, DocumentClosedWhileItsJobRunsIsNotClosedAgain)
{
    CFakeFrame frame;
    frame.finishAtOnce = false;
    CPendingPrintJobs jobs(frame);
    jobs.Register(Job("", Doc(4)));
    jobs.Register(Job("", Doc(5)));
    ASSERT_EQ(IdleUntilStart(jobs), 31);
    // One job at a time.
    EXPECT_EQ(IdleUntilStart(jobs, 100), -1);
    jobs.Forget(Doc(4));
    frame.finish();
    EXPECT_TRUE(frame.closed.empty());
    EXPECT_FALSE(jobs.IsRunning());
    EXPECT_GT(IdleUntilStart(jobs), 0);
    EXPECT_EQ(frame.ran.back(), Doc(5));
}
