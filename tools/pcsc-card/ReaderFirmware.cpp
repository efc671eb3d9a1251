/*
 * Emulates a PC/SC reader's handling of CLA FF pseudo-APDUs for a MIFARE Classic card. transmit
 * filters on length, class and power, then dispatches by instruction to handlers, several of which
 * exist in only one dialect. The handlers share the card, the volatile key slots and the power
 * flag; each one that touches the card first calls wakeCard, so a card that dropped to idle after
 * a failure is selected again. Status words come from the dialect's table in words(), and the
 * card's own failures become refusal(). Until powerOn, every command of four or more bytes with
 * class FF gets 6F 00.
 */
#include "ReaderFirmware.h"

#include "mifare/ValueBlock.h"

#include <algorithm>

namespace pcsccard {
namespace {

using mifare::Block;
using simcard::CardResult;
using simcard::CardState;

// Any other class byte is answered 6E 00 before power or instruction are looked at.
constexpr std::uint8_t kClass = 0xFF;
// Identiv also uses the key types as slot numbers, which is why m_keys has 0x62 entries.
constexpr std::uint8_t kKeyTypeA = 0x60;
constexpr std::uint8_t kKeyTypeB = 0x61;
// HID's volatile key slot; its non-volatile slots are the numbers below it.
constexpr std::uint8_t kHidVolatileSlot = 0x20;

// Instruction bytes of the reader's pseudo-APDUs.
namespace ins {
constexpr std::uint8_t kPeripheral = 0x00;
constexpr std::uint8_t kLoadKeys = 0x82;
constexpr std::uint8_t kGeneralAuthenticate = 0x86;
constexpr std::uint8_t kAuthenticate = 0x88;
constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kReadValue = 0xB1;
constexpr std::uint8_t kValueObjects = 0xC2;
constexpr std::uint8_t kGetData = 0xCA;
constexpr std::uint8_t kIncrement = 0xD4;
constexpr std::uint8_t kUpdateBinary = 0xD6;
constexpr std::uint8_t kValueOperation = 0xD7;
constexpr std::uint8_t kDecrement = 0xD8;
constexpr std::uint8_t kMifareValue = 0xF0;
} // namespace ins

Bytes status(std::uint16_t word)
{
    return {std::uint8_t(word >> 8), std::uint8_t(word)};
}

Bytes withSuccess(Bytes data)
{
    data.push_back(0x90);
    data.push_back(0x00);
    return data;
}

// Reads four bytes, so callers check the length first; 0A 00 00 00 gives 10.
std::uint32_t leastFirst(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// 00 00 00 0A gives 10.
std::uint32_t mostFirst(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t{bytes[3]} | std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[0]} << 24;
}

// Lc and the data it announces, or nothing when the APDU's length disagrees with its Lc.
std::optional<std::span<const std::uint8_t>> bodyOf(std::span<const std::uint8_t> apdu)
{
    // FF 82 00 00 06 followed by six key bytes is 11 bytes, with a six-byte body; a twelfth byte
    // is taken as Le. A thirteenth byte, or fewer than 5 + Lc bytes, is refused, and Lc 00 gives
    // an empty body.
    if (apdu.size() < 5 || apdu.size() < 5u + apdu[4]) {
        return std::nullopt;
    }
    const std::size_t extra = apdu.size() - 5u - apdu[4];
    // An Le byte may follow the data.
    if (extra > 1) {
        return std::nullopt;
    }
    return apdu.subspan(5, apdu[4]);
}

} // namespace

// Each dialect's answer to each kind of failure; words() picks the table.
struct ReaderFirmware::StatusWords
{
    std::uint16_t authFailed;
    std::uint16_t refused;
    std::uint16_t badKey;
    std::uint16_t wrongLength;
    std::uint16_t badBlock;
    std::uint16_t unknownInstruction;
    std::uint16_t unsupportedFunction;
};

// Only these lowercase names are recognised.
std::optional<Dialect> parseDialect(std::string_view name)
{
    if (name == "acs") {
        return Dialect::Acs;
    }
    if (name == "hid") {
        return Dialect::Hid;
    }
    if (name == "identiv") {
        return Dialect::Identiv;
    }
    if (name == "generic") {
        return Dialect::Generic;
    }
    return std::nullopt;
}

std::optional<CardName> parseCardName(std::string_view name)
{
    if (name == "1k") {
        return CardName::Classic1K;
    }
    if (name == "4k") {
        return CardName::Classic4K;
    }
    if (name == "ultralight") {
        return CardName::Ultralight;
    }
    if (name == "mini") {
        return CardName::Mini;
    }
    if (name == "plus2k") {
        return CardName::Plus2K;
    }
    if (name == "plus4k") {
        return CardName::Plus4K;
    }
    return std::nullopt;
}

// The card name goes in most significant byte first: Classic4K's 0x0002 becomes 00 02.
Bytes storageCardAtr(CardName name)
{
    const auto code = std::uint16_t(name);
    Bytes atr{0x3B,
              0x8F,
              0x80,
              0x01,
              0x80,
              0x4F,
              0x0C,
              0xA0,
              0x00,
              0x00,
              0x03,
              0x06,
              0x03,
              std::uint8_t(code >> 8),
              std::uint8_t(code),
              0x00,
              0x00,
              0x00,
              0x00};
    // TCK: every byte from T0 on, XORed, gives zero with it.
    std::uint8_t check = 0;
    // Starts at index 1 because TS, the leading 3B, is left out of the check.
    for (std::size_t i = 1; i < atr.size(); ++i) {
        check ^= atr[i];
    }
    atr.push_back(check);
    return atr;
}

// Each Plus shares the Classic layout of its size.
std::optional<mifare::Layout> layoutNamed(CardName name)
{
    switch (name) {
    case CardName::Classic1K:
    case CardName::Plus2K:
        return mifare::kClassic1K;
    case CardName::Classic4K:
    case CardName::Plus4K:
        return mifare::kClassic4K;
    case CardName::Mini:
        return mifare::kClassicMini;
    case CardName::Ultralight:
        break;
    }
    return std::nullopt;
}

// Uses the 1K layout whatever name says; name reaches only the ATR.
ReaderFirmware::ReaderFirmware(const mifare::CardMemory& memory, std::size_t uidSize,
                               Dialect dialect, CardName name)
    : ReaderFirmware(mifare::kClassic1K, memory, uidSize, dialect, name)
{}

// m_card is declared, and so built, before m_direct, which is given it along with the ATQA and SAK
// that the layout and UID size call for.
ReaderFirmware::ReaderFirmware(const mifare::Layout& layout, std::span<const mifare::Block> memory,
                               std::size_t uidSize, Dialect dialect, CardName name)
    : m_card(layout, memory, uidSize),
      m_direct(m_card, {mifare::atqaOf(layout, uidSize), mifare::sakOf(layout)}),
      m_dialect(dialect), m_atr(storageCardAtr(name))
{}

// The field reset runs before the card is woken, and the PN532 registers return to their reset
// values. m_powered is set before wakeCard because wakeCard does nothing on an unpowered reader.
void ReaderFirmware::powerOn()
{
    m_card.resetField();
    m_direct.reset();
    m_powered = true;
    wakeCard();
}

// Loaded keys stay in their slots across power cycles.
void ReaderFirmware::powerOff()
{
    m_card.resetField();
    m_powered = false;
}

const ReaderFirmware::StatusWords& ReaderFirmware::words() const
{
    // ACS readers answer 63 00 to whatever fails.
    static const StatusWords kAcs{0x6300, 0x6300, 0x6300, 0x6300, 0x6300, 0x6A81, 0x6A81};
    // The other dialects share one table, for example 69 88 for a refused key slot and 67 00 for a
    // wrong length.
    static const StatusWords kIso{0x6300, 0x6982, 0x6988, 0x6700, 0x6A82, 0x6D00, 0x6A81};
    return m_dialect == Dialect::Acs ? kAcs : kIso;
}

// The checks run in order: fewer than four bytes gives 67 00, a class other than FF gives 6E 00,
// and no power gives 6F 00, the same in every dialect. An instruction the dialect lacks falls out
// of the switch to unknownInstruction, so FF D4 is 6A 81 under ACS and 6D 00 under Generic; FF C2
// gets unsupportedFunction instead.
Bytes ReaderFirmware::transmit(std::span<const std::uint8_t> apdu)
{
    if (apdu.size() < 4) {
        return status(0x6700);
    }
    if (apdu[0] != kClass) {
        return status(0x6E00);
    }
    if (!m_powered) {
        return status(0x6F00);
    }
    switch (apdu[1]) {
    case ins::kGetData:
        return getData(apdu);
    case ins::kLoadKeys:
        return loadKeys(apdu);
    case ins::kGeneralAuthenticate:
        return generalAuthenticate(apdu);
    case ins::kAuthenticate:
        if (m_dialect == Dialect::Acs) {
            return obsoleteAuthenticate(apdu);
        }
        break;
    case ins::kReadBinary:
        return readBinary(apdu);
    case ins::kUpdateBinary:
        return updateBinary(apdu);
    case ins::kValueOperation:
        if (m_dialect == Dialect::Acs) {
            return acsValue(apdu);
        }
        break;
    case ins::kReadValue:
        if (m_dialect == Dialect::Acs) {
            return acsReadValue(apdu);
        }
        break;
    case ins::kIncrement:
    case ins::kDecrement:
        if (m_dialect == Dialect::Hid) {
            return hidValue(apdu);
        }
        break;
    case ins::kMifareValue:
        if (m_dialect == Dialect::Identiv) {
            return identivValue(apdu);
        }
        break;
    case ins::kValueObjects:
        if (m_dialect == Dialect::Hid || m_dialect == Dialect::Identiv) {
            return valueObjects(apdu);
        }
        return status(words().unsupportedFunction);
    case ins::kPeripheral:
        if (m_dialect == Dialect::Acs) {
            return acsPeripheral(apdu);
        }
        break;
    default:
        break;
    }
    return status(words().unknownInstruction);
}

Bytes ReaderFirmware::getData(std::span<const std::uint8_t> apdu)
{
    if (apdu.size() != 5 || apdu[3] != 0x00) {
        return status(words().wrongLength);
    }
    if (apdu[2] != 0x00) {
        return status(words().unsupportedFunction);
    }
    const mifare::CardUid uid = m_card.uid();
    const std::uint8_t le = apdu[4];
    // Le 00 asks for the whole UID, and a larger Le still gets only the UID. A shorter Le is
    // refused; outside ACS, a 4-byte UID answers 6C 04, which gives the Le to use.
    if (le != 0 && le < uid.size()) {
        return status(m_dialect == Dialect::Acs ? 0x6300 : std::uint16_t(0x6C00 | uid.size()));
    }
    return withSuccess(Bytes(uid.bytes().begin(), uid.bytes().end()));
}

Bytes ReaderFirmware::loadKeys(std::span<const std::uint8_t> apdu)
{
    const auto body = bodyOf(apdu);
    if (!body || body->size() != mifare::kKeySize) {
        // Identiv answers a body of the wrong length with its own 69 89.
        return status(m_dialect == Dialect::Identiv ? 0x6989 : words().wrongLength);
    }
    const std::uint8_t structure = apdu[2];
    const std::uint8_t number = apdu[3];
    bool accepted = false;
    switch (m_dialect) {
    case Dialect::Acs:
        // ACS keeps two slots, 00 and 01.
        accepted = structure == 0x00 && number <= 0x01;
        break;
    case Dialect::Identiv:
        // Identiv keeps one key per key type, numbered 60 or 61.
        accepted = structure == 0x00 && (number == kKeyTypeA || number == kKeyTypeB);
        break;
    case Dialect::Hid:
        // The volatile slot, or one of the reader's non-volatile ones.
        accepted = (structure == 0x00 && number == kHidVolatileSlot) ||
                   (structure == 0x20 && number < kHidVolatileSlot);
        break;
    case Dialect::Generic:
        // Generic takes any slot from 00 to 1F.
        accepted = structure == 0x00 && number < 0x20;
        break;
    }
    if (!accepted) {
        return status(words().badKey);
    }
    mifare::Key key{};
    std::copy(body->begin(), body->end(), key.begin());
    // Every accepted number is at most 0x61, so it lies inside m_keys; loading a slot again
    // replaces its key.
    m_keys[number] = key;
    return status(0x9000);
}

Bytes ReaderFirmware::generalAuthenticate(std::span<const std::uint8_t> apdu)
{
    const auto body = bodyOf(apdu);
    // The body is 01, block MSB, block LSB, key type and key number; 01 00 04 60 00 authenticates
    // block 4 with key A from slot 0.
    if (!body || body->size() != 5 || (*body)[0] != 0x01) {
        return status(words().wrongLength);
    }
    const std::uint16_t block = std::uint16_t((*body)[1] << 8 | (*body)[2]);
    if (!m_card.layout().holdsBlock(block)) {
        return status(words().badBlock);
    }
    return authenticate(std::uint8_t(block), (*body)[3], (*body)[4]);
}

Bytes ReaderFirmware::obsoleteAuthenticate(std::span<const std::uint8_t> apdu)
{
    // FF 88 00 <block> <key type> <key number>: the key type stands where Lc would.
    if (apdu.size() != 6 || apdu[2] != 0x00 || !m_card.layout().holdsBlock(apdu[3])) {
        // Every mismatch answers as a wrong length, which ACS's table makes 63 00.
        return status(words().wrongLength);
    }
    return authenticate(apdu[3], apdu[4], apdu[5]);
}

Bytes ReaderFirmware::authenticate(std::uint8_t block, std::uint8_t keyType, std::uint8_t keyNumber)
{
    // A key type other than 60 or 61 gets 63 00 under ACS and 69 86 from the others.
    if (keyType != kKeyTypeA && keyType != kKeyTypeB) {
        return status(m_dialect == Dialect::Acs ? 0x6300 : 0x6986);
    }
    // Identiv's readers take the key loaded for this key type, numbered 01.
    std::size_t slot = keyNumber;
    if (m_dialect == Dialect::Identiv) {
        if (keyNumber != 0x01) {
            return status(words().badKey);
        }
        slot = keyType;
    }
    // A number past the array, or a slot never loaded, fails before the card is touched.
    if (slot >= m_keys.size() || !m_keys[slot]) {
        return status(words().badKey);
    }
    // Reactivates a card left idle by an earlier failure, so one authentication can follow a
    // failed one without a power cycle.
    wakeCard();
    const auto type = keyType == kKeyTypeA ? mifare::KeyType::A : mifare::KeyType::B;
    const CardResult result = m_card.authenticate(type, block, *m_keys[slot]);
    return result == CardResult::Ok ? status(0x9000) : status(words().authFailed);
}

Bytes ReaderFirmware::readBinary(std::span<const std::uint8_t> apdu)
{
    if (apdu.size() != 5) {
        return status(words().wrongLength);
    }
    const std::uint16_t block = std::uint16_t(apdu[2] << 8 | apdu[3]);
    if (!m_card.layout().holdsBlock(block)) {
        return status(words().badBlock);
    }
    const std::uint8_t le = apdu[4];
    // ACS wants the block's length; Identiv sends the whole block whatever Le says.
    const bool lengthOk = m_dialect == Dialect::Identiv || le == mifare::kBlockSize ||
                          (le == 0 && m_dialect != Dialect::Acs);
    if (!lengthOk) {
        return status(m_dialect == Dialect::Acs ? 0x6300
                                                : std::uint16_t(0x6C00 | mifare::kBlockSize));
    }
    wakeCard();
    Block data{};
    if (const CardResult result = m_card.read(std::uint8_t(block), data);
        result != CardResult::Ok) {
        return refusal();
    }
    return withSuccess(Bytes(data.begin(), data.end()));
}

Bytes ReaderFirmware::updateBinary(std::span<const std::uint8_t> apdu)
{
    const auto body = bodyOf(apdu);
    // Only a full block can be written, and its bytes go in unchanged.
    if (!body || body->size() != mifare::kBlockSize) {
        return status(words().wrongLength);
    }
    const std::uint16_t block = std::uint16_t(apdu[2] << 8 | apdu[3]);
    if (!m_card.layout().holdsBlock(block)) {
        return status(words().badBlock);
    }
    wakeCard();
    Block data{};
    std::copy(body->begin(), body->end(), data.begin());
    const CardResult result = m_card.write(std::uint8_t(block), data);
    return result == CardResult::Ok ? status(0x9000) : refusal();
}

Bytes ReaderFirmware::acsValue(std::span<const std::uint8_t> apdu)
{
    const auto body = bodyOf(apdu);
    // Every malformed form here answers 63 00 directly, without the status table.
    if (!body || apdu[2] != 0x00 || !m_card.layout().holdsBlock(apdu[3])) {
        return status(0x6300);
    }
    const std::uint8_t block = apdu[3];
    wakeCard();
    CardResult result = CardResult::Refused;
    // P2 is the block. A body of 00 and a value stores a value block; 01 or 02 and an amount adds
    // or subtracts and transfers back; 03 and a block number restores P2 and transfers into that
    // block. Numbers are most significant byte first.
    if (body->size() == 5 && (*body)[0] == 0x00) {
        // The four bytes are read as a signed value: FF FF FF FF stores -1.
        const auto value = std::int32_t(mostFirst(body->subspan(1)));
        result = m_card.write(block, mifare::makeValueBlock(value, block));
    } else if (body->size() == 5 && ((*body)[0] == 0x01 || (*body)[0] == 0x02)) {
        result = changeValue(block, (*body)[0] == 0x01, mostFirst(body->subspan(1)));
    } else if (body->size() == 2 && (*body)[0] == 0x03) {
        result = m_card.restore(block);
        // The transfer happens only after the restore succeeded.
        if (result == CardResult::Ok) {
            result = m_card.transfer((*body)[1]);
        }
    } else {
        return status(0x6300);
    }
    return result == CardResult::Ok ? status(0x9000) : refusal();
}

Bytes ReaderFirmware::acsReadValue(std::span<const std::uint8_t> apdu)
{
    if (apdu.size() != 5 || apdu[2] != 0x00 || !m_card.layout().holdsBlock(apdu[3])) {
        return status(0x6300);
    }
    wakeCard();
    Block data{};
    if (const CardResult result = m_card.read(apdu[3], data); result != CardResult::Ok) {
        return refusal();
    }
    // A block that holds no valid value answers 63 00; a value of 10 answers 00 00 00 0A 90 00.
    const std::optional<std::int32_t> value = mifare::valueOf(data);
    if (!value) {
        return status(0x6300);
    }
    const auto word = std::uint32_t(*value);
    return withSuccess({std::uint8_t(word >> 24), std::uint8_t(word >> 16), std::uint8_t(word >> 8),
                        std::uint8_t(word)});
}

Bytes ReaderFirmware::hidValue(std::span<const std::uint8_t> apdu)
{
    const auto body = bodyOf(apdu);
    // FF D4 adds and FF D8 subtracts a four-byte amount, least significant byte first: 0A 00 00 00
    // is 10.
    if (!body || body->size() != 4) {
        return status(words().wrongLength);
    }
    if (apdu[2] != 0x00 || !m_card.layout().holdsBlock(apdu[3])) {
        return status(words().badBlock);
    }
    wakeCard();
    const CardResult result = changeValue(apdu[3], apdu[1] == ins::kIncrement, leastFirst(*body));
    return result == CardResult::Ok ? status(0x9000) : refusal();
}

Bytes ReaderFirmware::identivValue(std::span<const std::uint8_t> apdu)
{
    // FF F0 00 <block> 06 <C0 decrement | C1 increment> <block> <value, least significant first>
    const auto body = bodyOf(apdu);
    if (!body || body->size() != 6) {
        return status(words().wrongLength);
    }
    const std::uint8_t operation = (*body)[0];
    // Only C0 and C1 are operations, and the block in the body must repeat P2; either mistake
    // gives 6A 80.
    if ((operation != 0xC0 && operation != 0xC1) || (*body)[1] != apdu[3] ||
        !m_card.layout().holdsBlock(apdu[3])) {
        return status(0x6A80);
    }
    wakeCard();
    const CardResult result = changeValue(apdu[3], operation == 0xC1, leastFirst(body->subspan(2)));
    return result == CardResult::Ok ? status(0x9000) : refusal();
}

Bytes ReaderFirmware::valueObjects(std::span<const std::uint8_t> apdu)
{
    // FF C2 00 03 0B <A0 increment | A1 decrement> 09 80 01 <block> 81 04 <value LSB first>
    const auto body = bodyOf(apdu);
    // Anything but FF C2 00 03 with a body that matches its Lc is answered as an unsupported
    // function; a body that is not exactly this object gets 6A 80.
    if (!body || apdu[2] != 0x00 || apdu[3] != 0x03) {
        return status(words().unsupportedFunction);
    }
    const std::span<const std::uint8_t> d = *body;
    const bool wellFormed = d.size() == 11 && (d[0] == 0xA0 || d[0] == 0xA1) && d[1] == 0x09 &&
                            d[2] == 0x80 && d[3] == 0x01 && d[5] == 0x81 && d[6] == 0x04 &&
                            m_card.layout().holdsBlock(d[4]);
    if (!wellFormed) {
        return status(0x6A80);
    }
    wakeCard();
    const CardResult result = changeValue(d[4], d[0] == 0xA0, leastFirst(d.subspan(7)));
    // The error status object carries the card's answer; the reader's own SW says the same.
    Bytes answer = result == CardResult::Ok ? status(0x9000) : refusal();
    // The status is wrapped in a C0 object and then repeated: success gives C0 03 00 90 00 90 00,
    // and a refusal under HID gives C0 03 01 69 82 69 82.
    Bytes response{0xC0, 0x03, std::uint8_t(result == CardResult::Ok ? 0x00 : 0x01), answer[0],
                   answer[1]};
    response.insert(response.end(), answer.begin(), answer.end());
    return response;
}

Bytes ReaderFirmware::acsPeripheral(std::span<const std::uint8_t> apdu)
{
    // FF 00 48 00 00: the firmware version, ASCII, with no status word.
    if (apdu.size() == 5 && apdu[2] == 0x48) {
        const std::string_view version = "ACR122U215";
        return Bytes(version.begin(), version.end());
    }
    // FF 00 00 00 Lc <PN532 command>
    if (apdu[2] == 0x00 && apdu[3] == 0x00) {
        const auto command = bodyOf(apdu);
        // A body whose length disagrees with its Lc gets 63 00 here; otherwise the PN532's answer
        // carries its own status word.
        return command ? m_direct.transmit(*command) : status(0x6300);
    }
    // FF 00 40 <LED state> 04 <T1> <T2> <repetitions> <buzzer link>
    const auto body = bodyOf(apdu);
    if (apdu[2] == 0x40 && body && body->size() == 4) {
        // Beeps are counted only when the buzzer link is nonzero, adding the repetitions but at
        // least one, so 00 repetitions still adds one; nothing else changes and 90 00 follows.
        if ((*body)[3] != 0x00) {
            m_beeps += std::max<unsigned>(1, (*body)[2]);
        }
        return {0x90, 0x00};
    }
    return status(0x6300);
}

CardResult ReaderFirmware::changeValue(std::uint8_t block, bool increase, std::uint32_t amount)
{
    const CardResult result =
        increase ? m_card.increment(block, amount) : m_card.decrement(block, amount);
    // The result is transferred back into the same block only after the change succeeded;
    // otherwise the change's own failure is returned.
    return result == CardResult::Ok ? m_card.transfer(block) : result;
}

void ReaderFirmware::wakeCard()
{
    // Does nothing while unpowered or while the card is in any state other than idle.
    if (!m_powered || m_card.state() != CardState::Idle) {
        return;
    }
    if (m_card.request(mifare::RequestType::Reqa) != CardResult::Ok) {
        return;
    }
    bool complete = false;
    // Runs one anticollision and one select per cascade level until select reports the UID
    // complete: one level for 4 bytes, two for 7. Any failure stops the activation and leaves the
    // card in whatever state it reached.
    for (std::size_t level = 1; !complete; ++level) {
        mifare::Uid part{};
        if (m_card.anticollision(level, part) != CardResult::Ok ||
            m_card.select(level, part, complete) != CardResult::Ok) {
            return;
        }
    }
}

Bytes ReaderFirmware::refusal() const
{
    // Authentication lost or never made, access bits, a value that is none or overflows: on the
    // air each is one NAK, and the reader says "security status not satisfied".
    return status(words().refused);
}

} // namespace pcsccard
