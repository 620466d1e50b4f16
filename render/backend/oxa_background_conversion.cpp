#include "render/backend/oxa_background_conversion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A finished conversion nobody took within this long belongs to a document
// that is gone or not shown (a shown one draws again within a fifth of a
// second): the next start drops it, and the document converts it again
// when it is drawn.
constexpr auto kUntakenLife = std::chrono::seconds(2);

// Nobody waits for a background run: on a machine of one processor the
// window's draw goes first. The worker is made this much nicer than the
// program, and so are the programs it starts.
constexpr int kBackgroundNiceness = 10;

void MakeThisThreadNicer()
{
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, ::gettid());
    if (errno == 0) {
        // A thread that cannot be made nicer still does its work.
        static_cast<void>(::setpriority(PRIO_PROCESS, ::gettid(), std::min(now + kBackgroundNiceness, 19)));
    }
}

struct Job {
    std::string key;
    bool finished = false;
    std::chrono::steady_clock::time_point finishedAt;
    OxaConversionOutcome outcome;
};

// The process's one conversion under way. It is never destroyed: a worker
// still running when the process ends must find it in place.
class Runner {
public:
    std::optional<OxaConversionOutcome> Take(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        if (!m_job || !m_job->finished || m_job->key != key) {
            return std::nullopt;
        }
        OxaConversionOutcome outcome = std::move(m_job->outcome);
        m_job.reset();
        return outcome;
    }

    bool IsUnderWay(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        return m_job && m_job->key == key;
    }

    bool CanStart()
    {
        std::lock_guard lock(m_mutex);
        return CanStartLocked();
    }

    bool Start(const std::string& key, std::function<OxaConversionOutcome()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!CanStartLocked()) {
                return false;
            }
            m_job = std::make_unique<Job>();
            m_job->key = key;
        }
        std::thread([this, key, work = std::move(work)] {
            MakeThisThreadNicer();
            OxaConversionOutcome outcome = work();
            std::lock_guard lock(m_mutex);
            if (m_job && m_job->key == key && !m_job->finished) {
                m_job->outcome = std::move(outcome);
                m_job->finished = true;
                m_job->finishedAt = std::chrono::steady_clock::now();
            }
            m_ended.fetch_add(1, std::memory_order_relaxed);
        }).detach();
        return true;
    }

    int64_t Ended() const { return m_ended.load(std::memory_order_relaxed); }

    bool Running()
    {
        std::lock_guard lock(m_mutex);
        return m_job && !m_job->finished;
    }

private:
    // No conversion under way, or only a finished one nobody took.
    bool CanStartLocked() const
    {
        return !m_job || (m_job->finished && std::chrono::steady_clock::now() - m_job->finishedAt > kUntakenLife);
    }

    std::mutex m_mutex;
    std::unique_ptr<Job> m_job;
    std::atomic<int64_t> m_ended {0};
};

Runner& TheRunner()
{
    static Runner* runner = new Runner;
    return *runner;
}

thread_local bool t_background = false;
thread_local int64_t t_pendingNotes = 0;

} // namespace

namespace OxaBackgroundConversions {

std::optional<OxaConversionOutcome> Take(const std::string& key)
{
    return TheRunner().Take(key);
}

bool IsUnderWay(const std::string& key)
{
    return TheRunner().IsUnderWay(key);
}

bool CanStart()
{
    return TheRunner().CanStart();
}

bool Start(const std::string& key, std::function<OxaConversionOutcome()> work)
{
    return TheRunner().Start(key, std::move(work));
}

int64_t Ended()
{
    return TheRunner().Ended();
}

bool Running()
{
    return TheRunner().Running();
}

} // namespace OxaBackgroundConversions

OxaBackgroundConversionScope::OxaBackgroundConversionScope()
    : m_wasActive(t_background)
    , m_pendingBefore(t_pendingNotes)
{
    t_background = true;
}

OxaBackgroundConversionScope::~OxaBackgroundConversionScope()
{
    t_background = m_wasActive;
}

bool OxaBackgroundConversionScope::Pending() const
{
    return t_pendingNotes != m_pendingBefore;
}

bool OxaConversionsRunInBackground()
{
    return t_background;
}

void OxaNoteConversionPending()
{
    ++t_pendingNotes;
}

int64_t OxaPendingConversionNotes()
{
    return t_pendingNotes;
}
