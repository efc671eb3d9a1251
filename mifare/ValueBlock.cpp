#include "mifare/ValueBlock.h"

namespace mifare {
namespace {

std::uint32_t wordAt(const Block& block, std::size_t offset)
{
    return std::uint32_t{block[offset]} | std::uint32_t{block[offset + 1]} << 8 |
           std::uint32_t{block[offset + 2]} << 16 | std::uint32_t{block[offset + 3]} << 24;
}

void putWord(Block& block, std::size_t offset, std::uint32_t word)
{
    for (std::size_t i = 0; i < 4; ++i) {
        block[offset + i] = std::uint8_t(word >> (8 * i));
    }
}

} // namespace

std::optional<std::int32_t> valueOf(const Block& block)
{
    const std::uint32_t value = wordAt(block, 0);
    const bool copiesAgree = wordAt(block, 4) == ~value && wordAt(block, 8) == value;
    const std::uint8_t address = block[kValueAddressOffset];
    const bool addressAgrees = block[kValueAddressOffset + 1] == std::uint8_t(~address) &&
                               block[kValueAddressOffset + 2] == address &&
                               block[kValueAddressOffset + 3] == std::uint8_t(~address);
    if (!copiesAgree || !addressAgrees) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

Block makeValueBlock(std::int32_t value, std::uint8_t address)
{
    Block block{};
    const auto word = static_cast<std::uint32_t>(value);
    putWord(block, 0, word);
    putWord(block, 4, ~word);
    putWord(block, 8, word);
    block[kValueAddressOffset] = address;
    block[kValueAddressOffset + 1] = std::uint8_t(~address);
    block[kValueAddressOffset + 2] = address;
    block[kValueAddressOffset + 3] = std::uint8_t(~address);
    return block;
}

} // namespace mifare
