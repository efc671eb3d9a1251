/*
 * Keeps a card's memory as bytes with a known flag per byte, so an image can tell which bytes a
 * file or a read actually supplied. byte, block, key and accessField return nullopt unless every
 * byte they cover is known. setBlock, setKey, setAccessField, fill and mergeFrom all go through
 * setByte, which marks bytes known. Key and access field positions come from the layout's trailer
 * for each sector. The identity facts (UID, SAK, ATQA) sit beside the bytes and can be filled in
 * from block 0 or from another image.
 */
#include "CardImage.h"

#include "mifare/ManufacturerBlock.h"

#include <algorithm>

namespace jobs {

namespace {

using mifare::kBlockSize;

// Image offset of a key: the trailer's block index times kBlockSize, plus the key's place inside
// the trailer. A trailer at block 7 starts at 7 * kBlockSize.
std::size_t keyOffset(const mifare::Layout& layout, std::size_t sector, KeyType type)
{
    return layout.trailerOf(sector) * kBlockSize + mifare::keyOffset(type);
}

std::size_t accessOffset(const mifare::Layout& layout, std::size_t sector)
{
    return layout.trailerOf(sector) * kBlockSize + mifare::kAccessBitsOffset;
}

} // namespace

// Empty text means the layouts agree; otherwise the text names the file's layout and then the
// card's.
std::string layoutMismatch(const mifare::Layout& file, const mifare::Layout& card)
{
    if (file == card) {
        return {};
    }
    return "the file holds a " + std::string(file.name()) + ", the card is a " +
           std::string(card.name());
}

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
    // A block with only some bytes known gives nullopt just as an unknown one does;
    // blockPartlyKnown tells the two apart.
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
    // True only when at least one byte is known and at least one is not; a fully known or fully
    // unknown block gives false.
    return any && !blockKnown(block);
}

std::optional<Key> CardImage::key(std::size_t sector, KeyType type) const
{
    const std::size_t offset = keyOffset(m_layout, sector, type);
    Key bytes{};
    // Stops at the first unknown key byte, so a key is all or nothing.
    for (std::size_t i = 0; i < mifare::kKeySize; ++i) {
        if (!m_known[offset + i]) {
            return std::nullopt;
        }
        bytes[i] = m_bytes[offset + i];
    }
    return bytes;
}

void CardImage::setKey(std::size_t sector, KeyType type, const Key& key)
{
    const std::size_t offset = keyOffset(m_layout, sector, type);
    for (std::size_t i = 0; i < mifare::kKeySize; ++i) {
        setByte(offset + i, key[i]);
    }
}

std::optional<AccessField> CardImage::accessField(std::size_t sector) const
{
    const std::size_t offset = accessOffset(m_layout, sector);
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
    const std::size_t offset = accessOffset(m_layout, sector);
    for (std::size_t i = 0; i < field.size(); ++i) {
        setByte(offset + i, field[i]);
    }
}

void CardImage::fill(std::uint8_t value)
{
    for (std::size_t i = 0; i < size(); ++i) {
        // Only unknown bytes take the value; bytes already known keep theirs.
        if (!m_known[i]) {
            setByte(i, value);
        }
    }
}

std::size_t CardImage::mergeFrom(const CardImage& other)
{
    std::size_t taken = 0;
    for (std::size_t i = 0; i < size(); ++i) {
        // This image's known bytes always win; only bytes it lacks and `other` knows are copied.
        // The count returned covers just those.
        if (!m_known[i] && other.m_known[i]) {
            setByte(i, other.m_bytes[i]);
            ++taken;
        }
    }
    // Identity facts are likewise taken from `other` only where this image has none.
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

std::optional<mifare::ManufacturerData> CardImage::block0Data() const
{
    const std::optional<Block> zero = block(mifare::kManufacturerBlock);
    if (!zero) {
        return std::nullopt;
    }
    // A single-size UID is read directly. A double-size reading is accepted only when block 0's
    // SAK and its double-size ATQA match one of the three layouts; otherwise the result is
    // nullopt.
    if (mifare::uidSizeOf(*zero) == mifare::kUidSize) {
        return mifare::readManufacturerBlock(*zero, mifare::kUidSize);
    }
    const auto data = mifare::readManufacturerBlock(*zero, mifare::kDoubleUidSize);
    for (const mifare::Layout& layout :
         {mifare::kClassic1K, mifare::kClassicMini, mifare::kClassic4K}) {
        if (data.uid && data.sak == mifare::sakOf(layout) &&
            data.atqa == mifare::atqaOf(layout, mifare::kDoubleUidSize)) {
            return data;
        }
    }
    return std::nullopt;
}

std::string CardImage::takeBlock0As(std::size_t uidSize)
{
    const std::optional<Block> zero = block(mifare::kManufacturerBlock);
    if (!zero) {
        return "block 0 is not known, so it holds no UID to read";
    }
    const auto data = mifare::readManufacturerBlock(*zero, uidSize);
    // The BCC is checked only for the single-size UID; a double-size reading needs only a UID.
    if (!data.uid || (uidSize == mifare::kUidSize && !mifare::bccHolds(*zero))) {
        return "block 0 holds no " + std::to_string(uidSize) + "-byte UID" +
               (uidSize == mifare::kUidSize ? " (its BCC does not hold)" : "");
    }
    const std::vector<std::uint8_t> uid(data.uid->bytes().begin(), data.uid->bytes().end());
    // A UID the file already gave must equal block 0's; on a mismatch, identity is left as it was.
    if (!identity.uid.empty() && identity.uid != uid) {
        return "the file gives a UID of " + std::to_string(identity.uid.size()) +
               " bytes that block 0 does not hold as a " + std::to_string(uidSize) + "-byte card's";
    }
    identity.uid = uid;
    identity.sak = data.sak;
    // ATQA is stored high byte first: 0x1234 becomes {0x12, 0x34}.
    identity.atqa =
        std::array<std::uint8_t, 2>{std::uint8_t(data.atqa >> 8), std::uint8_t(data.atqa)};
    return {};
}

CardFacts CardImage::identityOrBlock0() const
{
    // The image's own identity comes first; block 0 only fills gaps, and when block 0 gives
    // nothing the identity is returned as it is.
    CardFacts result = identity;
    const auto data = block0Data();
    if (!data || !data->uid) {
        return result;
    }
    if (result.uid.empty()) {
        result.uid.assign(data->uid->bytes().begin(), data->uid->bytes().end());
    }
    // SAK and ATQA only where block 0 is of the card the UID says.
    if (result.uid.size() == data->uid->size()) {
        if (!result.sak) {
            result.sak = data->sak;
        }
        if (!result.atqa) {
            result.atqa = std::array<std::uint8_t, 2>{std::uint8_t(data->atqa >> 8),
                                                      std::uint8_t(data->atqa)};
        }
    }
    return result;
}

} // namespace jobs
