// The connection to pcscd, one reader and the card in it: every pcsc-lite call the backend
// makes, each bounded in time, and the library's status for each PC/SC error.
#pragma once

#include "zelqor/pcsc/CallThread.h"
#include "zelqor/pcsc/PcscCalls.h"
#include "zelqor/pcsc/ReaderDialect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zelqor::pcsc {

// Longer than any reader takes for one command; short enough that a library call of a few of
// them ends within 2 s.
inline constexpr std::chrono::milliseconds kCallLimit{900};
// How long an answer without a status word waits for pcscd to see the card go: its poll of a
// reader comes every 400 ms.
inline constexpr std::chrono::milliseconds kCardLeavesWithin{450};

struct Answer
{
    std::int16_t status = 0;
    // The response without its status word.
    Bytes data;
    std::uint16_t statusWord = 0;
};

struct Presence
{
    std::int16_t status = 0;
    bool present = false;
    // pcscd counts the reader's card events: a new number means the card left or came.
    unsigned events = 0;
};

// A reader as pcscd lists it, with its state flags (SCARD_STATE_EXCLUSIVE, _UNAVAILABLE, ...).
struct ReaderState
{
    std::string name;
    unsigned long flags = 0;
    // A dual reader's slot for a SAM, which is never a reader for cards.
    bool samSlot = false;
};

class PcscLink
{
public:
    explicit PcscLink(const PcscCalls& calls = systemCalls(),
                      std::chrono::milliseconds callLimit = kCallLimit);
    ~PcscLink();
    PcscLink(const PcscLink&) = delete;
    PcscLink& operator=(const PcscLink&) = delete;

    // Connects to pcscd and gives its readers, with their states, in pcscd's order, by
    // `deadline`. On failure `problem` says why, for the operator.
    std::int16_t survey(std::vector<ReaderState>& readers, std::string& problem, Deadline deadline);
    // Surveys, then takes the first reader whose name contains `part` (any reader for an empty
    // one), never a SAM slot, unless another program holds it exclusively.
    std::int16_t open(const std::string& part, std::string& problem, Deadline deadline);
    const std::string& readerName() const { return m_reader; }

    // Every call below needs an open() that succeeded.
    Presence presence();
    // Connects to the card and holds it (a PC/SC transaction), or resets it when connected (its
    // authentication gone, the hold kept), and gives its ATR. While the hold lasts, until
    // powerDownCard(), dropCard() or the link's end, another program's commands to the reader
    // wait or fail, so no other program loads keys or resets the card under ours. A reader in
    // exclusive use, or a card that another program holds past the call limit, gives
    // ZELQOR_ERR_NO_DEVICE and `problem` says so.
    std::int16_t activateCard(Bytes& atr, std::string& problem);
    // Disconnects, switching the card off.
    std::int16_t powerDownCard();
    // Forgets a connection to a card that has gone.
    void dropCard();
    bool cardConnected() const { return m_card != 0; }
    // A new number for each hold of the card, 0 while none: what the reader was told during
    // one hold (the keys in its slots) holds only until it ends.
    unsigned holdNumber() const { return m_card != 0 ? m_holds : 0; }
    // Whether a wait for another program's hold, given up, still keeps this link's calls back.
    bool waitingForTheCard() const { return m_lateWait && *m_lateWait; }

    Answer transmit(const Bytes& apdu);
    // An escape to the reader itself; with no card it takes a direct connection.
    std::int16_t control(unsigned long code, const Bytes& command);

    static std::int16_t statusOf(long result);
    // Why a reader in that state cannot be used, and what to do; empty when it can.
    static std::string problemOfState(unsigned long flags);

private:
    // Each call gets the link's limit, or less where `deadline` comes first.
    std::optional<long> call(CallThread::Call job, Deadline deadline = Deadline::max(),
                             CallThread::Call ifLate = {})
    {
        return m_thread->run(std::move(job), std::min(Clock::now() + m_limit, deadline),
                             std::move(ifLate));
    }
    void close();
    // activateCard() for a card held already, and for one not yet connected.
    std::int16_t resetCard(Bytes& atr);
    std::int16_t takeCard(Bytes& atr, std::string& problem);
    // The status of an answer too short to hold a status word. vpcd gives an empty one when its
    // card goes in the middle of an exchange, as may a reader that loses the card half way: the
    // card gone once pcscd sees it go, else garbage from the reader.
    std::int16_t cardGoneOrGarbled();

    const PcscCalls& m_calls;
    std::chrono::milliseconds m_limit;
    std::unique_ptr<CallThread> m_thread;
    SCARDCONTEXT m_context = 0;
    bool m_contextOpen = false;
    std::string m_reader;
    SCARDHANDLE m_card = 0;
    DWORD m_protocol = 0;
    unsigned m_holds = 0;
    std::shared_ptr<std::atomic<bool>> m_lateWait;
};

} // namespace zelqor::pcsc
