// The command bytes a reader sends the card (ISO/IEC 14443-3 type A, and MIFARE Classic's own).
#pragma once

#include <cstdint>

namespace mifare::command {

inline constexpr std::uint8_t kReqa = 0x26;
inline constexpr std::uint8_t kWupa = 0x52;
inline constexpr std::uint8_t kSelectCascade1 = 0x93;
inline constexpr std::uint8_t kSelectCascade2 = 0x95;
inline constexpr std::uint8_t kHalt = 0x50;
inline constexpr std::uint8_t kAuthenticateA = 0x60;
inline constexpr std::uint8_t kAuthenticateB = 0x61;
inline constexpr std::uint8_t kRead = 0x30;
inline constexpr std::uint8_t kWrite = 0xA0;
inline constexpr std::uint8_t kDecrement = 0xC0;
inline constexpr std::uint8_t kIncrement = 0xC1;
inline constexpr std::uint8_t kRestore = 0xC2;
inline constexpr std::uint8_t kTransfer = 0xB0;
// RATS, which a genuine Classic does not answer and some gen2 magic cards do.
inline constexpr std::uint8_t kRats = 0xE0;
inline constexpr std::uint8_t kRatsParameter = 0x50;

// The gen1 magic cards' backdoor (Proxmark3's doc/magic_cards_notes.md, libnfc's
// nfc-mfsetuid.c): after a HALT, the wakeup 40 as 7 bits, then 43 opens it (gen1a; a gen1b
// opens at 40); 41 after the wakeup wipes the card. Sent without CRC; in the open backdoor 30
// and A0 read and write any block, and E1 00 writes a UFUID's configuration.
inline constexpr std::uint8_t kBackdoorWakeup = 0x40;
inline constexpr unsigned kBackdoorWakeupBits = 7;
inline constexpr std::uint8_t kBackdoorUnlock = 0x43;
inline constexpr std::uint8_t kBackdoorWipe = 0x41;
inline constexpr std::uint8_t kWriteConfiguration = 0xE1;

// A card's 4-bit answers.
inline constexpr std::uint8_t kAck = 0x0A;
inline constexpr std::uint8_t kNak = 0x04;
inline constexpr unsigned kAckBits = 4;

} // namespace mifare::command
