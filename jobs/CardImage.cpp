#include "CardImage.h"

#include <algorithm>

namespace jobs {

std::optional<std::uint8_t> CardImage::byte(std::size_t offset) const
{
    if (!m_known[offset]) {
        return std::nullopt;
    }
    return m_bytes[offset];
}

void CardImage::setByte(std::size_t offset, std::uint8_t value)
{
    m_bytes[offset] = value;
    m_known[offset] = true;
}

void CardImage::forgetByte(std::size_t offset)
{
    // An unknown byte holds 0, so images that know the same bytes compare equal.
    m_bytes[offset] = 0;
    m_known[offset] = false;
}

std::optional<Block> CardImage::block(std::size_t block) const
{
    if (!blockKnown(block)) {
        return std::nullopt;
    }
    Block bytes{};
    std::copy_n(m_bytes.begin() + std::ptrdiff_t(block * kBlockSize), kBlockSize, bytes.begin());
    return bytes;
}

void CardImage::setBlock(std::size_t block, const Block& bytes)
{
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        setByte(block * kBlockSize + i, bytes[i]);
    }
}

bool CardImage::blockKnown(std::size_t block) const
{
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        if (!m_known[block * kBlockSize + i]) {
            return false;
        }
    }
    return true;
}

bool CardImage::blockPartlyKnown(std::size_t block) const
{
    bool any = false;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        any = any || m_known[block * kBlockSize + i];
    }
    return any && !blockKnown(block);
}

namespace {
std::size_t keyOffset(std::size_t sector, KeyType type)
{
    return trailerOf(sector) * kBlockSize + (type == KeyType::A ? 0 : kKeyBOffset);
}
} // namespace

std::optional<Key> CardImage::key(std::size_t sector, KeyType type) const
{
    const std::size_t offset = keyOffset(sector, type);
    Key bytes{};
    for (std::size_t i = 0; i < kKeySize; ++i) {
        if (!m_known[offset + i]) {
            return std::nullopt;
        }
        bytes[i] = m_bytes[offset + i];
    }
    return bytes;
}

void CardImage::setKey(std::size_t sector, KeyType type, const Key& key)
{
    const std::size_t offset = keyOffset(sector, type);
    for (std::size_t i = 0; i < kKeySize; ++i) {
        setByte(offset + i, key[i]);
    }
}

std::optional<AccessField> CardImage::accessField(std::size_t sector) const
{
    const std::size_t offset = trailerOf(sector) * kBlockSize + kAccessOffset;
    AccessField field{};
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!m_known[offset + i]) {
            return std::nullopt;
        }
        field[i] = m_bytes[offset + i];
    }
    return field;
}

void CardImage::setAccessField(std::size_t sector, const AccessField& field)
{
    const std::size_t offset = trailerOf(sector) * kBlockSize + kAccessOffset;
    for (std::size_t i = 0; i < field.size(); ++i) {
        setByte(offset + i, field[i]);
    }
}

void CardImage::fill(std::uint8_t value)
{
    for (std::size_t i = 0; i < kImageSize; ++i) {
        if (!m_known[i]) {
            setByte(i, value);
        }
    }
}

std::size_t CardImage::mergeFrom(const CardImage& other)
{
    std::size_t taken = 0;
    for (std::size_t i = 0; i < kImageSize; ++i) {
        if (!m_known[i] && other.m_known[i]) {
            setByte(i, other.m_bytes[i]);
            ++taken;
        }
    }
    if (identity.uid.empty()) {
        identity.uid = other.identity.uid;
    }
    if (!identity.atqa) {
        identity.atqa = other.identity.atqa;
    }
    if (!identity.sak) {
        identity.sak = other.identity.sak;
    }
    return taken;
}

CardIdentity CardImage::identityOrBlock0() const
{
    CardIdentity result = identity;
    const std::optional<Block> zero = block(0);
    if (!zero || ((*zero)[0] ^ (*zero)[1] ^ (*zero)[2] ^ (*zero)[3]) != (*zero)[4]) {
        return result;
    }
    if (result.uid.empty()) {
        result.uid.assign(zero->begin(), zero->begin() + 4);
    }
    // Only a 4-byte card keeps SAK and ATQA (least significant byte first) at fixed places.
    if (result.uid.size() == 4) {
        if (!result.sak) {
            result.sak = (*zero)[5];
        }
        if (!result.atqa) {
            result.atqa = std::array<std::uint8_t, 2>{(*zero)[7], (*zero)[6]};
        }
    }
    return result;
}

std::string hexOf(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

namespace {
int digitOf(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digitOf(text[i]);
        const int low = digitOf(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return bytes;
}

} // namespace jobs
