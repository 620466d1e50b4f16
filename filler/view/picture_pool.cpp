#include "filler/view/picture_pool.h"

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace picturepool {

namespace {

thread_local bool t_poolThread = false;

// Made at first use and kept until the process ends (its threads end when
// idle; at the end it waits for the jobs left, each of which stops at its
// own clock or cancel flag, which CancelAll sets).
struct OwnPool {
    QThreadPool pool;
    std::mutex lock;
    // The cancel flags of the jobs started that have not ended.
    std::uint64_t lastJob = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> running;
    OwnPool() { pool.setMaxThreadCount(MaxThreads()); }
};

OwnPool& Own()
{
    static OwnPool own;
    return own;
}

} // namespace

int MaxThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, kMostThreads);
}

void Start(std::function<void()> job, std::shared_ptr<std::atomic<bool>> cancel)
{
    OwnPool& own = Own();
    if (!cancel) {
        cancel = std::make_shared<std::atomic<bool>>(false);
    }
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(own.lock);
        id = ++own.lastJob;
        own.running.emplace(id, cancel);
    }
    own.pool.start([&own, id, job = std::move(job), cancel = std::move(cancel)] {
        if (!t_poolThread) {
            t_poolThread = true;
            // Linux gives each thread its own nice value.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
        }
        job();
        const std::lock_guard lock(own.lock);
        own.running.erase(id);
    });
}

bool OnPoolThread()
{
    return t_poolThread;
}

void WaitForDone()
{
    Own().pool.waitForDone();
}

bool CancelAll(std::chrono::milliseconds limit)
{
    OwnPool& own = Own();
    {
        const std::lock_guard lock(own.lock);
        for (const auto& [id, cancel] : own.running) {
            cancel->store(true);
        }
    }
    return own.pool.waitForDone(int(std::clamp<std::int64_t>(limit.count(), 0, INT32_MAX)));
}

} // namespace picturepool
