// The PN532 host link (HSU) at the level of frames: a parser for what the host sends and the
// builders for what the chip answers. No I/O: bytes in, frames out, so it can be fuzzed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pn532 {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kHostToChip = 0xD4;
inline constexpr std::uint8_t kChipToHost = 0xD5;

struct HostFrame
{
    enum class Kind
    {
        // A 0x55 outside a frame: the host waking the chip (once per run of such bytes).
        WakeUp,
        Ack,
        Nack,
        // A normal information frame with good checksums; `body` is TFI and data.
        Information,
        // An extended information frame with good checksums; `body` is TFI and data.
        Extended,
        // A frame whose length or data checksum is wrong; nothing is to be answered.
        Corrupt
    };

    Kind kind;
    Bytes body;
    // The frame as it came, from the start code's 00 to its last checksum.
    Bytes raw;
};

// Finds frames in a byte stream that may arrive in any pieces, with wake-up bytes, postambles
// and garbage between frames.
class FrameParser
{
public:
    std::vector<HostFrame> feed(std::span<const std::uint8_t> bytes);

private:
    enum class State
    {
        Hunting,
        Length,
        LengthChecksum,
        ExtendedHigh,
        ExtendedLow,
        ExtendedChecksum,
        Body,
        DataChecksum
    };

    void restart();
    void step(std::uint8_t byte, std::vector<HostFrame>& frames);

    State m_state = State::Hunting;
    bool m_previousWasZero = false;
    bool m_inWakeUp = false;
    bool m_extended = false;
    std::uint8_t m_length = 0;
    std::size_t m_bodyLength = 0;
    Bytes m_body;
    Bytes m_raw;
};

Bytes ackFrame();
Bytes nackFrame();
// The chip's answer to a frame it could parse but not accept (syntax error).
Bytes applicationErrorFrame();
// 00 00 FF LEN LCS D5 data DCS 00 (an extended frame past 254 bytes of data); `data` starts
// with the response code.
Bytes informationFrame(std::span<const std::uint8_t> data);

} // namespace pn532
