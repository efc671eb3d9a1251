#include "zelqor/pcsc/CallThread.h"

namespace zelqor::pcsc {

CallThread::CallThread() : m_shared(std::make_shared<Shared>()), m_thread(serve, m_shared) {}

CallThread::~CallThread()
{
    bool busy = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        busy = m_shared->started != m_shared->finished;
    }
    m_shared->changed.notify_all();
    if (busy) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

void CallThread::setCleanUp(Call cleanUp)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->cleanUp = std::move(cleanUp);
}

std::optional<long> CallThread::run(Call call, Deadline until, Call ifLate)
{
    std::unique_lock lock(m_shared->mutex);
    // A call that overstayed earlier may still hold the connection.
    if (!m_shared->changed.wait_until(lock, until,
                                      [&] { return m_shared->started == m_shared->finished; }) ||
        Clock::now() >= until) {
        return std::nullopt;
    }
    m_shared->job = std::move(call);
    m_shared->ifLate = std::move(ifLate);
    const std::uint64_t ticket = ++m_shared->started;
    m_shared->changed.notify_all();
    if (!m_shared->changed.wait_until(lock, until, [&] { return m_shared->finished == ticket; })) {
        m_shared->abandoned = ticket;
        return std::nullopt;
    }
    return m_shared->result;
}

void CallThread::serve(std::shared_ptr<Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->job || shared->stopping; });
        if (shared->job) {
            Call job = std::move(shared->job);
            Call ifLate = std::move(shared->ifLate);
            shared->job = nullptr;
            shared->ifLate = nullptr;
            lock.unlock();
            const long result = job();
            lock.lock();
            // Decided under the lock: either the caller still waits and gets the result, or it
            // gave up and what the call took is given back before the next call starts.
            if (ifLate && shared->abandoned == shared->started) {
                lock.unlock();
                ifLate();
                lock.lock();
            }
            shared->result = result;
            ++shared->finished;
            shared->changed.notify_all();
            continue;
        }
        // Stopping, and no call left.
        Call cleanUp = std::move(shared->cleanUp);
        lock.unlock();
        if (cleanUp) {
            cleanUp();
        }
        return;
    }
}

} // namespace zelqor::pcsc
