// One message of vpcd's socket protocol and the card's answer. Every message in either
// direction is a 2-byte big-endian length and its payload; a payload of one byte is a control
// byte (power off, power on, reset, get ATR), anything longer a command APDU.
#pragma once

#include "ReaderFirmware.h"

#include <optional>

namespace pcsccard {

namespace control {
inline constexpr std::uint8_t kPowerOff = 0x00;
inline constexpr std::uint8_t kPowerOn = 0x01;
inline constexpr std::uint8_t kReset = 0x02;
inline constexpr std::uint8_t kGetAtr = 0x04;
} // namespace control

// The length prefix and the payload, as one buffer so it leaves in one send.
Bytes framed(std::span<const std::uint8_t> payload);

class VpcdSession
{
public:
    explicit VpcdSession(ReaderFirmware& firmware) : m_firmware(firmware) {}

    // The answer to send back, or nothing for a control byte that vpcd expects none for.
    std::optional<Bytes> answer(std::span<const std::uint8_t> message);

    unsigned apdusAnswered() const { return m_apdus; }

private:
    ReaderFirmware& m_firmware;
    unsigned m_apdus = 0;
};

} // namespace pcsccard
