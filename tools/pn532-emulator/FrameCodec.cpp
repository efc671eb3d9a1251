#include "FrameCodec.h"

#include <numeric>

namespace pn532 {
namespace {

// Longest body an extended frame can announce; anything longer is not a frame.
constexpr std::size_t kMaxBodyLength = 0xFFFF;

std::uint8_t checksumOf(std::span<const std::uint8_t> bytes)
{
    return std::uint8_t(0x100 - std::accumulate(bytes.begin(), bytes.end(), 0u) % 0x100);
}

} // namespace

std::vector<HostFrame> FrameParser::feed(std::span<const std::uint8_t> bytes)
{
    std::vector<HostFrame> frames;
    for (const std::uint8_t byte : bytes) {
        step(byte, frames);
    }
    return frames;
}

void FrameParser::restart()
{
    m_state = State::Hunting;
    m_previousWasZero = false;
    m_body.clear();
    m_raw.clear();
}

void FrameParser::step(std::uint8_t byte, std::vector<HostFrame>& frames)
{
    if (m_state != State::Hunting) {
        m_raw.push_back(byte);
    }
    switch (m_state) {
    case State::Hunting:
        if (byte == 0x55) {
            if (!m_inWakeUp) {
                frames.push_back({HostFrame::Kind::WakeUp, {}, {byte}});
            }
            m_inWakeUp = true;
        } else if (byte != 0x00) {
            m_inWakeUp = false;
        }
        if (m_previousWasZero && byte == 0xFF) {
            m_state = State::Length;
            m_inWakeUp = false;
            m_raw = {0x00, 0xFF};
        }
        m_previousWasZero = byte == 0x00;
        return;
    case State::Length:
        m_length = byte;
        m_state = State::LengthChecksum;
        return;
    case State::LengthChecksum:
        if (m_length == 0x00 && byte == 0xFF) {
            frames.push_back({HostFrame::Kind::Ack, {}, m_raw});
            restart();
        } else if (m_length == 0xFF && byte == 0x00) {
            frames.push_back({HostFrame::Kind::Nack, {}, m_raw});
            restart();
        } else if (m_length == 0xFF && byte == 0xFF) {
            m_extended = true;
            m_state = State::ExtendedHigh;
        } else if (std::uint8_t(m_length + byte) != 0 || m_length == 0) {
            frames.push_back({HostFrame::Kind::Corrupt, {}, m_raw});
            restart();
        } else {
            m_extended = false;
            m_bodyLength = m_length;
            m_state = State::Body;
        }
        return;
    case State::ExtendedHigh:
        m_bodyLength = std::size_t{byte} << 8;
        m_state = State::ExtendedLow;
        return;
    case State::ExtendedLow:
        m_bodyLength |= byte;
        m_state = State::ExtendedChecksum;
        return;
    case State::ExtendedChecksum:
        if (std::uint8_t((m_bodyLength >> 8) + m_bodyLength + byte) != 0 || m_bodyLength == 0 ||
            m_bodyLength > kMaxBodyLength) {
            frames.push_back({HostFrame::Kind::Corrupt, {}, m_raw});
            restart();
        } else {
            m_state = State::Body;
        }
        return;
    case State::Body:
        m_body.push_back(byte);
        if (m_body.size() == m_bodyLength) {
            m_state = State::DataChecksum;
        }
        return;
    case State::DataChecksum: {
        const bool intact = checksumOf(m_body) == byte;
        const HostFrame::Kind kind = !intact      ? HostFrame::Kind::Corrupt
                                     : m_extended ? HostFrame::Kind::Extended
                                                  : HostFrame::Kind::Information;
        frames.push_back({kind, intact ? m_body : Bytes{}, m_raw});
        restart();
        return;
    }
    }
}

Bytes ackFrame()
{
    return {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
}

Bytes nackFrame()
{
    return {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
}

Bytes applicationErrorFrame()
{
    return {0x00, 0x00, 0xFF, 0x01, 0xFF, 0x7F, 0x81, 0x00};
}

Bytes informationFrame(std::span<const std::uint8_t> data)
{
    Bytes body{kChipToHost};
    body.insert(body.end(), data.begin(), data.end());
    Bytes frame{0x00, 0x00, 0xFF};
    if (body.size() <= 0xFF) {
        const auto length = std::uint8_t(body.size());
        frame.insert(frame.end(), {length, std::uint8_t(0x100 - length)});
    } else {
        // Too long for one length byte: the extended frame, as the chip sends it.
        const auto high = std::uint8_t(body.size() >> 8);
        const auto low = std::uint8_t(body.size());
        frame.insert(frame.end(),
                     {0xFF, 0xFF, high, low, std::uint8_t(0x100 - ((high + low) & 0xFF))});
    }
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(checksumOf(body));
    frame.push_back(0x00);
    return frame;
}

} // namespace pn532
