#include "mifare/CardUid.h"
#include "mifare/CrcA.h"

#include <gtest/gtest.h>

#include <vector>

namespace mifare {
namespace {

using Bytes = std::vector<std::uint8_t>;

CardUid uidOf(const Bytes& bytes)
{
    const std::optional<CardUid> uid = CardUid::of(bytes);
    EXPECT_TRUE(uid.has_value());
    return uid.value_or(CardUid{});
}

TEST(CardUid, OnlySingleAndDoubleSizeUidsExist)
{
    EXPECT_TRUE(CardUid::of(Bytes{0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_TRUE(CardUid::of(Bytes{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85}));
    EXPECT_TRUE(CardUid::of(Bytes{0x88, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85}))
        << "only level 1 of a double-size UID carries the tag, not UID0";
    for (const Bytes& bad : {Bytes{}, Bytes{1, 2, 3}, Bytes{1, 2, 3, 4, 5}, Bytes(10, 1),
                             Bytes{0x88, 0x01, 0x02, 0x03}}) {
        EXPECT_FALSE(CardUid::of(bad)) << bad.size() << " bytes";
    }
}

TEST(CardUid, CascadeLevelsCarryTheUidWithTheTagAndTheirBcc)
{
    const CardUid single = uidOf({0x0A, 0x1B, 0x2C, 0x3D});
    EXPECT_EQ(single.cascadeLevels(), 1U);
    EXPECT_EQ(single.cascadeLevel(1), (Uid{0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_EQ(bccOf(single.cascadeLevel(1)), 0x0A ^ 0x1B ^ 0x2C ^ 0x3D);

    const CardUid full = uidOf({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(full.cascadeLevels(), 2U);
    EXPECT_EQ(full.cascadeLevel(1), (Uid{0x88, 0x04, 0x11, 0x22}));
    EXPECT_EQ(bccOf(full.cascadeLevel(1)), 0x88 ^ 0x04 ^ 0x11 ^ 0x22);
    EXPECT_EQ(full.cascadeLevel(2), (Uid{0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(bccOf(full.cascadeLevel(2)), 0x33 ^ 0x44 ^ 0x55 ^ 0x66);
}

TEST(CardUid, Crypto1TakesTheLastFourBytes)
{
    EXPECT_EQ(uidOf({0x0A, 0x1B, 0x2C, 0x3D}).cipherUid(), (Uid{0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_EQ(uidOf({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}).cipherUid(),
              (Uid{0x33, 0x44, 0x55, 0x66}));
}

TEST(CardUid, NuidFoldsADoubleSizeUidAsNxpDoes)
{
    // The example beside NXP's code for the NUID: 04 18 3F 09 32 1B 85 folds to 4F 50 5D 7D.
    const Bytes uid{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85};
    const std::uint16_t first = crcA(std::span(uid).first(3));
    const std::uint16_t both = crcA(std::span(uid).subspan(3), first);
    EXPECT_EQ(both, crcA(uid)) << "carrying the CRC on is the CRC of all seven bytes";
    const Uid nuid = uidOf(uid).nuid();
    EXPECT_EQ(nuid, (Uid{0x4F, 0x50, 0x5D, 0x7D}));
    EXPECT_EQ(nuid[0] & 0x1F, 0x0F) << "low nibble F, bit 4 clear: marked as an NUID";
    EXPECT_EQ(uidOf({0x0A, 0x1B, 0x2C, 0x3D}).nuid(), (Uid{0x0A, 0x1B, 0x2C, 0x3D}));
}

TEST(CrcA, KnownFrames)
{
    EXPECT_EQ(crcA(Bytes{0x50, 0x00}), 0xCD57) << "HLTA, sent 57 CD";
    EXPECT_EQ(crcA(Bytes{}), kCrcAPreset);
}

} // namespace
} // namespace mifare
