/*
 * Carries raw air frames to the card's backdoor and RATS methods and turns the card's results back
 * into frames. magicExchange handles one-byte frames first: the 7-bit wakeup, then full-byte
 * unlock and wipe, which reach bareCommand only while the card is in BackdoorWakeup or Backdoor.
 * Longer frames must end on a full byte and carry a good CRC_A, which withoutCrc strips. RATS is
 * taken in any state; other commands are taken only in Backdoor, through backdoorCommand. Results
 * leave as an ACK, a NAK or silence through acknowledged, or as data sealed by withCrc; an untaken
 * reply leaves the frame to the front end.
 */
#include "simcard/MagicFrames.h"

#include "mifare/Commands.h"
#include "mifare/CrcA.h"

#include <algorithm>

namespace simcard {
namespace {

using namespace mifare;
using namespace mifare::command;

// The command of a frame with a good CRC_A, without it; nothing otherwise.
std::optional<std::vector<std::uint8_t>> withoutCrc(const RawFrame& frame)
{
    const auto& bytes = frame.bytes;
    if (frame.lastBits != 8 || bytes.size() < 3) {
        return std::nullopt;
    }
    // The CRC covers every byte but the last two and is stored low byte first. A frame needs at
    // least one command byte plus those two.
    const std::uint16_t crc = crcA(std::span(bytes).first(bytes.size() - 2));
    if (bytes[bytes.size() - 2] != (crc & 0xFF) || bytes.back() != crc >> 8) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 2);
}

// Appends the low byte and then the high byte, the order withoutCrc checks. The result always
// carries 8 bits in its last byte.
std::optional<RawFrame> withCrc(std::vector<std::uint8_t> bytes)
{
    const std::uint16_t crc = crcA(bytes);
    bytes.push_back(std::uint8_t(crc & 0xFF));
    bytes.push_back(std::uint8_t(crc >> 8));
    return RawFrame{std::move(bytes), 8};
}

// ACK for Ok, silence or a NAK for the rest, as any MIFARE command answers.
MagicReply acknowledged(CardResult result)
{
    if (result == CardResult::Ok) {
        return {true, RawFrame{{kAck}, kAckBits}};
    }
    if (result == CardResult::Silent) {
        return {true, std::nullopt};
    }
    // Refused, AuthFailed, NotValueBlock and Overflow all end here. All three branches mark the
    // frame as taken.
    return {true, RawFrame{{kNak}, kAckBits}};
}

MagicReply bareCommand(MifareClassicCard& card, std::uint8_t command)
{
    switch (command) {
    case kBackdoorUnlock:
        return acknowledged(card.backdoorUnlock());
    case kBackdoorWipe:
        return acknowledged(card.backdoorWipe());
    default:
        return {};
    }
}

MagicReply backdoorCommand(MifareClassicCard& card, const std::vector<std::uint8_t>& command)
{
    // A block-sized command is the data phase of a backdoor write. The card alone decides whether
    // a write was announced before it.
    if (command.size() == kBlockSize) {
        Block data{};
        std::copy(command.begin(), command.end(), data.begin());
        return acknowledged(card.writeAnnounced(data));
    }
    if (command.size() != 2) {
        return {};
    }
    if (command[0] == kRead) {
        Block data{};
        const CardResult result = card.read(command[1], data);
        if (result != CardResult::Ok) {
            return acknowledged(result);
        }
        // A successful read answers with the block itself plus CRC, not with an ACK.
        return {true, withCrc(std::vector<std::uint8_t>(data.begin(), data.end()))};
    }
    if (command[0] == kWrite) {
        return acknowledged(card.announceWrite(command[1]));
    }
    if (command[0] == kWriteConfiguration && command[1] == 0x00) {
        return acknowledged(card.announceConfigurationWrite());
    }
    return {};
}

} // namespace

MagicReply magicExchange(MifareClassicCard& card, const RawFrame& frame)
{
    // Only a one-byte frame may end on a partial byte, which is how the 7-bit wakeup gets through.
    if (frame.bytes.size() != 1 && frame.lastBits != 8) {
        return {};
    }
    if (frame.bytes.size() == 1) {
        if (frame.lastBits == kBackdoorWakeupBits && frame.bytes[0] == kBackdoorWakeup) {
            return acknowledged(card.backdoorWakeup());
        }
        const bool awake =
            card.state() == CardState::BackdoorWakeup || card.state() == CardState::Backdoor;
        // Bare 43 and 41 reach a card that took no wakeup as garbage: it stays silent.
        if (frame.lastBits == 8 &&
            (frame.bytes[0] == kBackdoorUnlock || frame.bytes[0] == kBackdoorWipe)) {
            return awake ? bareCommand(card, frame.bytes[0]) : acknowledged(card.garbled());
        }
        return {};
    }
    const std::optional<std::vector<std::uint8_t>> command = withoutCrc(frame);
    if (!command) {
        return {};
    }
    // RATS is checked before the state test, so a selected card outside the backdoor still gets to
    // answer or refuse it.
    if (command->size() == 2 && (*command)[0] == kRats) {
        std::vector<std::uint8_t> ats;
        const CardResult result = card.rats(ats);
        return result == CardResult::Ok ? MagicReply{true, withCrc(ats)} : acknowledged(result);
    }
    // Outside the backdoor, any other CRC-carrying frame is left untaken, so the ordinary read and
    // write path handles it.
    if (card.state() == CardState::Backdoor) {
        return backdoorCommand(card, *command);
    }
    return {};
}

} // namespace simcard
