// A contactless reader that pcscd drives (ACS, HID OMNIKEY, Identiv and other CCID readers)
// and the MIFARE Classic card (1K, 4K or Mini) in it. The reader activates the card by
// itself: a request is a connection to the card, the UID comes from GET DATA, a halt switches
// the card off, and the card's type comes from the ATR the reader builds for it. The transport is
// PcscLink and ReaderDialect; this class maps the library's calls onto them.
#pragma once

#include "mifare/CardType.h"
#include "zelqor/Backend.h"
#include "zelqor/Ports.h"
#include "zelqor/ReaderList.h"
#include "zelqor/pcsc/PcscLink.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace zelqor::pcsc {

// "pcsc" is the first contactless reader, "pcsc:<text>" the first whose name holds the text.
inline constexpr const char* kScheme = "pcsc";

// The part of a reader name that a mapping asks for, or nothing for another backend's.
std::optional<std::string> readerPartOf(const std::string& mapping);

// Every contactless reader pcscd has, SAM slots left out, each named "pcsc:<its name>"; when
// pcscd cannot be asked by `deadline`, one entry "pcsc" that says why.
std::vector<FoundReader> readersOf(Deadline deadline, const PcscCalls& calls = systemCalls(),
                                   std::chrono::milliseconds callLimit = kCallLimit);

// The card type named by the storage-card ATR that a PC/SC reader builds for a card of
// ISO/IEC 14443-3 type A (RID A0 00 00 03 06, standard 03, then the card's name: 00 01 for a
// Classic 1K). Unknown for any other ATR, an ISO/IEC 14443-4 card's among them. What the card
// is used as also depends on its UID (mifare::cardTypeNamed).
mifare::CardType storageCardTypeOf(const Bytes& atr);

class PcscReader final : public Backend
{
public:
    explicit PcscReader(std::string readerPart, const PcscCalls& calls = systemCalls(),
                        std::chrono::milliseconds callLimit = kCallLimit);

    std::int16_t connect(std::int32_t baud, Deadline deadline) override;
    void disconnect() override;

    std::int16_t request(RequestType type, ActivatedCard& found) override;
    std::int16_t anticollision(ActivatedCard& found) override;
    std::int16_t select(ActivatedCard& card) override;
    std::int16_t halt() override;
    // ACS readers beep; the others have no buzzer command and succeed without sound.
    std::int16_t beep() override;

    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                              const ActivatedCard& card) override;
    std::int16_t read(std::uint8_t address, Block& data) override;
    std::int16_t write(std::uint8_t address, const Block& data) override;
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override;
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override;
    // A PC/SC reader's firmware times the card's answers itself: only its own time-out (0)
    // is accepted.
    std::int16_t setAuthenticationTimeout(std::uint16_t ms) override;
    // Raw frames for magic cards: on an ACS reader through the ACR122U's Direct Transmit to
    // its PN532, as libnfc drives the chip for nfc-mfsetuid (PcscRawFrames.cpp). Another
    // family's readers pass APDUs, not frames: ZELQOR_ERR_NOT_SUPPORTED, the card untouched.
    std::int16_t transceiveRaw(const mifare::BitFrame& frame, mifare::BitFrame& answer) override;

    const ReaderDialect& dialect() const { return m_dialect; }

private:
    void fail(const std::string& reason) const;
    // What a call that timed out tells the operator.
    std::string noAnswer(const std::string& what = "no answer") const;
    std::int16_t activate(ActivatedCard& found);
    // One APDU to the card; the status of its answer after `step`.
    std::int16_t exchange(const Bytes& apdu, Step step, Bytes* data = nullptr);
    std::int16_t changeValue(ValueOperation operation, std::uint8_t address, std::uint32_t value);
    // One command to the PN532 behind Direct Transmit; its answer after the D5 and code byte.
    std::int16_t chipCommand(const Bytes& command, Bytes& answer);

    std::string m_readerPart;
    const PcscCalls& m_calls;
    std::chrono::milliseconds m_callLimit;
    std::unique_ptr<PcscLink> m_link;
    ReaderDialect m_dialect{Family::Generic};
    // The reader re-powers a card at every connection, so it alone knows one is halted: until
    // pcscd counts the card leaving (its event count moves), only a wake-up finds it.
    bool m_halted = false;
    unsigned m_haltedAt = 0;
    // What each volatile key slot of the reader holds, so a key goes there once per hold of
    // the card (m_slotsHold, PcscLink::holdNumber): between holds another program may load its
    // own.
    std::array<std::optional<Key>, 256> m_slots{};
    unsigned m_slotsHold = 0;
};

// The row of the backend table: the reader, and the listing (pcsc-lite reads its own settings).
std::unique_ptr<Backend> makeReader(const PortTarget& target);
std::vector<FoundReader> listReaders(const Environment& environment, Deadline deadline);

} // namespace zelqor::pcsc
