// Runs pcsc-lite calls on a thread of their own, so that none holds the caller longer than its
// time: SCardTransmit has no time-out, and a reader or card that never answers would hang the
// program. A call that overstays is left to finish on its thread; its thread takes the
// connection's clean-up with it when the owner goes.
#pragma once

#include "zelqor/Deadline.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelqor::pcsc {

class CallThread
{
public:
    using Call = std::function<long()>;

    CallThread();
    // Joins an idle thread; a thread still in a call runs `cleanUp` after it, then ends alone.
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // The call's result, or nothing when it (or one before it) did not end by `until`; once
    // `until` has passed, no call is started. `call` must own everything it touches: it may
    // outlive this function. `ifLate` runs on the thread right after a `call` that ended once
    // its caller had stopped waiting, to give back what it took (a connection, a card held).
    std::optional<long> run(Call call, Deadline until, Call ifLate = {});

    // What the destructor runs once the thread is free: releasing the connection.
    void setCleanUp(Call cleanUp);

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        Call job;
        Call ifLate;
        Call cleanUp;
        std::uint64_t started = 0;
        std::uint64_t finished = 0;
        // The last call whose caller stopped waiting.
        std::uint64_t abandoned = 0;
        long result = 0;
        bool stopping = false;
    };

    static void serve(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace zelqor::pcsc
