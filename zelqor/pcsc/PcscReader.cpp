#include "pcsc/PcscReader.h"

#include "zelqor.h"

#include <algorithm>
#include <cstdio>

namespace zelqor::pcsc {
namespace {

constexpr std::uint8_t kValueObjectsStatus = 0xC0;

std::string hex(std::uint16_t word)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", word >> 8, word & 0xFF);
    return text;
}

} // namespace

std::optional<std::string> readerPartOf(const std::string& connstring)
{
    const std::string scheme = kScheme;
    if (connstring == scheme) {
        return std::string();
    }
    if (connstring.rfind(scheme + ":", 0) == 0) {
        return connstring.substr(scheme.size() + 1);
    }
    return std::nullopt;
}

bool contactlessReaderPresent(const PcscCalls& calls)
{
    PcscLink link(calls);
    std::string problem;
    return link.open("", problem) == ZELQOR_OK;
}

bool isClassic1KAtr(const Bytes& atr)
{
    static const Bytes kStorageCard{0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
    return atr.size() >= 15 && atr[0] == 0x3B &&
           std::equal(kStorageCard.begin(), kStorageCard.end(), atr.begin() + 4) &&
           atr[12] == 0x03 && atr[13] == 0x00 && atr[14] == 0x01;
}

PcscReader::PcscReader(std::string readerPart, const PcscCalls& calls,
                       std::chrono::milliseconds callLimit)
    : readerPart_(std::move(readerPart)), calls_(calls), callLimit_(callLimit)
{}

void PcscReader::fail(const std::string& reason) const
{
    const std::string name = link_ && !link_->readerName().empty()
                                 ? link_->readerName()
                                 : (readerPart_.empty() ? std::string(kScheme)
                                                        : std::string(kScheme) + ":" + readerPart_);
    std::fprintf(stderr, "zelqor: %s: %s\n", name.c_str(), reason.c_str());
}

std::int16_t PcscReader::connect(std::int32_t)
{
    disconnect();
    link_ = std::make_unique<PcscLink>(calls_, callLimit_);
    std::string problem;
    if (const std::int16_t status = link_->open(readerPart_, problem); status != ZELQOR_OK) {
        fail(problem);
        link_.reset();
        return status;
    }
    dialect_ = ReaderDialect::forReader(link_->readerName());
    slots_ = {};
    return ZELQOR_OK;
}

void PcscReader::disconnect()
{
    link_.reset();
    state_ = CardState::None;
    uid_.reset();
}

std::int16_t PcscReader::findCard(RequestType type, std::uint32_t& serial)
{
    const Presence presence = link_->presence();
    if (presence.status != ZELQOR_OK) {
        fail(presence.status == ZELQOR_ERR_TIMEOUT
                 ? "pcscd gave no answer within " + std::to_string(callLimit_.count()) + " ms"
                 : "pcscd or the reader went away (start pcscd, then 断开 and 连接)");
        state_ = CardState::None;
        return presence.status;
    }
    if (!presence.present) {
        link_->dropCard();
        state_ = CardState::None;
        return ZELQOR_ERR_NO_CARD;
    }
    // A halted card stays so until it leaves the field; only a wake-up brings it back.
    if (state_ == CardState::Halted && presence.events == haltedAt_ && type == RequestType::Reqa) {
        return ZELQOR_ERR_NO_CARD;
    }
    return activate(serial);
}

std::int16_t PcscReader::anticollision(std::uint32_t& serial)
{
    const std::int16_t status = findCard(RequestType::Reqa, serial);
    if (status == ZELQOR_OK) {
        state_ = CardState::Ready;
    }
    return status;
}

std::int16_t PcscReader::select()
{
    if (!uid_ || state_ == CardState::None || state_ == CardState::Halted) {
        return ZELQOR_ERR_NO_CARD;
    }
    const Uid expected = *uid_;
    std::uint32_t serial = 0;
    if (const std::int16_t status = activate(serial); status != ZELQOR_OK) {
        return status;
    }
    // Another card came in its place.
    if (*uid_ != expected) {
        state_ = CardState::None;
        return ZELQOR_ERR_NO_CARD;
    }
    return ZELQOR_OK;
}

std::int16_t PcscReader::activate(std::uint32_t& serial)
{
    state_ = CardState::None;
    Bytes atr;
    if (const std::int16_t status = link_->activateCard(atr); status != ZELQOR_OK) {
        if (status == ZELQOR_ERR_NO_DEVICE) {
            fail("in exclusive use by another program");
        }
        return status;
    }
    if (!isClassic1KAtr(atr)) {
        link_->dropCard();
        return ZELQOR_ERR_NOT_1K;
    }
    state_ = CardState::Active;
    Bytes uid;
    if (const std::int16_t status = exchange(ReaderDialect::getUid(), Step::GetUid, &uid);
        status != ZELQOR_OK) {
        state_ = CardState::None;
        return status;
    }
    if (uid.size() < kUidSize) {
        state_ = CardState::None;
        return ZELQOR_ERR_IO;
    }
    uid_ = Uid{uid[0], uid[1], uid[2], uid[3]};
    serial = serialOf(*uid_);
    return ZELQOR_OK;
}

std::int16_t PcscReader::halt()
{
    if (state_ != CardState::Active) {
        return ZELQOR_ERR_NO_CARD;
    }
    const Presence presence = link_->presence();
    if (const std::int16_t status = link_->powerDownCard(); status != ZELQOR_OK) {
        state_ = CardState::None;
        return status;
    }
    haltedAt_ = presence.events;
    state_ = CardState::Halted;
    return ZELQOR_OK;
}

std::int16_t PcscReader::beep()
{
    const std::optional<Beep> beep = dialect_.beep();
    if (!beep) {
        return ZELQOR_OK;
    }
    if (!beep->escape && link_->cardConnected()) {
        const Answer answer = link_->transmit(beep->command);
        if (answer.status != ZELQOR_OK) {
            return answer.status;
        }
        // The LED and buzzer command answers 90 and the LED's state.
        return (answer.statusWord >> 8) == 0x90
                   ? ZELQOR_OK
                   : ReaderDialect::statusOf(Step::Beep, answer.statusWord);
    }
    const std::int16_t status = link_->control(kCcidEscape, beep->command);
    if (status == ZELQOR_ERR_NOT_SUPPORTED) {
        fail("the reader takes no escape command; libccid allows them with ifdDriverOptions "
             "0x0001 in /etc/libccid_Info.plist");
    }
    return status;
}

std::int16_t PcscReader::authenticate(KeyType keyType, std::uint8_t sector, const Key& key)
{
    const std::uint8_t slot = dialect_.slotOf(keyType);
    if (state_ == CardState::Active && slots_[slot] != key) {
        if (const std::int16_t status = exchange(dialect_.loadKey(keyType, key), Step::LoadKey);
            status != ZELQOR_OK) {
            return status;
        }
        slots_[slot] = key;
    }
    const std::int16_t status =
        exchange(dialect_.authenticate(std::uint8_t(sector * kBlocksPerSector), keyType),
                 Step::Authenticate);
    if (status == ZELQOR_ERR_AUTH_FAILED) {
        state_ = CardState::Dropped;
    }
    return status;
}

std::int16_t PcscReader::read(std::uint8_t address, Block& data)
{
    Bytes reply;
    if (const std::int16_t status =
            exchange(ReaderDialect::readBinary(address), Step::Memory, &reply);
        status != ZELQOR_OK) {
        return status;
    }
    if (reply.size() != kBlockSize) {
        fail("READ BINARY gave " + std::to_string(reply.size()) + " bytes, not 16");
        return ZELQOR_ERR_IO;
    }
    std::copy(reply.begin(), reply.end(), data.begin());
    return ZELQOR_OK;
}

std::int16_t PcscReader::write(std::uint8_t address, const Block& data)
{
    return exchange(ReaderDialect::updateBinary(address, data), Step::Memory);
}

std::int16_t PcscReader::increment(std::uint8_t address, std::uint32_t value)
{
    return changeValue(ValueOperation::Increment, address, value);
}

std::int16_t PcscReader::decrement(std::uint8_t address, std::uint32_t value)
{
    return changeValue(ValueOperation::Decrement, address, value);
}

std::int16_t PcscReader::changeValue(ValueOperation operation, std::uint8_t address,
                                     std::uint32_t value)
{
    Bytes reply;
    const std::int16_t status =
        exchange(dialect_.valueCommand(operation, address, value), Step::Memory, &reply);
    if (status == ZELQOR_ERR_NOT_SUPPORTED) {
        fail(std::string("the reader has no value-block command (") + dialect_.familyName() +
             " family); a read-modify-write would not be atomic, so none is made");
        return status;
    }
    // The value objects' error status: C0 03 <00 or error> SW1 SW2.
    if (status == ZELQOR_OK && dialect_.answersWithValueObjects() && reply.size() >= 5 &&
        reply[0] == kValueObjectsStatus && reply[2] != 0x00) {
        state_ = CardState::Dropped;
        return ReaderDialect::statusOf(Step::Memory, std::uint16_t(reply[3] << 8 | reply[4]));
    }
    return status;
}

std::int16_t PcscReader::exchange(const Bytes& apdu, Step step, Bytes* data)
{
    if (state_ != CardState::Active) {
        return ZELQOR_ERR_NO_CARD;
    }
    Answer answer = link_->transmit(apdu);
    if (answer.status != ZELQOR_OK) {
        state_ = CardState::None;
        if (answer.status == ZELQOR_ERR_TIMEOUT) {
            fail("no answer within " + std::to_string(callLimit_.count()) + " ms");
        } else if (answer.status != ZELQOR_ERR_NO_CARD) {
            fail("pcscd or the reader went away (start pcscd, then 断开 and 连接)");
        }
        return answer.status;
    }
    const std::int16_t status = ReaderDialect::statusOf(step, answer.statusWord);
    switch (status) {
    case ZELQOR_OK:
        if (data != nullptr) {
            *data = std::move(answer.data);
        }
        break;
    case ZELQOR_ERR_AUTH_FAILED:
    case ZELQOR_ERR_ACCESS_DENIED:
        state_ = CardState::Dropped;
        break;
    case ZELQOR_ERR_NOT_SUPPORTED:
        break;
    default:
        fail(std::string("the ") + dialect_.familyName() + " reader answered " +
             hex(answer.statusWord) + " to " + hex(std::uint16_t(apdu[0] << 8 | apdu[1])) + " " +
             hex(std::uint16_t(apdu[2] << 8 | apdu[3])));
        state_ = CardState::None;
        break;
    }
    return status;
}

} // namespace zelqor::pcsc
