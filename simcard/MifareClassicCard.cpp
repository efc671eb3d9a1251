/*
 * Runs the card's ISO 14443-3 state machine and access-bit checks over its own CardMemory.
 * request, anticollision and select move the card from Idle or Halt through Ready to Active, one
 * cascade level at a time. authenticate moves it to Authenticated for one sector and key, and
 * every memory command passes admitMemoryCommand before checking its block's decoded condition.
 * Value operations fill m_transferBuffer, which transfer writes. Failures go through unexpected
 * (silence) or refuse (a reason), and both clear the transfer buffer and any announced write
 * through dropToIdle.
 */
#include "simcard/MifareClassicCard.h"

#include "mifare/ManufacturerBlock.h"
#include "mifare/Trailer.h"
#include "mifare/ValueBlock.h"

#include <algorithm>
#include <limits>

namespace simcard {

using namespace mifare;

namespace {

// The manufacturer data of block 0: fixed, and readable as "ZELQOR1K" in a dump (as "ZELQOR"
// behind a 7-byte UID).
constexpr std::array<std::uint8_t, 8> kManufacturerData{0x5A, 0x45, 0x4C, 0x51,
                                                        0x4F, 0x52, 0x31, 0x4B};
// readTrailer and writeTrailer visit the fields in this order, and each field is judged on its
// own.
constexpr std::array<TrailerField, 3> kTrailerFields{TrailerField::KeyA, TrailerField::AccessBits,
                                                     TrailerField::KeyB};

// Compares the key byte for byte with the trailer's key A or key B range, chosen by keyType.
bool keyMatches(const Block& trailer, KeyType keyType, const Key& key)
{
    const ByteRange range =
        bytesOf(keyType == KeyType::A ? TrailerField::KeyA : TrailerField::KeyB);
    return std::equal(key.begin(), key.end(), trailer.begin() + long(range.offset));
}

// Only the field's byte range changes, so `to` keeps its other bytes. Read builds on a zeroed
// block and write on the stored trailer.
void copyField(const Block& from, Block& to, TrailerField field)
{
    const ByteRange range = bytesOf(field);
    std::copy_n(from.begin() + long(range.offset), range.length, to.begin() + long(range.offset));
}

} // namespace

CardMemory MifareClassicCard::deliveryState(const CardUid& uid)
{
    CardMemory memory{};
    Block manufacturerData{};
    // The count kBlockSize - dataAt is the room left after the offset, so a longer UID's larger
    // offset keeps only the front of kManufacturerData.
    const std::size_t dataAt = manufacturerDataOffset(uid.size());
    std::copy_n(kManufacturerData.begin(), kBlockSize - dataAt,
                manufacturerData.begin() + long(dataAt));
    memory[kManufacturerBlock] = writeManufacturerBlock(manufacturerData, uid, sakOf(kClassic1K),
                                                        atqaOf(kClassic1K, uid.size()));
    // Data blocks stay zero from the value-initialised memory; only trailers are set.
    for (std::size_t sector = 0; sector < kSectorCount; ++sector) {
        memory[trailerOf(sector)] = kFactoryTrailer;
    }
    return memory;
}

void MifareClassicCard::imprintUid(CardMemory& memory, const CardUid& uid)
{
    Block& manufacturer = memory[kManufacturerBlock];
    std::copy(uid.bytes().begin(), uid.bytes().end(), manufacturer.begin());
    // A 7-byte UID gets no BCC here; a 4-byte one gets the BCC of its cascade level 1.
    if (uid.size() == kUidSize) {
        manufacturer[kBccOffset] = bccOf(uid.cascadeLevel(1));
    }
}

// A requested size of 4 becomes 7 when block 0 begins with the cascade tag. Any size other than 7
// otherwise becomes 4.
MifareClassicCard::MifareClassicCard(const CardMemory& memory, std::size_t uidSize)
    // A 4-byte UID never starts with the cascade tag; a dump that does holds a 7-byte one.
    : m_memory(memory),
      m_uidSize(uidSize == kDoubleUidSize || memory[kManufacturerBlock][0] == kCascadeTag
                    ? kDoubleUidSize
                    : kUidSize)
{
    // Sectors are judged on the memory as given. A blocked sector refuses authentication from the
    // start.
    for (std::size_t sector = 0; sector < kSectorCount; ++sector) {
        m_blocked[sector] =
            !AccessConditions::isConsistent(accessBytesOf(m_memory[trailerOf(sector)]));
    }
}

CardUid MifareClassicCard::uid() const
{
    // The dereference relies on block 0 holding a valid UID of m_uidSize; write checks holdsUid to
    // keep it so.
    return *CardUid::of(std::span(m_memory[kManufacturerBlock]).first(m_uidSize));
}

void MifareClassicCard::resetField()
{
    dropToIdle();
}

CardResult MifareClassicCard::request(RequestType type)
{
    // Both wake-up paths reset the cascade level to 1. A halted card answers only WUPA, and any
    // state past Idle or Halt treats a request as unexpected.
    switch (m_state) {
    case CardState::Idle:
        m_state = CardState::Ready;
        m_cascadeLevel = 1;
        return CardResult::Ok;
    case CardState::Halt:
        if (type == RequestType::Wupa) {
            m_state = CardState::Ready;
            m_cascadeLevel = 1;
            return CardResult::Ok;
        }
        return CardResult::Silent;
    default:
        return unexpected();
    }
}

CardResult MifareClassicCard::anticollision(std::size_t level, Uid& part)
{
    if (m_state != CardState::Ready || level != m_cascadeLevel) {
        return unexpected();
    }
    part = uid().cascadeLevel(level);
    return CardResult::Ok;
}

CardResult MifareClassicCard::select(std::size_t level, const Uid& part, bool& complete)
{
    const CardUid uid = this->uid();
    // Any mismatch in state, level or UID part drops the card to idle. For a 7-byte UID, level 1
    // leaves the card Ready with the level raised to 2.
    if (m_state != CardState::Ready || level != m_cascadeLevel || part != uid.cascadeLevel(level)) {
        return unexpected();
    }
    complete = level == uid.cascadeLevels();
    if (complete) {
        m_state = CardState::Active;
    } else {
        ++m_cascadeLevel;
    }
    return CardResult::Ok;
}

CardResult MifareClassicCard::halt()
{
    // The backdoor's own sequence ends with a HALT too (nfc-mfsetuid, Proxmark3's cwipe).
    if (m_state != CardState::Active && m_state != CardState::Authenticated &&
        m_state != CardState::Backdoor) {
        return unexpected();
    }
    // dropToIdle clears the buffers first; the state is then overwritten so that only WUPA wakes
    // the card.
    dropToIdle();
    m_state = CardState::Halt;
    return CardResult::Ok;
}

CardResult MifareClassicCard::garbled()
{
    return unexpected();
}

CardResult MifareClassicCard::authenticate(KeyType keyType, std::uint8_t block, const Key& key)
{
    if (m_state != CardState::Active && m_state != CardState::Authenticated) {
        return unexpected();
    }
    if (block >= kBlockCount) {
        // An out-of-range block is a NAK, not silence, and sends the card to idle.
        return refuse(CardResult::Refused);
    }
    const std::size_t sector = sectorOf(block);
    if (m_blocked[sector] || !keyMatches(m_memory[trailerOf(sector)], keyType, key)) {
        return refuse(CardResult::AuthFailed);
    }
    m_state = CardState::Authenticated;
    m_authenticatedSector = sector;
    m_authenticatedKey = keyType;
    // A fresh authentication never inherits a value computed under the previous sector.
    m_transferBuffer.reset();
    return CardResult::Ok;
}

CardResult MifareClassicCard::read(std::uint8_t block, Block& data)
{
    // The backdoor skips authentication and access bits entirely.
    if (m_state == CardState::Backdoor) {
        return backdoorRead(block, data);
    }
    if (const CardResult admitted = admitMemoryCommand(block); admitted != CardResult::Ok) {
        return admitted;
    }
    if (isTrailer(block)) {
        return readTrailer(block, data);
    }
    if (!dataAccessAllowed(conditionOf(block), DataOperation::Read, m_authenticatedKey)) {
        return refuse(CardResult::Refused);
    }
    data = m_memory[block];
    return CardResult::Ok;
}

CardResult MifareClassicCard::write(std::uint8_t block, const Block& data)
{
    if (m_state == CardState::Backdoor) {
        return backdoorWrite(block, data);
    }
    if (const CardResult admitted = admitMemoryCommand(block); admitted != CardResult::Ok) {
        return admitted;
    }
    // Block 0 needs three things: a kind that allows it, data holding a UID of this card's size,
    // and access bits granting the write.
    if (block == kManufacturerBlock) {
        if (!blockZeroWritable() || !holdsUid(data) ||
            !dataAccessAllowed(conditionOf(block), DataOperation::Write, m_authenticatedKey)) {
            return refuse(CardResult::Refused);
        }
        m_memory[block] = data;
        // m_fused only ever turns on here, and only for an FUID.
        m_fused = m_fused || m_magic == MagicKind::Fuid;
        return CardResult::Ok;
    }
    if (isTrailer(block)) {
        return writeTrailer(block, data);
    }
    if (!dataAccessAllowed(conditionOf(block), DataOperation::Write, m_authenticatedKey)) {
        return refuse(CardResult::Refused);
    }
    m_memory[block] = data;
    return CardResult::Ok;
}

CardResult MifareClassicCard::increment(std::uint8_t block, std::uint32_t operand)
{
    // Widening before adding keeps the sum exact. Decrement negates after widening, so operand
    // 0xFFFFFFFF gives -4294967295, not a wrapped value.
    return valueOperation(block, DataOperation::Increment, std::int64_t{operand});
}

CardResult MifareClassicCard::decrement(std::uint8_t block, std::uint32_t operand)
{
    return valueOperation(block, DataOperation::Decrement, -std::int64_t{operand});
}

CardResult MifareClassicCard::restore(std::uint8_t block)
{
    return valueOperation(block, DataOperation::Restore, 0);
}

CardResult MifareClassicCard::transfer(std::uint8_t block)
{
    if (const CardResult admitted = admitMemoryCommand(block); admitted != CardResult::Ok) {
        return admitted;
    }
    // Transfer does not empty the buffer, so a second transfer writes the same value again.
    if (block == 0 || isTrailer(block) || !m_transferBuffer ||
        !dataAccessAllowed(conditionOf(block), DataOperation::Transfer, m_authenticatedKey)) {
        return refuse(CardResult::Refused);
    }
    m_memory[block] = *m_transferBuffer;
    return CardResult::Ok;
}

CardResult MifareClassicCard::admitMemoryCommand(std::uint8_t block)
{
    // A selected but unauthenticated card NAKs; states before selection stay silent.
    if (m_state == CardState::Active) {
        return refuse(CardResult::Refused);
    }
    if (m_state != CardState::Authenticated) {
        return unexpected();
    }
    const bool outsideSector = block >= kBlockCount || sectorOf(block) != m_authenticatedSector;
    // When the trailer makes key B readable, key B counts as data and is refused for every memory
    // command.
    const bool keyIsData =
        m_authenticatedKey == KeyType::B &&
        keyBReadable(conditionOf(std::uint8_t(trailerOf(m_authenticatedSector))));
    if (outsideSector || m_blocked[m_authenticatedSector] || keyIsData) {
        return refuse(CardResult::Refused);
    }
    return CardResult::Ok;
}

CardResult MifareClassicCard::valueOperation(std::uint8_t block, DataOperation operation,
                                             std::int64_t delta)
{
    if (const CardResult admitted = admitMemoryCommand(block); admitted != CardResult::Ok) {
        return admitted;
    }
    if (isTrailer(block) || !dataAccessAllowed(conditionOf(block), operation, m_authenticatedKey)) {
        return refuse(CardResult::Refused);
    }
    const std::optional<std::int32_t> value = valueOf(m_memory[block]);
    if (!value) {
        return refuse(CardResult::NotValueBlock);
    }
    // For example, 2147483647 incremented by 1 gives 2147483648, which is above the int32 maximum,
    // so the result is Overflow and the buffer is left untouched.
    const std::int64_t result = *value + delta;
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max()) {
        return refuse(CardResult::Overflow);
    }
    // The new value block copies the source block's address byte.
    m_transferBuffer = makeValueBlock(std::int32_t(result), m_memory[block][kValueAddressOffset]);
    return CardResult::Ok;
}

