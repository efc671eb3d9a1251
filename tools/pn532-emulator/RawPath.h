// The raw path: frames the host hands the chip with InCommunicateThru, framed by the CIU
// registers (the last byte's bit count, CRC_A on or off each way, parity by the host), and the
// card's answers to them, as libnfc's nfc_initiator_transceive_bits drives a PN532
// (libnfc/chips/pn53x.c). A front end of its own: the emulated PN532 and the PN532 inside an
// ACR122U (pcsc-card's direct transmit) both put it before their card.
#pragma once

#include "AirFrame.h"

#include "simcard/MagicKind.h"
#include "simcard/MifareClassicCard.h"

#include <cstdint>
#include <map>
#include <optional>

namespace pn532 {

struct EmulatedCardIdentity;

// What answers raw frames: a card in a field, or nothing.
class RawCard
{
public:
    virtual ~RawCard() = default;
    // One frame as the card receives it (CRC_A included where the protocol has one) and its
    // answer as sent, or nothing.
    virtual std::optional<AirFrame> exchange(const AirFrame& frame) = 0;
    // A frame the card cannot take; it answers nothing.
    virtual void garble() = 0;
};

// The card's side of raw frames: request, anticollision and select, HLTA, READ, the two parts of
// a WRITE, and what a magic card's kind adds (its backdoor, its RATS). Authentication by the host's
// own Crypto1 is not emulated: a raw 60/61 gets no answer.
class RawCardPath : public RawCard
{
public:
    RawCardPath(simcard::MifareClassicCard& card, const EmulatedCardIdentity& identity);

    std::optional<AirFrame> exchange(const AirFrame& frame) override;
    void garble() override;

private:
    // 93/95 20 and 93/95 70: anticollision and select of cascade level 1 or 2.
    std::optional<AirFrame> cascadeCommand(const Bytes& bytes);
    // A frame with its CRC_A checked and removed.
    std::optional<AirFrame> command(const Bytes& command);
    std::optional<AirFrame> read(std::uint8_t block);
    // The WRITE's second part: the 16 bytes for the block its first part named.
    std::optional<AirFrame> writeData(const Bytes& command);

    simcard::MifareClassicCard& m_card;
    const EmulatedCardIdentity& m_identity;
    std::optional<std::uint8_t> m_writeBlock;
};

// The chip's side of one InCommunicateThru: the status byte it reports, the card's answer as
// the host receives it, and the frames that went over the air (for their time).
struct ThruExchange
{
    std::uint8_t status = 0;
    Bytes data;
    std::optional<AirFrame> sent;
    std::optional<AirFrame> answer;
};

using CiuRegisters = std::map<std::uint16_t, std::uint8_t>;
// The registers libnfc reads before writing, with their values after reset: CRC on both ways,
// whole bytes, parity by the chip.
CiuRegisters resetRegisters();

// `parameters` are the bytes after the command code. The chip frames them by TxMode, RxMode,
// BitFraming and ManualRcv, and reports the bits of the answer's last byte in Control. With
// Crypto1 on (Status2) the chip ciphers the frame with the host's session: the card takes it as
// sent, and its enciphered answer, which is not emulated, is reported as none.
ThruExchange communicateThru(CiuRegisters& registers, std::span<const std::uint8_t> parameters,
                             RawCard& card);

// The UID a test bench's card starts with: --uid's, else the dump's (nothing), else an FUID's
// unfused AA55C396, which it keeps until its one write.
std::optional<mifare::CardUid>
startingUid(simcard::MagicKind kind, const std::optional<mifare::CardUid>& uid, bool dumpGiven);

} // namespace pn532
