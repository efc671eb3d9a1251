#include "Emulator.h"

namespace pn532 {

Emulator::Emulator(CardInField& card, FaultPlan faults)
    : m_card(card), m_chip(card), m_faults(faults)
{}

std::vector<Transmission> Emulator::receive(std::span<const std::uint8_t> bytes,
                                            Clock::time_point now)
{
    std::vector<Transmission> out;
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
    switch (frame.kind) {
    case HostFrame::Kind::WakeUp:
        // A new client opens the port with these bytes: a cut link comes back for it.
        m_linkCut = false;
        m_chip.wakeUp();
        return;
    case HostFrame::Kind::Corrupt:
        return;
    case HostFrame::Kind::Ack:
        m_chip.abort();
        return;
    case HostFrame::Kind::Nack:
        if (!m_linkCut && !m_faults.silent && !m_lastReply.empty()) {
            out.push_back({m_lastReply, {}});
        }
        return;
    case HostFrame::Kind::Extended:
    case HostFrame::Kind::Information:
        break;
    }
    if (m_linkCut) {
        return;
    }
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
    out.push_back({ackFrame(), {}});
    if (frame.kind == HostFrame::Kind::Extended || frame.body.empty() ||
        frame.body[0] != kHostToChip || frame.body.size() < 2) {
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
    out.push_back({std::move(frame), m_faults.late + answer.listened});
}

} // namespace pn532
