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
    state_ = State::Hunting;
    previousWasZero_ = false;
    body_.clear();
    raw_.clear();
}

void FrameParser::step(std::uint8_t byte, std::vector<HostFrame>& frames)
{
    if (state_ != State::Hunting) {
        raw_.push_back(byte);
    }
    switch (state_) {
    case State::Hunting:
        if (byte == 0x55) {
            if (!inWakeUp_) {
                frames.push_back({HostFrame::Kind::WakeUp, {}, {byte}});
            }
            inWakeUp_ = true;
        } else if (byte != 0x00) {
            inWakeUp_ = false;
        }
        if (previousWasZero_ && byte == 0xFF) {
            state_ = State::Length;
            inWakeUp_ = false;
            raw_ = {0x00, 0xFF};
        }
        previousWasZero_ = byte == 0x00;
        return;
    case State::Length:
        length_ = byte;
        state_ = State::LengthChecksum;
        return;
    case State::LengthChecksum:
        if (length_ == 0x00 && byte == 0xFF) {
            frames.push_back({HostFrame::Kind::Ack, {}, raw_});
            restart();
        } else if (length_ == 0xFF && byte == 0x00) {
            frames.push_back({HostFrame::Kind::Nack, {}, raw_});
            restart();
        } else if (length_ == 0xFF && byte == 0xFF) {
            extended_ = true;
            state_ = State::ExtendedHigh;
        } else if (std::uint8_t(length_ + byte) != 0 || length_ == 0) {
            frames.push_back({HostFrame::Kind::Corrupt, {}, raw_});
            restart();
        } else {
            extended_ = false;
            bodyLength_ = length_;
            state_ = State::Body;
        }
        return;
    case State::ExtendedHigh:
        bodyLength_ = std::size_t{byte} << 8;
        state_ = State::ExtendedLow;
        return;
    case State::ExtendedLow:
        bodyLength_ |= byte;
        state_ = State::ExtendedChecksum;
        return;
    case State::ExtendedChecksum:
        if (std::uint8_t((bodyLength_ >> 8) + bodyLength_ + byte) != 0 || bodyLength_ == 0 ||
            bodyLength_ > kMaxBodyLength) {
            frames.push_back({HostFrame::Kind::Corrupt, {}, raw_});
            restart();
        } else {
            state_ = State::Body;
        }
        return;
    case State::Body:
        body_.push_back(byte);
        if (body_.size() == bodyLength_) {
            state_ = State::DataChecksum;
        }
        return;
    case State::DataChecksum: {
        const bool intact = checksumOf(body_) == byte;
        const HostFrame::Kind kind = !intact   ? HostFrame::Kind::Corrupt
                                     : extended_ ? HostFrame::Kind::Extended
                                                 : HostFrame::Kind::Information;
        frames.push_back({kind, intact ? body_ : Bytes{}, raw_});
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
    const auto length = std::uint8_t(body.size());
    Bytes frame{0x00, 0x00, 0xFF, length, std::uint8_t(0x100 - length)};
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(checksumOf(body));
    frame.push_back(0x00);
    return frame;
}

} // namespace pn532
