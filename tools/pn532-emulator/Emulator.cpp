#include "Emulator.h"

namespace pn532 {

Emulator::Emulator(CardInField& card, FaultPlan faults) : card_(card), chip_(card), faults_(faults)
{}

std::vector<Transmission> Emulator::receive(std::span<const std::uint8_t> bytes,
                                            Clock::time_point now)
{
    std::vector<Transmission> out;
    for (const HostFrame& frame : parser_.feed(bytes)) {
        if (observer_) {
            observer_(frame);
        }
        handle(frame, now, out);
    }
    return out;
}

std::vector<Transmission> Emulator::tick(Clock::time_point now)
{
    std::vector<Transmission> out;
    if (const std::optional<ChipAnswer> late = chip_.poll(now)) {
        answer(*late, out);
    }
    return out;
}

std::vector<Transmission> Emulator::putCardBack(Clock::time_point now)
{
    card_.insert();
    return tick(now);
}

void Emulator::takeCardOut()
{
    card_.remove();
}

void Emulator::handle(const HostFrame& frame, Clock::time_point now, std::vector<Transmission>& out)
{
    switch (frame.kind) {
    case HostFrame::Kind::WakeUp:
        // A new client opens the port with these bytes: a cut link comes back for it.
        linkCut_ = false;
        chip_.wakeUp();
        return;
    case HostFrame::Kind::Corrupt:
        return;
    case HostFrame::Kind::Ack:
        chip_.abort();
        return;
    case HostFrame::Kind::Nack:
        if (!linkCut_ && !faults_.silent && !lastReply_.empty()) {
            out.push_back({lastReply_, {}});
        }
        return;
    case HostFrame::Kind::Extended:
    case HostFrame::Kind::Information:
        break;
    }
    if (linkCut_) {
        return;
    }
    ++framesSeen_;
    if (faults_.cutAfterFrames && framesSeen_ > *faults_.cutAfterFrames) {
        linkCut_ = true;
        // Counted once: the link is cut once, and later clients are served.
        faults_.cutAfterFrames.reset();
        chip_.abort();
        return;
    }
    if (faults_.silent) {
        return;
    }
    out.push_back({ackFrame(), {}});
    if (frame.kind == HostFrame::Kind::Extended || frame.body.empty() ||
        frame.body[0] != kHostToChip || frame.body.size() < 2) {
        answer({ChipAnswer::Kind::SyntaxError, {}}, out);
        return;
    }
    const std::span<const std::uint8_t> command = std::span(frame.body).subspan(1);
    const ChipAnswer result = chip_.execute(command, now);
    countCardCommand(command[0]);
    answer(result, out);
}

void Emulator::countCardCommand(std::uint8_t code)
{
    if (!Pn532Chip::talksToCard(code) || !faults_.removeAfterCardCommands || removalDone_) {
        return;
    }
    if (++cardCommands_ >= *faults_.removeAfterCardCommands) {
        card_.remove();
        removalDone_ = true;
    }
}

void Emulator::answer(const ChipAnswer& answer, std::vector<Transmission>& out)
{
    if (answer.kind == ChipAnswer::Kind::Pending) {
        return;
    }
    Bytes frame = answer.kind == ChipAnswer::Kind::SyntaxError ? applicationErrorFrame()
                                                               : informationFrame(answer.data);
    ++repliesSent_;
    if (faults_.corruptReply && repliesSent_ == *faults_.corruptReply) {
        // The data checksum is the byte before the postamble.
        frame[frame.size() - 2] = std::uint8_t(frame[frame.size() - 2] + 1);
    }
    lastReply_ = frame;
    out.push_back({std::move(frame), faults_.late + answer.listened});
}

} // namespace pn532
