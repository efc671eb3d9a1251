// The emulated board as the serial link sees it: frames from the host go through the parser to
// the chip, its answers come back as frames, and the fault plan spoils the exchange on purpose.
#pragma once

#include "Pn532Chip.h"

#include <functional>

namespace pn532 {

struct FaultPlan
{
    // After this many information frames from the host the link goes dead; the next client's
    // wake-up bytes bring it back.
    std::optional<unsigned> cutAfterFrames{};
    // The response frame with this number (counted from 1) has a spoiled data checksum.
    std::optional<unsigned> corruptReply{};
    // After this many commands that reach the card, the card leaves the field.
    std::optional<unsigned> removeAfterCardCommands{};
    // Every response frame (not the ACK) goes out this much late.
    std::chrono::milliseconds late{0};
    // Frames are read and never answered, not even with an ACK.
    bool silent = false;
};

struct Transmission
{
    Bytes bytes;
    // How long to wait before sending these bytes.
    std::chrono::microseconds delay{0};
};

class Emulator
{
public:
    Emulator(CardInField& card, FaultPlan faults);

    std::vector<Transmission> receive(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // Answers a pending search whose time has come.
    std::vector<Transmission> tick(Clock::time_point now);
    std::optional<Clock::time_point> nextDeadline() const { return m_chip.pendingDeadline(); }

    // The card is put back into the field (a pending search may find it now), or taken out.
    std::vector<Transmission> putCardBack(Clock::time_point now);
    void takeCardOut();

    // Called with every frame the parser finds, before it is handled.
    void onHostFrame(std::function<void(const HostFrame&)> observer)
    {
        m_observer = std::move(observer);
    }

    bool linkCut() const { return m_linkCut; }
    const Pn532Chip& chip() const { return m_chip; }

private:
    void handle(const HostFrame& frame, Clock::time_point now, std::vector<Transmission>& out);
    void answer(const ChipAnswer& answer, std::vector<Transmission>& out);
    void countCardCommand(std::uint8_t code);

    CardInField& m_card;
    Pn532Chip m_chip;
    FaultPlan m_faults;
    FrameParser m_parser;
    std::function<void(const HostFrame&)> m_observer;
    Bytes m_lastReply;
    unsigned m_framesSeen = 0;
    unsigned m_repliesSent = 0;
    unsigned m_cardCommands = 0;
    bool m_linkCut = false;
    bool m_removalDone = false;
};

} // namespace pn532
