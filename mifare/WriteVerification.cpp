#include "mifare/WriteVerification.h"

#include "mifare/AccessConditions.h"
#include "mifare/ValueBlock.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace mifare {
namespace {

bool fieldEqual(const Block& left, const Block& right, TrailerField field)
{
    const ByteRange range = bytesOf(field);
    const auto begin = static_cast<long>(range.offset);
    const auto end = static_cast<long>(range.offset + range.length);
    return std::equal(left.begin() + begin, left.begin() + end, right.begin() + begin);
}

} // namespace

bool writeKept(std::uint8_t address, const Block& written, const Block& stored, KeyType key)
{
    return writeKept(kClassic1K, address, written, stored, key);
}

bool writeKept(const Layout& layout, std::size_t address, const Block& written, const Block& stored,
               KeyType key)
{
    if (!layout.isTrailer(address)) {
        return written == stored;
    }
    if (!fieldEqual(written, stored, TrailerField::AccessBits)) {
        return false;
    }
    const AccessCondition trailer =
        AccessConditions::decode(accessBytesOf(stored)).ofBlock(kBlocksPerSector - 1);
    return !trailerReadAllowed(trailer, TrailerField::KeyB, key) ||
           fieldEqual(written, stored, TrailerField::KeyB);
}

bool valueChangeKept(const Block& before, std::int64_t delta, const Block& after)
{
    const std::optional<std::int32_t> old = valueOf(before);
    if (!old) {
        return false;
    }
    const std::int64_t expected = *old + delta;
    if (expected < std::numeric_limits<std::int32_t>::min() ||
        expected > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    return after == makeValueBlock(std::int32_t(expected), before[kValueAddressOffset]);
}

} // namespace mifare
