// The hex codec and the integer conversion against a plain model of the rules: pairs from the
// start, at most sixteen, an odd last character ignored; at most eight significant digits.
#include "FuzzInput.h"
#include "card/ConversionError.h"
#include "card/HexCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

using namespace ostrel::card;

namespace {

using fuzz::require;

std::optional<unsigned> digitOf(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    return std::nullopt;
}

// nullopt where the conversion must raise its error.
std::optional<std::uint32_t> modelInteger(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = digitOf(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

// The error's message as what() can hold it: a C string ends at the first NUL byte.
bool hasMessage(const ConversionError& error, const std::string& message)
{
    return std::string(error.what()) == message.substr(0, message.find('\0'));
}

void checkInteger(std::string_view digits)
{
    const std::string text = "0x" + std::string(digits);
    const std::optional<std::uint32_t> expected = modelInteger(digits);
    try {
        const std::uint32_t value = HexTextToInteger(text);
        require(expected.has_value() && *expected == value);
    } catch (const ConversionError& error) {
        require(!expected.has_value());
        require(hasMessage(error, "'" + text + "' is not a valid integer value"));
    }
}

void checkBytes(const std::string& text)
{
    std::uint8_t before[16];
    std::memcpy(before, HexBuffer, sizeof before);
    if (text.empty()) {
        require(HexStringToBytes(text) == nullptr);
        require(std::memcmp(before, HexBuffer, sizeof before) == 0);
        return;
    }
    const std::size_t pairs = std::min<std::size_t>(text.size() / 2, 16);
    std::size_t badPair = pairs;
    std::uint8_t expected[16] = {};
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto high = digitOf(text[2 * i]);
        const auto low = digitOf(text[2 * i + 1]);
        if (!high || !low) {
            badPair = i;
            break;
        }
        expected[i] = std::uint8_t(*high << 4 | *low);
    }
    try {
        const std::uint8_t* bytes = HexStringToBytes(text);
        require(badPair == pairs);
        require(bytes == HexBuffer);
        require(std::memcmp(bytes, expected, sizeof expected) == 0);
        // Back to text: the upper-case form of the pairs that were read.
        const std::string shown = BytesToHexString(bytes, int(pairs));
        require(shown.size() == 2 * pairs);
        for (std::size_t i = 0; i < shown.size(); ++i)
            require(digitOf(shown[i]) == digitOf(text[i]) && !(shown[i] >= 'a' && shown[i] <= 'f'));
    } catch (const ConversionError& error) {
        require(badPair < pairs);
        // The buffer holds the pairs before the bad one and zeros after them.
        require(std::memcmp(HexBuffer, expected, sizeof expected) == 0);
        const std::string pair = "0x" + text.substr(2 * badPair, 2);
        require(hasMessage(error, "'" + pair + "' is not a valid integer value"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkInteger(text);
    checkBytes(text);
    require(BytesToHexString(data, -int(size)).empty());
    if (size <= 64)
        require(BytesToHexString(data, int(size)).size() == 2 * size);
    return 0;
}
