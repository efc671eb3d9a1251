#include "mifare/ManufacturerBlock.h"

namespace mifare {

namespace {

constexpr std::uint16_t kDoubleUidAtqaBit = 0x0040;

Uid firstFour(const Block& block)
{
    return {block[0], block[1], block[2], block[3]};
}

} // namespace

std::uint8_t sakOf(const Layout& layout)
{
    if (layout == kClassic4K) {
        return 0x18;
    }
    if (layout == kClassicMini) {
        return 0x09;
    }
    return 0x08;
}

std::uint16_t atqaOf(const Layout& layout, std::size_t uidSize)
{
    const std::uint16_t single = layout == kClassic4K ? 0x0002 : 0x0004;
    return uidSize == kUidSize ? single : std::uint16_t(single | kDoubleUidAtqaBit);
}

bool bccHolds(const Block& manufacturerBlock)
{
    return manufacturerBlock[kBccOffset] == bccOf(firstFour(manufacturerBlock));
}

std::size_t uidSizeOf(const Block& manufacturerBlock)
{
    const bool single = manufacturerBlock[0] != kCascadeTag && bccHolds(manufacturerBlock);
    return single ? kUidSize : kDoubleUidSize;
}

ManufacturerData readManufacturerBlock(const Block& block, std::optional<std::size_t> uidSize)
{
    const std::size_t size = uidSize.value_or(uidSizeOf(block));
    ManufacturerData data;
    if (size == kUidSize || size == kDoubleUidSize) {
        data.uid = CardUid::of(std::span<const std::uint8_t>(block.data(), size));
    }
    const std::size_t at = sakOffset(size);
    data.sak = block[at];
    data.atqa = std::uint16_t(block[at + 1] | (block[at + 2] << 8));
    return data;
}

Block writeManufacturerBlock(Block base, const CardUid& uid, std::uint8_t sak, std::uint16_t atqa)
{
    std::size_t i = 0;
    for (const std::uint8_t byte : uid.bytes()) {
        base[i++] = byte;
    }
    if (uid.size() == kUidSize) {
        base[kBccOffset] = bccOf(uid.cascadeLevel(1));
    }
    const std::size_t at = sakOffset(uid.size());
    base[at] = sak;
    base[at + 1] = std::uint8_t(atqa & 0xFF);
    base[at + 2] = std::uint8_t(atqa >> 8);
    return base;
}

} // namespace mifare
