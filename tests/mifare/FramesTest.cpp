#include "mifare/Frames.h"

#include <gtest/gtest.h>

namespace mifare {
namespace {

constexpr Key kKey{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

TEST(Frames, AuthenticationCarriesTheLastFourUidBytes)
{
    const std::uint8_t shortUid[] = {0x0A, 0x1B, 0x2C, 0x3D};
    EXPECT_EQ(authenticationFrame(KeyType::A, 7, kKey, shortUid),
              (Frame{0x60, 0x07, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x0A, 0x1B, 0x2C, 0x3D}));
    const std::uint8_t longUid[] = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(authenticationFrame(KeyType::B, 63, kKey, longUid),
              (Frame{0x61, 0x3F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x33, 0x44, 0x55, 0x66}));
}

TEST(Frames, AnAuthenticationFrameReadsBackAsBuilt)
{
    const std::uint8_t uid[] = {0xDE, 0xAD, 0xBE, 0xEF};
    const Frame frame = authenticationFrame(KeyType::B, 11, kKey, uid);
    const std::optional<Authentication> parsed = authenticationOf(frame);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->keyType, KeyType::B);
    EXPECT_EQ(parsed->block, 11);
    EXPECT_EQ(parsed->key, kKey);
    EXPECT_EQ(parsed->cipherUid, (Uid{0xDE, 0xAD, 0xBE, 0xEF}));

    Frame shortened = frame;
    shortened.pop_back();
    EXPECT_FALSE(authenticationOf(shortened).has_value());
    Frame readCommand = frame;
    readCommand[0] = 0x30;
    EXPECT_FALSE(authenticationOf(readCommand).has_value());
}

TEST(Frames, BlockAndValueCommands)
{
    EXPECT_EQ(readFrame(4), (Frame{0x30, 0x04}));
    Block data{};
    data[0] = 0x11;
    data[15] = 0xFF;
    const Frame write = writeFrame(5, data);
    ASSERT_EQ(write.size(), 18U);
    EXPECT_EQ(write[0], 0xA0);
    EXPECT_EQ(write[1], 0x05);
    EXPECT_EQ(write[2], 0x11);
    EXPECT_EQ(write[17], 0xFF);
    // The operand goes least significant byte first.
    EXPECT_EQ(valueFrame(0xC1, 6, 0x12345678), (Frame{0xC1, 0x06, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(transferFrame(6), (Frame{0xB0, 0x06}));
    const Frame decrement = valueFrame(0xC0, 6, 0xFFFFFFFE);
    EXPECT_EQ(operandOf(std::span<const std::uint8_t>(decrement).subspan<2, 4>()), 0xFFFFFFFEU);
}

} // namespace
} // namespace mifare
