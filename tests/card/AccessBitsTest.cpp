/*
 * Checks the consistency test on access bytes in two forms, three raw bytes and a 32-character
 * control string whose characters twelve to seventeen hold the same bytes as hex digits. Three
 * consistent triples are each checked as they stand, under all 24 single-bit flips and with any
 * two characters in place of byte nine. A second table fixes how the string form treats case,
 * non-hex text, extra length and strings too short to hold the bytes.
 */
#include "card/AccessBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrel::card {

namespace {

using AccessBytes = std::array<std::uint8_t, 3>;

// The name labels the instantiated test and is what PrintTo prints for the case.
struct ConsistentCase
{
    const char* name;
    AccessBytes bytes;
    friend void PrintTo(const ConsistentCase& c, std::ostream* os) { *os << c.name; }
};

// Delivery state, a trailer that locks the keys behind Key B, and data blocks for value use.
const ConsistentCase kConsistentCases[] = {
    {"DeliveryState_FF0780", {0xFF, 0x07, 0x80}},
    {"KeysLocked_7F0788", {0x7F, 0x07, 0x88}},
    {"ValueBlocks_787788", {0x78, 0x77, 0x88}},
};

// Two upper-case hex digits for each byte, so {0xFF, 0x07, 0x80} gives "FF0780".
std::string hex(const AccessBytes& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// KEYA, access bytes 6..8, byte 9, KEYB: 32 characters.
std::string controlString(const std::string& accessChars, const std::string& byte9 = "69")
{
    // Twelve key characters, six access characters, two for byte nine and twelve more give 32 when
    // accessChars has six characters.
    return "A0A1A2A3A4A5" + accessChars + byte9 + "B0B1B2B3B4B5";
}

class AccessBytesCase : public testing::TestWithParam<ConsistentCase>
{
};

TEST_P(AccessBytesCase, IsConsistentAsItStands)
{
    const AccessBytes& b = GetParam().bytes;
    EXPECT_TRUE(accessBytesConsistent(b[0], b[1], b[2]));
    EXPECT_TRUE(controlStringAccessBitsConsistent(controlString(hex(b))));
}

// Flipping each of the 24 bits on its own must make the triple inconsistent in both forms.
TEST_P(AccessBytesCase, EverySingleBitCorruptionIsInconsistent)
{
    for (std::size_t byte = 0; byte < 3; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            AccessBytes corrupted = GetParam().bytes;
            corrupted[byte] ^= static_cast<std::uint8_t>(1u << bit);
            // Puts the corrupted bytes in any failure message, so the flip that slipped through
            // can be seen.
            SCOPED_TRACE(hex(corrupted));
            EXPECT_FALSE(accessBytesConsistent(corrupted[0], corrupted[1], corrupted[2]));
            EXPECT_FALSE(controlStringAccessBitsConsistent(controlString(hex(corrupted))));
        }
    }
}

TEST_P(AccessBytesCase, ByteNineIsNeverLookedAt)
{
    // Non-hex text and blanks at byte nine must not change the result either.
    for (const char* byte9 : {"00", "69", "FF", "ZZ", "  "}) {
        SCOPED_TRACE(byte9);
        EXPECT_TRUE(controlStringAccessBitsConsistent(controlString(hex(GetParam().bytes), byte9)));
    }
}

INSTANTIATE_TEST_SUITE_P(AccessBits, AccessBytesCase, testing::ValuesIn(kConsistentCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ControlStringCase
{
    const char* name;
    std::string text;
    bool consistent;
    friend void PrintTo(const ControlStringCase& c, std::ostream* os) { *os << c.name; }
};

class ControlStringAccessBits : public testing::TestWithParam<ControlStringCase>
{
};

// Only inconsistent hex at characters 12 to 17 gives false: non-hex text there, two non-ASCII
// bytes, and a string too short to reach them all count as consistent, so "FF0781" alone passes
// while the same bytes placed at 12 to 17 fail.
TEST_P(ControlStringAccessBits, ChecksCharactersTwelveToSeventeenOnly)
{
    EXPECT_EQ(controlStringAccessBitsConsistent(GetParam().text), GetParam().consistent);
}

// Text that is not hexadecimal where the access bytes stand is left to the conversion later.
INSTANTIATE_TEST_SUITE_P(
    AccessBits, ControlStringAccessBits,
    testing::Values(
        ControlStringCase{"LowerCaseDigits", controlString("ff0780"), true},
        ControlStringCase{"LowerCaseInconsistent", controlString("ff0781"), false},
        ControlStringCase{"InconsistentByteEight", controlString("FF0781"), false},
        ControlStringCase{"InconsistentByteSix", controlString("FE0780"), false},
        ControlStringCase{"NonHexInByteSix", controlString("G10780"), true},
        ControlStringCase{"NonHexInByteSeven", controlString("FF0G80"), true},
        ControlStringCase{"BlankInByteEight", controlString("FF07 0"), true},
        ControlStringCase{"DoubleByteCharacter", controlString("FF07\xb0\xa1"), true},
        ControlStringCase{"KeysAroundAreNotChecked",
                          "ZZZZZZZZZZZZ" + std::string("FF0780") + "69" + "ZZZZZZZZZZZZ", true},
        ControlStringCase{"InconsistentEvenWhenLonger", controlString("FF0781") + "00", false},
        ControlStringCase{"TooShortToHoldAccessBytes", "FF0781", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace ostrel::card
