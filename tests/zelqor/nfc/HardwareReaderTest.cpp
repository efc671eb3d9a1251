// On a real reader and card: OSTREL_TEST_READER holds the reader's connstring (or device path)
// and a MIFARE Classic 1K card with the factory key in sector 1 lies on it. Nothing on the
// card changes: blocks are written back with what they held. Skipped without the variable.
#include "reader/zelqor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace {

using Block = std::array<std::uint8_t, 16>;

constexpr std::uint8_t kFactoryKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint8_t kWrongKey[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

class HardwareReader : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* reader = std::getenv("OSTREL_TEST_READER");
        if (reader == nullptr || *reader == '\0') {
            GTEST_SKIP() << "set OSTREL_TEST_READER to a reader's connstring";
        }
        ::setenv("ZELQOR_COM1", reader, 1);
        ASSERT_EQ(rc_init(1, 115200), ZELQOR_OK) << "see the line on stderr";
    }

    void TearDown() override { rc_exit(); }
};

TEST_F(HardwareReader, FindsHaltsAndWakesTheCard)
{
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_card(0, &serial), ZELQOR_OK) << "is a 1K card on the reader?";
    EXPECT_NE(serial, 0U);
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    std::uint32_t again = 0;
    EXPECT_EQ(rc_card(0, &again), ZELQOR_ERR_NO_CARD) << "a halted card ignores mode 0";
    EXPECT_EQ(rc_card(1, &again), ZELQOR_OK);
    EXPECT_EQ(again, serial);
    EXPECT_EQ(rc_beep(), ZELQOR_OK);
}

TEST_F(HardwareReader, WrongKeyThenTheRightKeyThenVerifiedWrites)
{
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_card(0, &serial), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 1, kWrongKey), ZELQOR_ERR_AUTH_FAILED);
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey), ZELQOR_OK) << "sector 1 needs the factory Key A";
    for (std::uint8_t address = 4; address < 7; ++address) {
        Block block{};
        ASSERT_EQ(rc_read(address, block.data()), ZELQOR_OK);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(rc_write(address, block.data()), ZELQOR_OK) << "block " << int(address);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

} // namespace
