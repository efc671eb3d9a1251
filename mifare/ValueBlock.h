// The value-block layout: V, ~V, V (least significant byte first), then adr ~adr adr ~adr.
#pragma once

#include "mifare/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mifare {

// Where the address byte and its three copies begin.
inline constexpr std::size_t kValueAddressOffset = 12;

// nullopt unless the three copies of the value and the four address bytes all agree.
std::optional<std::int32_t> valueOf(const Block& block);

Block makeValueBlock(std::int32_t value, std::uint8_t address);

} // namespace mifare
