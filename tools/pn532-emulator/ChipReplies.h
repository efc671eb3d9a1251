// What the chip's command handlers share: how an answer is built, the card's outcome as a
// status byte, and the CIU register bits that the raw path and the MIFARE path both read.
#pragma once

#include "tools/pn532-emulator/Pn532Chip.h"

#include <cstdint>
#include <initializer_list>

namespace pn532::chip {

inline constexpr std::uint8_t kTargetNumber = 0x01;

inline constexpr std::uint8_t kCrcEnable = 0x80;
inline constexpr std::uint8_t kFramingMask = 0x03;
inline constexpr std::uint8_t kSpeedMask = 0x70;
inline constexpr std::uint8_t kParityDisable = 0x10;
inline constexpr std::uint8_t kLastBitsMask = 0x07;
inline constexpr std::uint8_t kCrypto1On = 0x08;
inline constexpr std::uint8_t kUltralightWrite = 0xA2;

inline Bytes respond(std::uint8_t code, std::initializer_list<std::uint8_t> data = {})
{
    Bytes response{std::uint8_t(code + 1)};
    response.insert(response.end(), data.begin(), data.end());
    return response;
}

inline ChipAnswer response(Bytes data)
{
    return {ChipAnswer::Kind::Response, std::move(data)};
}

inline ChipAnswer syntaxError()
{
    return {ChipAnswer::Kind::SyntaxError, {}};
}

inline std::uint8_t statusOf(CardOutcome outcome)
{
    switch (outcome) {
    case CardOutcome::Ok:
        return status::kOk;
    case CardOutcome::NoAnswer:
        return status::kTimeout;
    case CardOutcome::Nak:
        return status::kInvalidFrame;
    case CardOutcome::AuthFailed:
        return status::kAuthenticationError;
    }
    return status::kTimeout;
}

} // namespace pn532::chip
