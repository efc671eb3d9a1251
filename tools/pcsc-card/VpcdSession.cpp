#include "VpcdSession.h"

#include <algorithm>

namespace pcsccard {

Bytes framed(std::span<const std::uint8_t> payload)
{
    Bytes message(payload.size() + 2);
    message[0] = std::uint8_t(payload.size() >> 8);
    message[1] = std::uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), message.begin() + 2);
    return message;
}

std::optional<Bytes> VpcdSession::answer(std::span<const std::uint8_t> message)
{
    if (message.size() != 1) {
        ++m_apdus;
        return m_firmware.transmit(message);
    }
    switch (message[0]) {
    case control::kPowerOff:
        m_firmware.powerOff();
        return std::nullopt;
    case control::kPowerOn:
    case control::kReset:
        // Both end with the card activated afresh, its authentication gone.
        m_firmware.powerOn();
        return std::nullopt;
    case control::kGetAtr:
        return m_firmware.atr();
    default:
        return std::nullopt;
    }
}

} // namespace pcsccard
