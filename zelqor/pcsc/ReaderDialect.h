// What a PC/SC reader family makes of MIFARE Classic: the pseudo-APDUs (CLA FF) for keys,
// authentication, blocks and value blocks, its beep, and what its status words mean. The
// family comes from the reader's name; an unknown reader gets the commands every PC/SC
// storage-card reader knows, and never another family's vendor command (Identiv's FF D7
// writes a whole sector where ACS's changes a value).
#pragma once

#include "zelqor/MifareTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::pcsc {

using Bytes = std::vector<std::uint8_t>;

enum class Family
{
    Acs,
    HidOmnikey,
    Identiv,
    Generic
};

enum class ValueOperation
{
    Increment,
    Decrement
};

// The step a status word answers, for it means different things after each.
enum class Step
{
    GetUid,
    LoadKey,
    Authenticate,
    Memory,
    Beep
};

// A beep is either an APDU to the card's connection or an escape to the reader itself.
struct Beep
{
    Bytes command;
    bool escape = false;
};

// SCARD_CTL_CODE(1): libccid hands such a control straight to the reader's firmware.
inline constexpr unsigned long kCcidEscape = 0x42000001;

class ReaderDialect
{
public:
    static ReaderDialect forReader(std::string_view readerName);
    explicit ReaderDialect(Family family, bool valueObjects = false, bool ledBuzzer = false);

    Family family() const { return m_family; }
    const char* familyName() const;

    static Bytes getUid();
    // The key goes into a volatile slot of the reader; slotOf tells which one.
    Bytes loadKey(KeyType keyType, const Key& key) const;
    std::uint8_t slotOf(KeyType keyType) const;
    Bytes authenticate(std::uint8_t block, KeyType keyType) const;
    static Bytes readBinary(std::uint8_t block);
    static Bytes updateBinary(std::uint8_t block, const Block& data);
    // The family's own increment or decrement with the transfer into the same block; a reader
    // without one refuses it as unsupported (never a read-modify-write here).
    Bytes valueCommand(ValueOperation operation, std::uint8_t block, std::uint32_t amount) const;
    // Where the value objects' own status sits inside an answer of 90 00, or nothing.
    bool answersWithValueObjects() const { return m_family == Family::Generic || m_valueObjects; }
    std::optional<Beep> beep() const;
    // The ACR122U's Direct Transmit, FF 00 00 00 Lc, with a command for the PN532 inside it
    // (D4 ...); nothing where the family has no such chip to pass raw frames through.
    std::optional<Bytes> directTransmit(const Bytes& chipCommand) const;

    // The library's status for a reader's answer: SW1 SW2 after `step`.
    static std::int16_t statusOf(Step step, std::uint16_t statusWord);

private:
    Family m_family;
    // HID's OMNIKEY 5023 changes values by the value objects of FF C2 instead of FF D4/FF D8.
    bool m_valueObjects;
    // The ACR122U (and ACR1252U) LED and buzzer pseudo-APDU; other ACS readers beep by escape.
    bool m_ledBuzzer;
};

} // namespace zelqor::pcsc
