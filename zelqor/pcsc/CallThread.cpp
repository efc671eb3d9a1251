#include "pcsc/CallThread.h"

namespace zelqor::pcsc {

CallThread::CallThread() : shared_(std::make_shared<Shared>()), thread_(serve, shared_) {}

CallThread::~CallThread()
{
    bool busy = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        busy = shared_->started != shared_->finished;
    }
    shared_->changed.notify_all();
    if (busy) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void CallThread::setCleanUp(Call cleanUp)
{
    const std::lock_guard lock(shared_->mutex);
    shared_->cleanUp = std::move(cleanUp);
}

std::optional<long> CallThread::run(Call call, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(shared_->mutex);
    // A call that overstayed earlier may still hold the connection.
    if (!shared_->changed.wait_until(lock, deadline,
                                     [&] { return shared_->started == shared_->finished; })) {
        return std::nullopt;
    }
    shared_->job = std::move(call);
    const std::uint64_t ticket = ++shared_->started;
    shared_->changed.notify_all();
    if (!shared_->changed.wait_until(lock, deadline, [&] { return shared_->finished == ticket; })) {
        return std::nullopt;
    }
    return shared_->result;
}

void CallThread::serve(std::shared_ptr<Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->job || shared->stopping; });
        if (shared->job) {
            Call job = std::move(shared->job);
            shared->job = nullptr;
            lock.unlock();
            const long result = job();
            lock.lock();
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
