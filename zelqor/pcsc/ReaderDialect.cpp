#include "zelqor/pcsc/ReaderDialect.h"

#include "reader/zelqor.h"

#include <algorithm>
#include <cctype>

namespace zelqor::pcsc {
namespace {

constexpr std::uint8_t kClass = 0xFF;
constexpr std::uint8_t kKeyTypeA = 0x60;
constexpr std::uint8_t kKeyTypeB = 0x61;
// HID's readers keep one key in volatile memory, in slot 20.
constexpr std::uint8_t kHidVolatileSlot = 0x20;
constexpr std::uint8_t kIdentivLoadedKey = 0x01;

bool contains(std::string_view name, std::string_view part)
{
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::search(name.begin(), name.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != name.end();
}

bool containsAny(std::string_view name, std::initializer_list<std::string_view> parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return contains(name, part); });
}

std::uint8_t keyTypeByte(KeyType keyType)
{
    return keyType == KeyType::A ? kKeyTypeA : kKeyTypeB;
}

void appendLeastFirst(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(std::uint8_t(value >> shift));
    }
}

void appendMostFirst(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(std::uint8_t(value >> shift));
    }
}

} // namespace

ReaderDialect ReaderDialect::forReader(std::string_view readerName)
{
    // libccid's names begin with the vendor's own: "ACS ACR122U PICC Interface 00 00",
    // "HID Global OMNIKEY 5022 Smart Card Reader 00 00", "Identiv uTrust 3700 F CL Reader".
    if (containsAny(readerName, {"ACS ", "ACR1"})) {
        return ReaderDialect(Family::Acs, false, containsAny(readerName, {"ACR122", "ACR1252"}));
    }
    if (containsAny(readerName, {"OMNIKEY", "HID Global"})) {
        return ReaderDialect(Family::HidOmnikey, contains(readerName, "5023"));
    }
    if (containsAny(readerName, {"Identiv", "uTrust", "SCM Microsystems", "SCL01"})) {
        return ReaderDialect(Family::Identiv);
    }
    return ReaderDialect(Family::Generic);
}

ReaderDialect::ReaderDialect(Family family, bool valueObjects, bool ledBuzzer)
    : m_family(family), m_valueObjects(valueObjects), m_ledBuzzer(ledBuzzer)
{}

const char* ReaderDialect::familyName() const
{
    switch (m_family) {
    case Family::Acs:
        return "ACS";
    case Family::HidOmnikey:
        return "HID OMNIKEY";
    case Family::Identiv:
        return "Identiv";
    case Family::Generic:
        break;
    }
    return "generic PC/SC";
}

Bytes ReaderDialect::getUid()
{
    return {kClass, 0xCA, 0x00, 0x00, 0x00};
}

std::uint8_t ReaderDialect::slotOf(KeyType keyType) const
{
    switch (m_family) {
    case Family::HidOmnikey:
        return kHidVolatileSlot;
    case Family::Identiv:
        // Identiv's readers number a loaded key by its key type.
        return keyTypeByte(keyType);
    case Family::Acs:
    case Family::Generic:
        break;
    }
    return keyType == KeyType::A ? 0x00 : 0x01;
}

Bytes ReaderDialect::loadKey(KeyType keyType, const Key& key) const
{
    // P1 00: a card key, sent plain, kept in the reader's volatile memory.
    Bytes command{kClass, 0x82, 0x00, slotOf(keyType), std::uint8_t(mifare::kKeySize)};
    command.insert(command.end(), key.begin(), key.end());
    return command;
}

Bytes ReaderDialect::authenticate(std::uint8_t block, KeyType keyType) const
{
    const std::uint8_t keyNumber =
        m_family == Family::Identiv ? kIdentivLoadedKey : slotOf(keyType);
    return {kClass, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, block, keyTypeByte(keyType), keyNumber};
}

Bytes ReaderDialect::readBinary(std::uint8_t block)
{
    return {kClass, 0xB0, 0x00, block, std::uint8_t(mifare::kBlockSize)};
}

