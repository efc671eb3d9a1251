#include "mifare/CardUid.h"

#include "mifare/CrcA.h"

#include <algorithm>

namespace mifare {

std::uint8_t bccOf(const Uid& level)
{
    return std::uint8_t(level[0] ^ level[1] ^ level[2] ^ level[3]);
}

Uid cipherUidOf(std::span<const std::uint8_t> uid)
{
    Uid seed{};
    if (uid.size() >= kUidSize) {
        const std::span<const std::uint8_t> last = uid.last(kUidSize);
        std::copy(last.begin(), last.end(), seed.begin());
    }
    return seed;
}

std::optional<CardUid> CardUid::of(std::span<const std::uint8_t> bytes)
{
    if ((bytes.size() != kUidSize && bytes.size() != kDoubleUidSize) ||
        (bytes.size() == kUidSize && bytes[0] == kCascadeTag)) {
        return std::nullopt;
    }
    CardUid uid;
    std::copy(bytes.begin(), bytes.end(), uid.m_bytes.begin());
    uid.m_size = bytes.size();
    return uid;
}

Uid CardUid::cascadeLevel(std::size_t level) const
{
    if (m_size == kUidSize) {
        return {m_bytes[0], m_bytes[1], m_bytes[2], m_bytes[3]};
    }
    if (level == 1) {
        return {kCascadeTag, m_bytes[0], m_bytes[1], m_bytes[2]};
    }
    return {m_bytes[3], m_bytes[4], m_bytes[5], m_bytes[6]};
}

Uid CardUid::nuid() const
{
    if (m_size == kUidSize) {
        return cascadeLevel(1);
    }
    const std::span<const std::uint8_t> uid = bytes();
    const std::uint16_t first = crcA(uid.first(3));
    const std::uint16_t second = crcA(uid.subspan(3), first);
    const auto nuid0 = std::uint8_t(((first >> 8) | 0x0F) & 0xEF);
    return {nuid0, std::uint8_t(first & 0xFF), std::uint8_t(second >> 8),
            std::uint8_t(second & 0xFF)};
}

} // namespace mifare
