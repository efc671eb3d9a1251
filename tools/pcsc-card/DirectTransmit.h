// The ACR122U's Direct Transmit: the pseudo-APDU FF 00 00 00 Lc with a PN532 command (D4 ...)
// as its data, which the reader hands to the PN532 inside it and whose answer (D5 ...) it
// returns with 90 00 (ACS, ACR122U Application Programming Interface, "Direct Transmit").
// The PN532 here does what the raw path needs (ReadRegister, WriteRegister, InCommunicateThru:
// tools/pn532-emulator/RawPath.h) on the reader's own card.
#pragma once

#include "tools/pn532-emulator/CardInField.h"

#include <span>

namespace pcsccard {

using Bytes = std::vector<std::uint8_t>;

class DirectTransmit
{
public:
    DirectTransmit(simcard::MifareClassicCard& card, pn532::EmulatedCardIdentity identity);
    DirectTransmit(const DirectTransmit&) = delete;
    DirectTransmit& operator=(const DirectTransmit&) = delete;

    // The data of the pseudo-APDU in, the PN532's answer and the status word out: 63 7F for a
    // command the PN532 does not take (ACS's "the PN532 contactless command is wrong").
    Bytes transmit(std::span<const std::uint8_t> command);
    // The reader powers its card again: the PN532 comes back with its registers after reset.
    void reset();

private:
    Bytes registers(std::uint8_t code, std::span<const std::uint8_t> parameters);

    pn532::EmulatedCardIdentity m_identity;
    pn532::RawCardPath m_raw;
    pn532::CiuRegisters m_registers;
};

} // namespace pcsccard
