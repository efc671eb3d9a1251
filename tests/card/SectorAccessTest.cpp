/*
 * Tests VerifySector against the process-wide RecordingReader, which records every reader call.
 * The stored-key modes send only the mode and sector to rc_authentication. The typed-key modes
 * trim the password, convert it through HexStringToBytes, pass HexBuffer to rc_load_key, and leave
 * the buffer zeroed. The bool result follows the reader's return code. Conversion errors propagate
 * before any reader call is made.
 */
#include "card/SectorAccess.h"
#include "card/ConversionError.h"
#include "card/HexCodec.h"
#include "reader/zelqor.h"
#include "tests/fakes/RecordingReader.h"

#include <gtest/gtest.h>

namespace ostrel::card {

namespace {

class VerifySectorTest : public testing::Test
{
protected:
    // The reader is a single shared instance, so calls and default results from an earlier test
    // would leak in without this reset.
    void SetUp() override { reader().reset(); }

    static RecordingReader& reader() { return RecordingReader::instance(); }
};

std::vector<std::uint8_t> key(std::vector<std::uint8_t> bytes)
{
    // The recorder keeps six key bytes, so a shorter converted key is compared with zeros after
    // it.
    bytes.resize(6, 0);
    return bytes;
}

} // namespace

TEST_F(VerifySectorTest, StoredKeyModesAuthenticateAndNeverLookAtThePassword)
{
    for (int mode : {kVerifyStoredKeyA, kVerifyStoredKeyB}) {
        SCOPED_TRACE(mode);
        // Reset again for each mode, so each pass checks only its own single call.
        reader().reset();
        // The password is not hex, and the call still succeeds: in this mode the password is never
        // converted.
        EXPECT_TRUE(VerifySector(7, mode, "not hex at all"));
        ASSERT_EQ(reader().callNames(), std::vector<std::string>{"rc_authentication"});
        EXPECT_EQ(reader().calls()[0].args, (std::vector<std::int64_t>{mode, 7}));
    }
}

struct TypedKeyCase
{
    const char* name;
    std::string password;
    std::vector<std::uint8_t> key;
    friend void PrintTo(const TypedKeyCase& c, std::ostream* os) { *os << c.name; }
};

class VerifySectorTypedKey : public VerifySectorTest,
                             public testing::WithParamInterface<TypedKeyCase>
{
};

TEST_P(VerifySectorTypedKey, LoadsTheTrimmedKeyFromHexBufferWithTheModeUnchanged)
{
    for (int mode : {kVerifyTypedKeyA, kVerifyTypedKeyB}) {
        SCOPED_TRACE(mode);
        reader().reset();
        EXPECT_TRUE(VerifySector(15, mode, GetParam().password));
        ASSERT_EQ(reader().callNames(), std::vector<std::string>{"rc_load_key"});
        const ReaderCall& call = reader().calls()[0];
        EXPECT_EQ(call.args, (std::vector<std::int64_t>{mode, 15}));
        // The key reaches the reader through HexBuffer itself, not through a copy.
        EXPECT_EQ(call.pointer, HexBuffer);
        EXPECT_EQ(call.data, key(GetParam().key));
        // Checked after the call returns, so VerifySector must clear HexBuffer once the reader is
        // done with it.
        EXPECT_EQ(std::vector<std::uint8_t>(HexBuffer, HexBuffer + sizeof HexBuffer),
                  std::vector<std::uint8_t>(sizeof HexBuffer, 0))
            << "no key is left in HexBuffer once the call returned";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifySectorTypedKey,
    testing::Values(
        TypedKeyCase{"TwelveDigits", "A0A1A2A3A4A5", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
        TypedKeyCase{"BlanksAndControlsTrimmed",
                     " \t A0A1A2A3A4A5\r\n",
                     {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
        TypedKeyCase{"ElevenDigitsLastIgnored", "A0A1A2A3A4A", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},
        TypedKeyCase{"FourDigits", "1234", {0x12, 0x34}},
        TypedKeyCase{"SingleCharacterEvenNonHex", "Z", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifySectorTest, EmptyOrBlankTypedKeyMakesNoCallAndCountsAsNoFailure)
{
    for (const char* password : {"", "   ", "\t\n"}) {
        SCOPED_TRACE(password);
        reader().reset();
        // With nothing left after trimming, no key is loaded and the function still reports
        // success.
        EXPECT_TRUE(VerifySector(3, kVerifyTypedKeyB, password));
        EXPECT_TRUE(reader().calls().empty());
    }
}

TEST_F(VerifySectorTest, BlankInsideTheKeyRaisesTheConversionErrorBeforeAnyCall)
{
    // The inner blank survives trimming and fails conversion, so the exception leaves before
    // rc_load_key is called.
    EXPECT_THROW(VerifySector(3, kVerifyTypedKeyA, "A0A1 A2A3A4A5"), ConversionError);
    EXPECT_TRUE(reader().calls().empty());
}

TEST_F(VerifySectorTest, ReportsAFailedCall)
{
    // Both reader entry points are set to fail, so each of the four modes must turn a failing
    // return code into false.
    reader().setDefaultResult("rc_authentication", ZELQOR_ERR_AUTH_FAILED);
    reader().setDefaultResult("rc_load_key", ZELQOR_ERR_AUTH_FAILED);
    EXPECT_FALSE(VerifySector(1, kVerifyStoredKeyA, ""));
    EXPECT_FALSE(VerifySector(1, kVerifyStoredKeyB, ""));
    EXPECT_FALSE(VerifySector(1, kVerifyTypedKeyA, "FFFFFFFFFFFF"));
    EXPECT_FALSE(VerifySector(1, kVerifyTypedKeyB, "FFFFFFFFFFFF"));
}

} // namespace ostrel::card
