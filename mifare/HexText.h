// Keys, UIDs and blocks as the tools print them: two hex digits a byte, no separator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mifare {

// Upper-case digits.
std::string hexOf(const std::uint8_t* bytes, std::size_t count);
template <std::size_t N> std::string hexOf(const std::array<std::uint8_t, N>& bytes)
{
    return hexOf(bytes.data(), N);
}
// Hex digits (either case) to bytes; nullopt unless the text is exactly pairs of hex digits.
std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text);

} // namespace mifare