Bytes ReaderDialect::updateBinary(std::uint8_t block, const Block& data)
{
    Bytes command{kClass, 0xD6, 0x00, block, std::uint8_t(mifare::kBlockSize)};
    command.insert(command.end(), data.begin(), data.end());
    return command;
}

Bytes ReaderDialect::valueCommand(ValueOperation operation, std::uint8_t block,
                                  std::uint32_t amount) const
{
    const bool increase = operation == ValueOperation::Increment;
    Bytes command;
    if (m_family == Family::Acs) {
        // VALUE BLOCK OPERATION: 01 increment, 02 decrement, the amount most significant first.
        command = {kClass, 0xD7, 0x00, block, 0x05, std::uint8_t(increase ? 0x01 : 0x02)};
        appendMostFirst(command, amount);
    } else if (m_family == Family::HidOmnikey && !m_valueObjects) {
        command = {kClass, std::uint8_t(increase ? 0xD4 : 0xD8), 0x00, block, 0x04};
        appendLeastFirst(command, amount);
    } else if (m_family == Family::Identiv) {
        // C1 increment, C0 decrement, as MIFARE's own command bytes.
        command = {kClass, 0xF0,
                   0x00,   block,
                   0x06,   increase ? mifare::command::kIncrement : mifare::command::kDecrement,
                   block};
        appendLeastFirst(command, amount);
    } else {
        // The increment (A0) and decrement (A1) objects of FF C2 00 03: block 80, amount 81.
        command = {kClass, 0xC2, 0x00, 0x03,  0x0B, std::uint8_t(increase ? 0xA0 : 0xA1),
                   0x09,   0x80, 0x01, block, 0x81, 0x04};
        appendLeastFirst(command, amount);
    }
    return command;
}

std::optional<Bytes> ReaderDialect::directTransmit(const Bytes& chipCommand) const
{
    if (m_family != Family::Acs || chipCommand.empty() || chipCommand.size() > 0xFF) {
        return std::nullopt;
    }
    Bytes apdu{kClass, 0x00, 0x00, 0x00, std::uint8_t(chipCommand.size())};
    apdu.insert(apdu.end(), chipCommand.begin(), chipCommand.end());
    return apdu;
}

std::optional<Beep> ReaderDialect::beep() const
{
    if (m_family != Family::Acs) {
        return std::nullopt;
    }
    if (m_ledBuzzer) {
        // LED state unchanged, one 100 ms buzzer period linked to T1.
        return Beep{{kClass, 0x00, 0x40, 0x00, 0x04, 0x01, 0x00, 0x01, 0x01}, false};
    }
    // The buzzer escape of ACS's later readers, 100 ms.
    return Beep{{0xE0, 0x00, 0x00, 0x28, 0x01, 0x0A}, true};
}

std::int16_t ReaderDialect::statusOf(Step step, std::uint16_t statusWord)
{
    if (statusWord == 0x9000) {
        return ZELQOR_OK;
    }
    const bool unsupported = statusWord == 0x6A81 || statusWord == 0x6D00 || statusWord == 0x6E00 ||
                             statusWord == 0x6800;
    switch (step) {
    case Step::Authenticate:
        // 63 00 (ACS and most), 69 82 and 69 84 (Identiv): the card did not take the key.
        if (statusWord == 0x6300 || statusWord == 0x6982 || statusWord == 0x6983 ||
            statusWord == 0x6984) {
            return ZELQOR_ERR_AUTH_FAILED;
        }
        return unsupported ? ZELQOR_ERR_NOT_SUPPORTED : ZELQOR_ERR_IO;
    case Step::Memory:
        // Not authenticated, the access bits, a NAK, or a memory failure on the write.
        if (statusWord == 0x6300 || statusWord == 0x6982 || statusWord == 0x6986 ||
            statusWord == 0x6581) {
            return ZELQOR_ERR_ACCESS_DENIED;
        }
        return unsupported ? ZELQOR_ERR_NOT_SUPPORTED : ZELQOR_ERR_IO;
    case Step::Beep:
    case Step::GetUid:
    case Step::LoadKey:
        break;
    }
    return unsupported ? ZELQOR_ERR_NOT_SUPPORTED : ZELQOR_ERR_IO;
}

} // namespace zelqor::pcsc
