#include "mifare/AccessConditions.h"

#include "mifare/Trailer.h"

namespace mifare {
namespace {

// Which keys an access condition grants an operation to.
enum Keys : std::uint8_t
{
    kNever = 0,
    kOnlyA = 1,
    kOnlyB = 2,
    kAorB = 3
};

struct DataPermissions
{
    Keys read;
    Keys write;
    Keys increment;
    Keys decrementTransferRestore;
};

// Indexed by the condition C1 C2 C3 read as a binary number.
constexpr std::array<DataPermissions, 8> kDataTable{{
    {kAorB, kAorB, kAorB, kAorB},     // 000
    {kAorB, kNever, kNever, kAorB},   // 001
    {kAorB, kNever, kNever, kNever},  // 010
    {kOnlyB, kOnlyB, kNever, kNever}, // 011
    {kAorB, kOnlyB, kNever, kNever},  // 100
    {kOnlyB, kNever, kNever, kNever}, // 101
    {kAorB, kOnlyB, kOnlyB, kAorB},   // 110
    {kNever, kNever, kNever, kNever}, // 111
}};

struct FieldPermissions
{
    Keys read;
    Keys write;
};

// Per condition: Key A, access bits, Key B.
constexpr std::array<std::array<FieldPermissions, 3>, 8> kTrailerTable{{
    {{{kNever, kOnlyA}, {kOnlyA, kNever}, {kOnlyA, kOnlyA}}}, // 000
    {{{kNever, kOnlyA}, {kOnlyA, kOnlyA}, {kOnlyA, kOnlyA}}}, // 001
    {{{kNever, kNever}, {kOnlyA, kNever}, {kOnlyA, kNever}}}, // 010
    {{{kNever, kOnlyB}, {kAorB, kOnlyB}, {kNever, kOnlyB}}},  // 011
    {{{kNever, kOnlyB}, {kAorB, kNever}, {kNever, kOnlyB}}},  // 100
    {{{kNever, kNever}, {kAorB, kOnlyB}, {kNever, kNever}}},  // 101
    {{{kNever, kNever}, {kAorB, kNever}, {kNever, kNever}}},  // 110
    {{{kNever, kNever}, {kAorB, kNever}, {kNever, kNever}}},  // 111
}};

bool grants(Keys keys, KeyType key)
{
    return (keys & (key == KeyType::A ? kOnlyA : kOnlyB)) != 0;
}

constexpr std::uint8_t kNibble = 0x0F;

} // namespace

bool AccessConditions::isConsistent(const AccessBytes& bytes)
{
    const auto inverted = [](std::uint8_t nibble) { return std::uint8_t(~nibble & kNibble); };
    const std::uint8_t notC1 = bytes[0] & kNibble;
    const std::uint8_t notC2 = bytes[0] >> 4;
    const std::uint8_t notC3 = bytes[1] & kNibble;
    const std::uint8_t c1 = bytes[1] >> 4;
    const std::uint8_t c2 = bytes[2] & kNibble;
    const std::uint8_t c3 = bytes[2] >> 4;
    return notC1 == inverted(c1) && notC2 == inverted(c2) && notC3 == inverted(c3);
}

AccessConditions AccessConditions::decode(const AccessBytes& bytes)
{
    const std::uint8_t c1 = bytes[1] >> 4;
    const std::uint8_t c2 = bytes[2] & kNibble;
    const std::uint8_t c3 = bytes[2] >> 4;
    AccessConditions decoded;
    for (std::size_t block = 0; block < kBlocksPerSector; ++block) {
        const auto bit = [block](std::uint8_t nibble) { return (nibble >> block) & 1U; };
        decoded.m_conditions[block] = AccessCondition(bit(c1) << 2 | bit(c2) << 1 | bit(c3));
    }
    return decoded;
}

AccessBytes
AccessConditions::encode(const std::array<AccessCondition, kBlocksPerSector>& conditions)
{
    std::uint8_t c1 = 0;
    std::uint8_t c2 = 0;
    std::uint8_t c3 = 0;
    for (std::size_t block = 0; block < kBlocksPerSector; ++block) {
        c1 |= std::uint8_t(((conditions[block] >> 2) & 1U) << block);
        c2 |= std::uint8_t(((conditions[block] >> 1) & 1U) << block);
        c3 |= std::uint8_t((conditions[block] & 1U) << block);
    }
    return {std::uint8_t((~c2 & kNibble) << 4 | (~c1 & kNibble)),
            std::uint8_t(c1 << 4 | (~c3 & kNibble)), std::uint8_t(c3 << 4 | c2)};
}

AccessBytes accessBytesOf(const Block& trailer)
{
    return {trailer[kAccessBitsOffset], trailer[kAccessBitsOffset + 1],
            trailer[kAccessBitsOffset + 2]};
}

ByteRange bytesOf(TrailerField field)
{
    switch (field) {
    case TrailerField::KeyA:
        return {kKeyAOffset, kKeySize};
    case TrailerField::AccessBits:
        return {kAccessBitsOffset, kAccessBitsSize + 1};
    case TrailerField::KeyB:
        return {kKeyBOffset, kKeySize};
    }
    return {0, 0};
}

bool dataAccessAllowed(AccessCondition condition, DataOperation operation, KeyType key)
{
    const DataPermissions& row = kDataTable[condition & 7U];
    switch (operation) {
    case DataOperation::Read:
        return grants(row.read, key);
    case DataOperation::Write:
        return grants(row.write, key);
    case DataOperation::Increment:
        return grants(row.increment, key);
    case DataOperation::Decrement:
    case DataOperation::Restore:
    case DataOperation::Transfer:
        return grants(row.decrementTransferRestore, key);
    }
    return false;
}

bool trailerReadAllowed(AccessCondition condition, TrailerField field, KeyType key)
{
    return grants(kTrailerTable[condition & 7U][static_cast<std::size_t>(field)].read, key);
}

bool trailerWriteAllowed(AccessCondition condition, TrailerField field, KeyType key)
{
    return grants(kTrailerTable[condition & 7U][static_cast<std::size_t>(field)].write, key);
}

bool keyBReadable(AccessCondition trailerCondition)
{
    return trailerReadAllowed(trailerCondition, TrailerField::KeyB, KeyType::A);
}

} // namespace mifare
