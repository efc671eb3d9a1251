// The command bytes a reader sends the card (ISO/IEC 14443-3 type A, and MIFARE Classic's own).
#pragma once

#include <cstdint>

namespace mifare::command {

inline constexpr std::uint8_t kReqa = 0x26;
inline constexpr std::uint8_t kWupa = 0x52;
inline constexpr std::uint8_t kSelectCascade1 = 0x93;
inline constexpr std::uint8_t kHalt = 0x50;
inline constexpr std::uint8_t kAuthenticateA = 0x60;
inline constexpr std::uint8_t kAuthenticateB = 0x61;
inline constexpr std::uint8_t kRead = 0x30;
inline constexpr std::uint8_t kWrite = 0xA0;
inline constexpr std::uint8_t kDecrement = 0xC0;
inline constexpr std::uint8_t kIncrement = 0xC1;
inline constexpr std::uint8_t kRestore = 0xC2;
inline constexpr std::uint8_t kTransfer = 0xB0;

} // namespace mifare::command
