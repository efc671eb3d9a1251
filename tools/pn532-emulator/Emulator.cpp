#include "Emulator.h"

namespace pn532 {

namespace {

// The most a host frame may carry after its TFI: libnfc's limit for the PN532's buffer.
constexpr std::size_t kMostCommandBytes = 264;
// Start bit, eight data bits, stop bit.
constexpr long kBitsPerByte = 10;

} // namespace

Emulator::Emulator(CardInField& card, FaultPlan faults, LinkSettings link)
    : m_card(card), m_chip(card), m_faults(faults), m_link(link)
{}

std::chrono::nanoseconds Emulator::wireTime(std::size_t bytes) const
{
    if (m_link.baud == 0) {
        return {};
    }
    return std::chrono::nanoseconds(long(bytes) * kBitsPerByte * 1'000'000'000L / m_link.baud);
}

std::vector<Transmission> Emulator::receive(std::span<const std::uint8_t> bytes,
                                            Clock::time_point now)
{
    std::vector<Transmission> out;
    if (m_chip.poweredDown() && !bytes.empty()) {
        // Asleep, the chip hears the line only if PowerDown let it wake on it; it wakes on the
        // first edge but misses the frame around it unless that was the wake-up preamble.
        if (!m_chip.wakesOnSerialLine()) {
            return out;
        }
        m_chip.wakeUp();
        m_dropNextFrame = true;
    }
    for (const HostFrame& frame : m_parser.feed(bytes)) {
        if (m_observer) {
            m_observer(frame);
        }
        handle(frame, now, out);
    }
    return out;
}

std::vector<Transmission> Emulator::tick(Clock::time_point now)
{
    std::vector<Transmission> out;
    if (const std::optional<ChipAnswer> late = m_chip.poll(now)) {
        answer(*late, out);
    }
    return out;
}

std::vector<Transmission> Emulator::putCardBack(Clock::time_point now)
{
    m_card.insert();
    return tick(now);
}

void Emulator::takeCardOut()
{
    m_card.remove();
}

void Emulator::handle(const HostFrame& frame, Clock::time_point now, std::vector<Transmission>& out)
{
    if (frame.kind == HostFrame::Kind::WakeUp) {
        // A new client opens the port with these bytes: a cut link comes back for it.
        m_linkCut = false;
        m_dropNextFrame = false;
        return;
    }
    if (m_dropNextFrame) {
        m_dropNextFrame = false;
        return;
    }
    // Preamble and postamble around the frame as parsed.
    const std::chrono::nanoseconds heard = wireTime(frame.raw.size() + 2);
    switch (frame.kind) {
    case HostFrame::Kind::WakeUp:
    case HostFrame::Kind::Corrupt:
        return;
    case HostFrame::Kind::Ack:
        m_chip.abort();
        if (m_nextBaud && m_link.baud != 0) {
            m_link.baud = *m_nextBaud;
        }
        m_nextBaud.reset();
        return;
    case HostFrame::Kind::Nack:
        if (!m_linkCut && !m_faults.silent && !m_lastReply.empty()) {
            out.push_back({m_lastReply, heard, m_link.baud});
        }
        return;
    case HostFrame::Kind::Extended:
    case HostFrame::Kind::Information:
        break;
    }
    if (m_linkCut) {
        return;
    }
    // A rate change waits for the host's ACK; any other frame leaves the rate as it is.
    m_nextBaud.reset();
    ++m_framesSeen;
    if (m_faults.cutAfterFrames && m_framesSeen > *m_faults.cutAfterFrames) {
        m_linkCut = true;
        // Counted once: the link is cut once, and later clients are served.
        m_faults.cutAfterFrames.reset();
        m_chip.abort();
        return;
    }
    if (m_faults.silent) {
        return;
    }
    // The chip acknowledges once the frame's last byte is in.
    out.push_back({ackFrame(), heard, m_link.baud});
    if (frame.body.empty() || frame.body[0] != kHostToChip || frame.body.size() < 2 ||
        frame.body.size() > 1 + kMostCommandBytes) {
        answer({ChipAnswer::Kind::SyntaxError, {}}, out);
        return;
    }
    const std::span<const std::uint8_t> command = std::span(frame.body).subspan(1);
    const ChipAnswer result = m_chip.execute(command, now);
    countCardCommand(command[0]);
    answer(result, out);
}

void Emulator::countCardCommand(std::uint8_t code)
{
    if (!Pn532Chip::talksToCard(code) || !m_faults.removeAfterCardCommands || m_removalDone) {
        return;
    }
    if (++m_cardCommands >= *m_faults.removeAfterCardCommands) {
        m_card.remove();
        m_removalDone = true;
    }
}

void Emulator::answer(const ChipAnswer& answer, std::vector<Transmission>& out)
{
    if (answer.kind == ChipAnswer::Kind::Pending) {
        return;
    }
    Bytes frame = answer.kind == ChipAnswer::Kind::SyntaxError ? applicationErrorFrame()
                                                               : informationFrame(answer.data);
    ++m_repliesSent;
    if (m_faults.corruptReply && m_repliesSent == *m_faults.corruptReply) {
        // The data checksum is the byte before the postamble.
        frame[frame.size() - 2] = std::uint8_t(frame[frame.size() - 2] + 1);
    }
    m_lastReply = frame;
    if (answer.nextBaud) {
        m_nextBaud = answer.nextBaud;
    }
    const auto air = m_link.radioTime ? answer.air : std::chrono::nanoseconds(0);
    out.push_back({std::move(frame), m_faults.late + air + answer.listened, m_link.baud});
}

} // namespace pn532
