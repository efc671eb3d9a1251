/*
 * Converts between card bytes and hexadecimal text. HexStringToBytes reads each digit pair into
 * the shared HexBuffer through HexTextToInteger, so a bad pair raises the same ConversionError a
 * typed integer does. BytesToHexString goes the other way, and ClearHexBuffer wipes the buffer
 * once its result has been used.
 */
#include "HexCodec.h"

#include "ConversionError.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ostrel::card {

std::uint8_t HexBuffer[mifare::kBlockSize] = {};

namespace {

std::optional<std::uint32_t> hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

[[noreturn]] void throwNotAnInteger(std::string_view text)
{
    throw ConversionError::notAnInteger(text);
}

} // namespace

void ClearHexBuffer()
{
    ::explicit_bzero(HexBuffer, sizeof HexBuffer);
}

std::string BytesToHexString(const std::uint8_t* bytes, int count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (count <= 0) {
        return text;
    }
    text.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        // High nibble first: the byte 0x3C gives "3C".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::uint8_t* HexStringToBytes(std::string text)
{
    if (text.empty()) {
        return nullptr;
    }
    std::memset(HexBuffer, 0, sizeof HexBuffer);
    // A 5-character text gives 2 pairs, and its last character is dropped; a 40-character text
    // stops at 16 pairs.
    const std::size_t pairs = std::min<std::size_t>(text.size() / 2, sizeof HexBuffer);
    for (std::size_t i = 0; i < pairs; ++i) {
        // The error then names the prefixed pair, for example "'0xG1' is not a valid integer
        // value".
        const std::string pair = "0x" + text.substr(2 * i, 2);
        HexBuffer[i] = static_cast<std::uint8_t>(HexTextToInteger(pair) & 0xFF);
    }
    return HexBuffer;
}

std::uint32_t HexTextToInteger(std::string_view prefixedText)
{
    constexpr std::string_view kPrefix = "0x";
    // The bare "0x" is refused, so at least one digit follows the prefix.
    if (!prefixedText.starts_with(kPrefix) || prefixedText.size() == kPrefix.size()) {
        throwNotAnInteger(prefixedText);
    }
    std::uint32_t value = 0;
    for (char c : prefixedText.substr(kPrefix.size())) {
        const auto digit = hexDigitValue(c);
        // A ninth significant digit would not fit in 32 bits.
        if (!digit || value > 0x0FFFFFFFu) {
            throwNotAnInteger(prefixedText);
        }
        // "0x1F" gives 1 * 16 + 15 = 31; "0xFFFFFFFF" passes because the value before its last
        // digit is exactly 0x0FFFFFFF, and leading zeros never raise the value.
        value = value * 16 + *digit;
    }
    return value;
}

} // namespace ostrel::card
