#include "filler/view/picture_pool.h"

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace picturepool {

namespace {

thread_local bool t_poolThread = false;

// Made at first use and kept until the process ends (its threads end when
// idle; at the end it waits for the jobs left, each of which stops at its
// own clock or cancel flag).
struct OwnPool {
    QThreadPool pool;
    OwnPool() { pool.setMaxThreadCount(MaxThreads()); }
};

QThreadPool& Pool()
{
    static OwnPool own;
    return own.pool;
}

} // namespace

int MaxThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, kMostThreads);
}

void Start(std::function<void()> job, std::shared_ptr<const std::atomic<bool>> cancel)
{
    QThreadPool& pool = Pool();
    pool.start([job = std::move(job), cancel = std::move(cancel)] {
        if (!t_poolThread) {
            t_poolThread = true;
            // Linux gives each thread its own nice value.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
        }
        if (cancel && cancel->load()) {
            return;
        }
        job();
    });
}

bool OnPoolThread()
{
    return t_poolThread;
}

void WaitForDone()
{
    Pool().waitForDone();
}

} // namespace picturepool
