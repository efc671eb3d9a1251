#include "zelqor/Backdoor.h"

#include "mifare/CrcA.h"

#include <algorithm>

namespace zelqor::backdoor {
namespace {

using mifare::BitFrame;
using namespace mifare::command;

BitFrame withCrc(std::vector<std::uint8_t> bytes)
{
    const std::uint16_t crc = mifare::crcA(bytes);
    bytes.push_back(std::uint8_t(crc & 0xFF));
    bytes.push_back(std::uint8_t(crc >> 8));
    return {std::move(bytes), 8};
}

bool isAck(const BitFrame& answer)
{
    return answer.bytes.size() == 1 && answer.lastBits == kAckBits &&
           (answer.bytes[0] & 0x0F) == kAck;
}

// The frame must be acknowledged: a NAK is a refusal, silence a card that did not take it.
std::int16_t acknowledged(Backend& backend, const BitFrame& frame)
{
    BitFrame answer;
    const std::int16_t status = backend.transceiveRaw(frame, answer);
    if (status != ZELQOR_OK) {
        return status;
    }
    return isAck(answer) ? ZELQOR_OK : ZELQOR_ERR_ACCESS_DENIED;
}

// The answer of a command whose reply carries a CRC_A, without it.
std::int16_t answerWithCrc(Backend& backend, const BitFrame& frame,
                           std::vector<std::uint8_t>& reply)
{
    BitFrame answer;
    const std::int16_t status = backend.transceiveRaw(frame, answer);
    if (status != ZELQOR_OK) {
        return status;
    }
    const auto& bytes = answer.bytes;
    if (answer.lastBits != 8 || bytes.size() < 3) {
        return isAck(answer) || answer.lastBits == kAckBits ? ZELQOR_ERR_ACCESS_DENIED
                                                            : ZELQOR_ERR_IO;
    }
    const std::uint16_t crc = mifare::crcA(std::span(bytes).first(bytes.size() - 2));
    if (bytes[bytes.size() - 2] != (crc & 0xFF) || bytes.back() != crc >> 8) {
        return ZELQOR_ERR_IO;
    }
    reply.assign(bytes.begin(), bytes.end() - 2);
    return ZELQOR_OK;
}

// HLTA and the wakeup. A halted card answers nothing, which is what a HLTA wants.
std::int16_t haltAndWake(Backend& backend, bool& woke)
{
    BitFrame answer;
    const std::int16_t halted = backend.transceiveRaw(withCrc({kHalt, 0x00}), answer);
    if (halted != ZELQOR_OK && halted != ZELQOR_ERR_NO_CARD) {
        return halted;
    }
    const std::int16_t status =
        acknowledged(backend, BitFrame{{kBackdoorWakeup}, kBackdoorWakeupBits});
    woke = status == ZELQOR_OK;
    return status == ZELQOR_ERR_NO_CARD || status == ZELQOR_ERR_ACCESS_DENIED ? ZELQOR_OK : status;
}

} // namespace

std::int16_t open(Backend& backend, Wakeup& found)
{
    bool woke = false;
    if (const std::int16_t status = haltAndWake(backend, woke); status != ZELQOR_OK) {
        return status;
    }
    if (!woke) {
        found = Wakeup::None;
        return ZELQOR_OK;
    }
    const std::int16_t status = acknowledged(backend, BitFrame{{kBackdoorUnlock}, 8});
    if (status != ZELQOR_OK && status != ZELQOR_ERR_NO_CARD) {
        return status;
    }
    found = status == ZELQOR_OK ? Wakeup::Gen1a : Wakeup::Gen1b;
    return ZELQOR_OK;
}

std::int16_t read(Backend& backend, std::uint8_t address, Block& data)
{
    std::vector<std::uint8_t> reply;
    if (const std::int16_t status = answerWithCrc(backend, withCrc({kRead, address}), reply);
        status != ZELQOR_OK) {
        return status;
    }
    if (reply.size() != data.size()) {
        return ZELQOR_ERR_IO;
    }
    std::copy(reply.begin(), reply.end(), data.begin());
    return ZELQOR_OK;
}

std::int16_t write(Backend& backend, std::uint8_t address, const Block& data)
{
    if (const std::int16_t status = acknowledged(backend, withCrc({kWrite, address}));
        status != ZELQOR_OK) {
        return status;
    }
    return acknowledged(backend, withCrc(std::vector<std::uint8_t>(data.begin(), data.end())));
}

std::int16_t wipe(Backend& backend)
{
    bool woke = false;
    if (const std::int16_t status = haltAndWake(backend, woke); status != ZELQOR_OK) {
        return status;
    }
    if (!woke) {
        return ZELQOR_ERR_ACCESS_DENIED;
    }
    return acknowledged(backend, BitFrame{{kBackdoorWipe}, 8});
}

std::int16_t seal(Backend& backend)
{
    if (const std::int16_t status = acknowledged(backend, withCrc({kWriteConfiguration, 0x00}));
        status != ZELQOR_OK) {
        return status;
    }
    return acknowledged(backend, withCrc(std::vector<std::uint8_t>(kSealedConfiguration.begin(),
                                                                   kSealedConfiguration.end())));
}

std::int16_t rats(Backend& backend, std::vector<std::uint8_t>& ats)
{
    const std::int16_t status = answerWithCrc(backend, withCrc({kRats, kRatsParameter}), ats);
    if (status == ZELQOR_ERR_NO_CARD) {
        ats.clear();
        return ZELQOR_OK;
    }
    return status;
}

} // namespace zelqor::backdoor
