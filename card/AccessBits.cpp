/*
 * Checks that a sector trailer's three access bytes are consistent, given as bytes or read out of
 * a typed control string, by passing them to mifare::AccessConditions::isConsistent. The string
 * path reads each byte from two hexadecimal characters and answers true when any byte cannot be
 * read.
 */
#include "AccessBits.h"

#include "HexCodec.h"
#include "mifare/AccessConditions.h"
#include "mifare/Trailer.h"

#include <optional>
#include <string>

namespace ostrel::card {

namespace {

// Two hexadecimal digits per byte.
constexpr std::size_t kAccessBytesFirstChar = 2 * mifare::kAccessBitsOffset;

std::optional<std::uint8_t> hexByteAt(std::string_view text, std::size_t position)
{
    constexpr std::string_view kHexDigits = "0123456789ABCDEFabcdef";
    // Fewer than two characters left, as in a control string cut short, gives no byte.
    if (position + 2 > text.size()) {
        return std::nullopt;
    }
    const std::string_view pair = text.substr(position, 2);
    if (kHexDigits.find(pair[0]) == std::string_view::npos ||
        kHexDigits.find(pair[1]) == std::string_view::npos) {
        return std::nullopt;
    }
    // Both characters are already known hexadecimal digits, so HexTextToInteger cannot throw here;
    // "A5" becomes 0xA5.
    return static_cast<std::uint8_t>(HexTextToInteger("0x" + std::string(pair)));
}

} // namespace

bool accessBytesConsistent(std::uint8_t byte6, std::uint8_t byte7, std::uint8_t byte8)
{
    return mifare::AccessConditions::isConsistent({byte6, byte7, byte8});
}

bool controlStringAccessBitsConsistent(std::string_view controlString)
{
    const auto byte6 = hexByteAt(controlString, kAccessBytesFirstChar);
    const auto byte7 = hexByteAt(controlString, kAccessBytesFirstChar + 2);
    const auto byte8 = hexByteAt(controlString, kAccessBytesFirstChar + 4);
    if (!byte6 || !byte7 || !byte8) {
        // One unreadable byte is enough to skip the check and leave that text to the later
        // conversion's error.
        return true;
    }
    return mifare::AccessConditions::isConsistent({*byte6, *byte7, *byte8});
}

} // namespace ostrel::card
