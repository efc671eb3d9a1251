// CRC_A of ISO/IEC 14443-3 type A frames, which NXP also uses to fold a 7-byte UID into four.
#pragma once

#include <cstdint>
#include <span>

namespace mifare {

inline constexpr std::uint16_t kCrcAPreset = 0x6363;

// Reflected polynomial 8408; `preset` continues a CRC over bytes that came before. On the air
// the low byte goes first.
std::uint16_t crcA(std::span<const std::uint8_t> bytes, std::uint16_t preset = kCrcAPreset);

} // namespace mifare