CardResult MifareClassicCard::readTrailer(std::uint8_t block, Block& data)
{
    const AccessCondition condition = conditionOf(block);
    Block visible{};
    bool anyReadable = false;
    for (const TrailerField field : kTrailerFields) {
        if (trailerReadAllowed(condition, field, m_authenticatedKey)) {
            copyField(m_memory[block], visible, field);
            anyReadable = true;
        }
    }
    // With at least one readable field, the unreadable ones come back as zero bytes.
    if (!anyReadable) {
        return refuse(CardResult::Refused);
    }
    data = visible;
    return CardResult::Ok;
}

CardResult MifareClassicCard::writeTrailer(std::uint8_t block, const Block& data)
{
    // The bits in place authorise the write, even one that replaces them.
    const AccessCondition condition = conditionOf(block);
    Block updated = m_memory[block];
    bool anyWritable = false;
    for (const TrailerField field : kTrailerFields) {
        if (trailerWriteAllowed(condition, field, m_authenticatedKey)) {
            copyField(data, updated, field);
            anyWritable = true;
        }
    }
    if (!anyWritable) {
        return refuse(CardResult::Refused);
    }
    m_memory[block] = updated;
    // The new bytes are stored anyway, and the sector is blocked from this point on.
    if (!AccessConditions::isConsistent(accessBytesOf(updated))) {
        m_blocked[sectorOf(block)] = true;
    }
    return CardResult::Ok;
}

AccessCondition MifareClassicCard::conditionOf(std::uint8_t block) const
{
    const Block& trailer = m_memory[trailerOf(sectorOf(block))];
    // The trailer of the block's sector decides; the block's index within the sector picks its
    // condition.
    return AccessConditions::decode(accessBytesOf(trailer)).ofBlock(block % kBlocksPerSector);
}

CardResult MifareClassicCard::unexpected()
{
    // Idle and halted cards ignore what they do not wait for; a card further along falls back.
    if (m_state != CardState::Idle && m_state != CardState::Halt) {
        dropToIdle();
    }
    return CardResult::Silent;
}

CardResult MifareClassicCard::refuse(CardResult reason)
{
    // Unlike unexpected, this drops to idle from every state, Idle and Halt included.
    dropToIdle();
    return reason;
}

void MifareClassicCard::dropToIdle()
{
    m_state = CardState::Idle;
    m_transferBuffer.reset();
    // An announced backdoor write is forgotten too, so its data phase must follow without any
    // failure in between.
    m_announcedWrite.reset();
}

} // namespace simcard
