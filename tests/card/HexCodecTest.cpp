/*
 * Tests the hex helpers that share the fixed 16-byte HexBuffer. BytesToHexString turns bytes into
 * upper-case text. HexStringToBytes parses text two characters at a time into HexBuffer and
 * returns that same buffer, so every call overwrites the last one. HexTextToInteger accepts only
 * text that starts with "0x". Every conversion failure is a ConversionError whose what() text
 * quotes the input it rejected.
 */
#include "card/HexCodec.h"
#include "card/ConversionError.h"
#include "card/Cp936.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace ostrel::card {

namespace {

std::vector<std::uint8_t> hexBuffer()
{
    // Copies all of HexBuffer, not just the converted bytes, so a test also sees the zeros or
    // leftovers after them.
    return {HexBuffer, HexBuffer + sizeof HexBuffer};
}

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes)
{
    // Fills up to the 16-byte buffer size with zeros, so each case lists only its significant
    // bytes.
    bytes.resize(16, 0);
    return bytes;
}

std::string conversionMessage(const std::function<void()>& convert)
{
    // Returns the message of a ConversionError, or "(no error)" when the call returns normally.
    // Any other exception escapes and fails the test.
    try {
        convert();
    } catch (const ConversionError& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

TEST(BytesToHexString, WritesTwoUpperCaseDigitsPerByteWithLeadingZeros)
{
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0xab};
    // A count of 3 stops before 0xab, and the fourth byte comes out upper case as "AB".
    EXPECT_EQ(BytesToHexString(bytes, 3), "000AFF");
    EXPECT_EQ(BytesToHexString(bytes, 4), "000AFFAB");
}

TEST(BytesToHexString, IsEmptyForCountOfZeroOrLess)
{
    const std::uint8_t bytes[] = {0x12};
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
    // A negative count is treated the same as zero rather than as a large size.
    EXPECT_EQ(BytesToHexString(bytes, -3), "");
}

TEST(BytesToHexString, ZeroBlockGivesThirtyTwoZeros)
{
    const std::array<std::uint8_t, 16> block{};
    EXPECT_EQ(BytesToHexString(block.data(), 16), std::string(32, '0'));
}

struct ConversionCase
{
    const char* name;
    std::string text;
    std::vector<std::uint8_t> bytes; // padded with zeros to 16
    friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

class HexStringToBytesConverts : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(HexStringToBytesConverts, PairsFromTheStartIntoAZeroFilledBuffer)
{
    // Without this 0xEE fill, a conversion that skipped zeroing the unused tail would pass on a
    // buffer that was already zero.
    std::memset(HexBuffer, 0xEE, sizeof HexBuffer); // leftovers of an earlier conversion
    // The returned pointer must be the global buffer itself, not a copy.
    EXPECT_EQ(HexStringToBytes(GetParam().text), HexBuffer);
    EXPECT_EQ(hexBuffer(), padded(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexStringToBytesConverts,
    testing::Values(
        ConversionCase{"FullBlock",
                       "00112233445566778899AABBCCDDEEFF",
                       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                        0xCC, 0xDD, 0xEE, 0xFF}},
        ConversionCase{"LowerCase", "aabbccddeeff", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        ConversionCase{"MixedCase", "aBcD", {0xAB, 0xCD}},
        ConversionCase{
            "KeyLeavesTenZeroBytes", "A0A1A2A3A4A5", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
        ConversionCase{"OddLastCharacterIgnoredEvenIfNotHex",
                       std::string(30, '1') + "Z",
                       {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                        0x11, 0x11, 0x11}},
        ConversionCase{"SingleCharacterGivesZeros", "Q", {}},
        ConversionCase{"AfterThe32ndCharacterIgnored", std::string(32, 'F') + "G!",
                       std::vector<std::uint8_t>(16, 0xFF)}),
    [](const auto& info) { return std::string(info.param.name); });

// Empty input is the only case shown that returns nullptr. It also leaves the 0x5A fill untouched,
// so nothing is zeroed first.
TEST(HexStringToBytes, EmptyTextGivesNoBufferAndLeavesItAlone)
{
    std::memset(HexBuffer, 0x5A, sizeof HexBuffer);
    EXPECT_EQ(HexStringToBytes(""), nullptr);
    EXPECT_EQ(hexBuffer(), std::vector<std::uint8_t>(16, 0x5A));
}

TEST(HexStringToBytes, SecondConversionReplacesTheFirstInTheSameBuffer)
{
    // Both results point at the same storage, so a caller that keeps the first pointer sees the
    // second conversion's bytes.
    std::uint8_t* first = HexStringToBytes(std::string(32, 'F'));
    std::uint8_t* second = HexStringToBytes("0102");
    EXPECT_EQ(first, second);
    EXPECT_EQ(hexBuffer(), padded({0x01, 0x02}));
}

struct MalformedCase
{
    const char* name;
    std::string text;
    std::string message;
    // Each case fixes both the message and the buffer, showing that pairs before the bad one have
    // been stored and that the buffer was zeroed before parsing began.
    std::vector<std::uint8_t> bufferAfter; // pairs before the bad one, zeros after
    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class HexStringToBytesRejects : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(HexStringToBytesRejects, TheFirstMalformedPairNamingItBehindThePrefix)
{
    // The message quotes only the failing pair behind "0x". For example, in "11G122" the first
    // pair 0x11 is stored and "G1" is rejected.
    EXPECT_EQ(conversionMessage([] { HexStringToBytes(GetParam().text); }), GetParam().message);
    // The buffer is compared after the throw, so a partly filled and zero-padded result is part of
    // the contract.
    EXPECT_EQ(hexBuffer(), padded(GetParam().bufferAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexStringToBytesRejects,
    testing::Values(
        MalformedCase{"NonHexLetter", "11G122", "'0xG1' is not a valid integer value", {0x11}},
        MalformedCase{"BlankInside", "12 345", "'0x 3' is not a valid integer value", {0x12}},
        MalformedCase{"LeadingBlank", " 1234", "'0x 1' is not a valid integer value", {}},
        MalformedCase{"Sign", "-1", "'0x-1' is not a valid integer value", {}},
        MalformedCase{"SecondPrefix", "0x12", "'0x0x' is not a valid integer value", {}},
        MalformedCase{"DoubleByteCharacter",
                      "AB" + toCp936("扇"),
                      "'0x" + toCp936("扇") + "' is not a valid integer value",
                      {0xAB}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerCase
{
    const char* name;
    std::string text;
    std::uint32_t value;
    friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }
};

class HexTextToIntegerAccepts : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(HexTextToIntegerAccepts, HexDigitsInEitherCase)
{
    // Leading zeros do not count against the width: "0x000000001" has nine digits but still fits
    // in 32 bits.
    EXPECT_EQ(HexTextToInteger(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextToIntegerAccepts,
    testing::Values(IntegerCase{"One", "0x1", 1}, IntegerCase{"TenIsSixteen", "0x10", 16},
                    IntegerCase{"LowerCase", "0xff", 255}, IntegerCase{"UpperCase", "0xFF", 255},
                    IntegerCase{"Zero", "0x0", 0},
                    IntegerCase{"LeadingZerosAreFree", "0x000000001", 1},
                    IntegerCase{"EightSignificantDigits", "0x12345678", 0x12345678u},
                    IntegerCase{"AllBitsSet", "0xFFFFFFFF", 0xFFFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

class HexTextToIntegerRejects : public testing::TestWithParam<std::string>
{
};

TEST_P(HexTextToIntegerRejects, WithTheWholeTextInTheMessage)
{
    // Unlike HexStringToBytes, the message quotes the whole input, including its prefix. Rejected
    // inputs include a bare "0x", values above 0xFFFFFFFF, blanks, a sign, "0X" and text with no
    // prefix.
    EXPECT_EQ(conversionMessage([] { HexTextToInteger(GetParam()); }),
              "'" + GetParam() + "' is not a valid integer value");
}

INSTANTIATE_TEST_SUITE_P(Cases, HexTextToIntegerRejects,
                         testing::Values("0x", "0x123456789", "0x100000000", "0x 1", "0x1 ", "0x+1",
                                         "0xG", "1", "0X1", ""));

} // namespace ostrel::card
