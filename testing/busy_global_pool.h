// Holds every thread of Qt's global pool busy while it lives, the way
// painting finds the pool when the program's own work fills it: a test
// shows that some work does not wait for that pool. The threads are let go
// (and the pool waited for) when it goes, also when an assertion ends the
// test early.
#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace tesstest {

class BusyGlobalPool {
public:
    BusyGlobalPool()
        : m_pool(QThreadPool::globalInstance())
        , m_held(m_pool->maxThreadCount())
    {
        for (int i = 0; i < m_held; ++i) {
            m_pool->start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        m_started.acquire(m_held);
    }
    ~BusyGlobalPool() { Release(); }
    BusyGlobalPool(const BusyGlobalPool&) = delete;
    BusyGlobalPool& operator=(const BusyGlobalPool&) = delete;

    // Lets the threads go and waits for the pool.
    void Release()
    {
        if (m_held > 0) {
            m_release.release(m_held);
            m_held = 0;
            m_pool->waitForDone();
        }
    }

private:
    QThreadPool* m_pool;
    int m_held;
    QSemaphore m_started;
    QSemaphore m_release;
};

} // namespace tesstest
