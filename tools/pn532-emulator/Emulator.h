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

// The serial line and the radio as the emulator paces them.
struct LinkSettings
{
    // Baud rate the link starts at; 0 sends every byte at once (a pty has no speed of its own),
    // and then SetSerialBaudRate changes nothing either.
    unsigned baud = 0;
    // Hold each answer for the time the card's frames take on the air (RadioTime.h).
    bool radioTime = false;
};

struct Transmission
{
    Bytes bytes;
    // How long to wait before sending these bytes.
    std::chrono::nanoseconds delay{0};
    // The rate to send them at, one after the other; 0: all at once.
    unsigned baud = 0;
};

class Emulator
{
public:
    Emulator(CardInField& card, FaultPlan faults, LinkSettings link = {});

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
    unsigned baud() const { return m_link.baud; }
    const Pn532Chip& chip() const { return m_chip; }

private:
    void handle(const HostFrame& frame, Clock::time_point now, std::vector<Transmission>& out);
    void answer(const ChipAnswer& answer, std::vector<Transmission>& out);
    // How long `bytes` take on the serial line at the current rate.
    std::chrono::nanoseconds wireTime(std::size_t bytes) const;
    void countCardCommand(std::uint8_t code);

    CardInField& m_card;
    Pn532Chip m_chip;
    FaultPlan m_faults;
    LinkSettings m_link;
    std::optional<unsigned> m_nextBaud{};
    // The chip woke on a byte that was no wake-up preamble: the frame it belongs to is lost.
    bool m_dropNextFrame = false;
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
