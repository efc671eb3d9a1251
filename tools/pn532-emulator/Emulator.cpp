#include "Emulator.h"

namespace pn532 {

namespace {

// The most a host frame may carry after its TFI: libnfc's limit for the PN532's buffer.
constexpr std::size_t kMostCommandBytes = 264;
// Start bit, eight data bits, stop bit.
constexpr long kBitsPerByte = 10;

} // namespace

Emulator::Emulator(CardInField& card, FaultPlan faults, LinkSettings link)
    : card_(card), chip_(card), faults_(faults), link_(link)
{}

std::chrono::nanoseconds Emulator::wireTime(std::size_t bytes) const
{
    if (link_.baud == 0) {
        return {};
    }
    return std::chrono::nanoseconds(long(bytes) * kBitsPerByte * 1'000'000'000L / link_.baud);
}

std::vector<Transmission> Emulator::receive(std::span<const std::uint8_t> bytes,
                                            Clock::time_point now)
{
    std::vector<Transmission> out;
    if (chip_.poweredDown() && !bytes.empty()) {
        // Asleep, the chip hears the line only if PowerDown let it wake on it; it wakes on the
        // first edge but misses the frame around it unless that was the wake-up preamble.
        if (!chip_.wakesOnSerialLine()) {
            return out;
        }
        chip_.wakeUp();
        dropNextFrame_ = true;
    }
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
    if (frame.kind == HostFrame::Kind::WakeUp) {
        // A new client opens the port with these bytes: a cut link comes back for it.
        linkCut_ = false;
        dropNextFrame_ = false;
        return;
    }
    if (dropNextFrame_) {
        dropNextFrame_ = false;
        return;
    }
    // Preamble and postamble around the frame as parsed.
    const std::chrono::nanoseconds heard = wireTime(frame.raw.size() + 2);
    switch (frame.kind) {
    case HostFrame::Kind::WakeUp:
    case HostFrame::Kind::Corrupt:
        return;
    case HostFrame::Kind::Ack:
        chip_.abort();
        if (nextBaud_ && link_.baud != 0) {
            link_.baud = *nextBaud_;
        }
        nextBaud_.reset();
        return;
    case HostFrame::Kind::Nack:
        if (!linkCut_ && !faults_.silent && !lastReply_.empty()) {
            out.push_back({lastReply_, heard, link_.baud});
        }
        return;
    case HostFrame::Kind::Extended:
    case HostFrame::Kind::Information:
        break;
    }
    if (linkCut_) {
        return;
    }
    // A rate change waits for the host's ACK; any other frame leaves the rate as it is.
    nextBaud_.reset();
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
    // The chip acknowledges once the frame's last byte is in.
    out.push_back({ackFrame(), heard, link_.baud});
    if (frame.body.empty() || frame.body[0] != kHostToChip || frame.body.size() < 2 ||
        frame.body.size() > 1 + kMostCommandBytes) {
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
    if (answer.nextBaud) {
        nextBaud_ = answer.nextBaud;
    }
    const auto air = link_.radioTime ? answer.air : std::chrono::nanoseconds(0);
    out.push_back({std::move(frame), faults_.late + air + answer.listened, link_.baud});
}

} // namespace pn532
