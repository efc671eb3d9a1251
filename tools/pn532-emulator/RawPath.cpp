#include "RawPath.h"

#include "tools/pn532-emulator/CardInField.h"
#include "tools/pn532-emulator/ChipReplies.h"

#include "mifare/Commands.h"
#include "simcard/MagicFrames.h"

#include <algorithm>

namespace pn532 {
namespace {

using simcard::CardResult;
using simcard::CardState;

using namespace mifare::command;

constexpr std::uint8_t kNvbAnticollision = 0x20;
constexpr std::uint8_t kNvbSelect = 0x70;
// The 4-bit answers of a MIFARE Classic card.
constexpr std::uint8_t kAck = 0x0A;
constexpr std::uint8_t kNak = 0x04;

AirFrame fourBits(std::uint8_t value)
{
    return AirFrame{{value}, 4};
}

std::optional<AirFrame> withCrc(Bytes payload)
{
    appendCrcA(payload);
    return AirFrame{std::move(payload), 8};
}

} // namespace

RawCardPath::RawCardPath(simcard::MifareClassicCard& card, const EmulatedCardIdentity& identity)
    : m_card(card), m_identity(identity)
{}

void RawCardPath::garble()
{
    m_writeBlock.reset();
    m_card.garbled();
}

std::optional<AirFrame> RawCardPath::exchange(const AirFrame& frame)
{
    if (frame.bytes.empty()) {
        return std::nullopt;
    }
    // The backdoor and RATS, as the card's kind answers them (simcard/MagicFrames.h).
    const simcard::MagicReply magic = simcard::magicExchange(m_card, {frame.bytes, frame.lastBits});
    if (magic.taken) {
        m_writeBlock.reset();
        return magic.answer;
    }
    const Bytes& bytes = frame.bytes;
    if (frame.lastBits == 7 && bytes.size() == 1 && (bytes[0] == kReqa || bytes[0] == kWupa)) {
        m_writeBlock.reset();
        const auto request =
            bytes[0] == kReqa ? mifare::RequestType::Reqa : mifare::RequestType::Wupa;
        if (m_card.request(request) != CardResult::Ok) {
            return std::nullopt;
        }
        // Sent least significant byte first.
        return AirFrame{{std::uint8_t(m_identity.atqa & 0xFF), std::uint8_t(m_identity.atqa >> 8)},
                        8};
    }
    if (frame.lastBits != 8) {
        garble();
        return std::nullopt;
    }
    if (m_writeBlock) {
        return writeData(bytes);
    }
    if (bytes[0] == kSelectCascade1 || bytes[0] == kSelectCascade2) {
        return cascadeCommand(bytes);
    }
    return command(bytes);
}

std::optional<AirFrame> RawCardPath::command(const Bytes& bytes)
{
    Bytes command = bytes;
    if (!stripCrcA(command)) {
        garble();
        return std::nullopt;
    }
    if (command.size() == 2 && command[0] == kHalt && command[1] == 0x00) {
        m_card.halt();
        return std::nullopt;
    }
    if (command.size() == 2 && command[0] == kRead) {
        return read(command[1]);
    }
    if (command.size() == 2 && command[0] == kWrite) {
        // The card takes the block number first and acknowledges it only where it may write;
        // unauthenticated, a genuine card refuses and falls back to idle.
        const CardState state = m_card.state();
        if (state != CardState::Authenticated) {
            const bool answers = state == CardState::Active;
            garble();
            return answers ? std::optional(fourBits(kNak)) : std::nullopt;
        }
        m_writeBlock = command[1];
        return fourBits(kAck);
    }
    // RATS and everything else a Classic card does not speak.
    garble();
    return std::nullopt;
}

std::optional<AirFrame> RawCardPath::read(std::uint8_t block)
{
    mifare::Block data{};
    switch (m_card.read(block, data)) {
    case CardResult::Ok:
        return withCrc(Bytes(data.begin(), data.end()));
    case CardResult::Silent:
        return std::nullopt;
    default:
        return fourBits(kNak);
    }
}

std::optional<AirFrame> RawCardPath::writeData(const Bytes& bytes)
{
    const std::uint8_t block = *m_writeBlock;
    m_writeBlock.reset();
    Bytes data = bytes;
    if (!stripCrcA(data) || data.size() != mifare::kBlockSize) {
        garble();
        return std::nullopt;
    }
    mifare::Block written{};
    std::copy_n(data.begin(), written.size(), written.begin());
    switch (m_card.write(block, written)) {
    case CardResult::Ok:
        return fourBits(kAck);
    case CardResult::Silent:
        return std::nullopt;
    default:
        return fourBits(kNak);
    }
}

std::optional<AirFrame> RawCardPath::cascadeCommand(const Bytes& bytes)
{
    const std::size_t level = bytes[0] == kSelectCascade1 ? 1 : 2;
    // The anticollision asks for all 32 bits of the level at once; its answer has no CRC.
    if (bytes.size() == 2 && bytes[1] == kNvbAnticollision) {
        mifare::Uid part{};
        if (m_card.anticollision(level, part) != CardResult::Ok) {
            return std::nullopt;
        }
        Bytes answer(part.begin(), part.end());
        answer.push_back(mifare::bccOf(part));
        return AirFrame{answer, 8};
    }
    Bytes command = bytes;
    if (!stripCrcA(command) || command.size() != 7 || command[1] != kNvbSelect) {
        garble();
        return std::nullopt;
    }
    mifare::Uid part{};
    std::copy_n(command.begin() + 2, part.size(), part.begin());
    if (mifare::bccOf(part) != command[6]) {
        garble();
        return std::nullopt;
    }
    bool complete = false;
    if (m_card.select(level, part, complete) != CardResult::Ok) {
        return std::nullopt;
    }
    return withCrc({complete ? m_identity.sak : mifare::kSakUidIncomplete});
}

CiuRegisters resetRegisters()
{
    return {{reg::kTxMode, 0x80},    {reg::kRxMode, 0x80},  {reg::kTxAuto, 0x40},
            {reg::kManualRcv, 0x00}, {reg::kStatus2, 0x00}, {reg::kControl, 0x10},
            {reg::kBitFraming, 0x00}};
}

ThruExchange communicateThru(CiuRegisters& registers, std::span<const std::uint8_t> parameters,
                             RawCard& card)
{
    using namespace chip;
    const auto read = [&registers](std::uint16_t address) {
        const auto found = registers.find(address);
        return found == registers.end() ? std::uint8_t{0} : found->second;
    };
    const std::uint8_t txMode = read(reg::kTxMode);
    const std::uint8_t rxMode = read(reg::kRxMode);
    const bool typeA106 =
        (txMode & (kFramingMask | kSpeedMask)) == 0 && (rxMode & (kFramingMask | kSpeedMask)) == 0;
    ThruExchange exchange{status::kTimeout, {}, std::nullopt, std::nullopt};
    if (!typeA106) {
        return exchange;
    }
    const unsigned txLastBits = read(reg::kBitFraming) & kLastBitsMask;
    const unsigned lastBits = txLastBits == 0 ? 8 : txLastBits;
    const std::size_t bitCount = parameters.empty() ? 0 : (parameters.size() - 1) * 8 + lastBits;
    const bool hostParity = (read(reg::kManualRcv) & kParityDisable) != 0;
    if (hostParity) {
        exchange.sent = unpackParity(parameters, bitCount);
        if (!exchange.sent) {
            card.garble();
        }
    } else if (bitCount > 0) {
        exchange.sent = AirFrame{Bytes(parameters.begin(), parameters.end()), lastBits};
    }
    std::optional<AirFrame>& sent = exchange.sent;
    if (sent && (txMode & kCrcEnable) && sent->lastBits == 8 && !sent->bytes.empty()) {
        appendCrcA(sent->bytes);
    }
    exchange.answer = sent ? card.exchange(*sent) : std::nullopt;
    // In the host's ciphered session the card takes the frame as sent (an HLTA halts it), but
    // its answer would come enciphered, which is not emulated: the host hears nothing.
    if (!exchange.answer || (read(reg::kStatus2) & kCrypto1On) != 0) {
        return exchange;
    }
    AirFrame answer = *exchange.answer;
    if ((rxMode & kCrcEnable) && (answer.lastBits != 8 || !stripCrcA(answer.bytes))) {
        exchange.status = status::kCrcError;
        return exchange;
    }
    if (hostParity) {
        answer = packParity(answer);
    }
    std::uint8_t& control = registers[reg::kControl];
    control = std::uint8_t((control & ~kLastBitsMask) | (answer.lastBits % 8));
    exchange.status = status::kOk;
    exchange.data = std::move(answer.bytes);
    return exchange;
}

std::optional<mifare::CardUid>
startingUid(simcard::MagicKind kind, const std::optional<mifare::CardUid>& uid, bool dumpGiven)
{
    if (kind == simcard::MagicKind::Fuid && !uid && !dumpGiven) {
        return mifare::CardUid::of(mifare::kUnfusedUid);
    }
    return uid;
}

} // namespace pn532
