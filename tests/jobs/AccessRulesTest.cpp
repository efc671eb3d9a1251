#include "jobs/AccessRules.h"
#include "mifare/HexText.h"

#include <gtest/gtest.h>

namespace jobs {
namespace {

// A trailer with data blocks in the factory condition and the trailer in `trailer`.
AccessField withTrailer(mifare::AccessCondition trailer)
{
    return accessFieldOf({0, 0, 0, trailer}, 0x69);
}

struct RiskCase
{
    AccessField field;
    bool inconsistent;
    bool accessFrozen;
    bool keyAFrozen;
    bool keyBFrozen;
};

TEST(AccessRulesTest, TrailersThatLockASectorForGoodAreNamed)
{
    const std::vector<RiskCase> cases{
        {mifare::kFactoryAccessAndUserByte, false, false, false, false}, // 001
        {{0x7F, 0x07, 0x88, 0x69}, false, false, false, false},          // 011
        {withTrailer(0b101), false, false, false, false},                // B may still fix it
        {withTrailer(0b000), false, true, false, false},                 // keys still writable
        {withTrailer(0b010), false, true, true, true},
        {withTrailer(0b100), false, true, false, false},
        {withTrailer(0b110), false, true, true, true},
        {withTrailer(0b111), false, true, true, true},
        {{0xFF, 0x07, 0x80, 0x00}, false, false, false, false}, // byte 9 is free
        {{0xFF, 0x0F, 0x80, 0x69}, true, false, false, false},
        {{0x00, 0x00, 0x00, 0x00}, true, false, false, false},
        {{0xFF, 0xFF, 0xFF, 0x69}, true, false, false, false},
    };
    for (const RiskCase& c : cases) {
        const TrailerRisk risk = assessTrailer(c.field);
        const std::string name = mifare::hexOf(c.field);
        EXPECT_EQ(risk.inconsistent, c.inconsistent) << name;
        EXPECT_EQ(risk.accessFrozen, c.accessFrozen) << name;
        EXPECT_EQ(risk.keyAFrozen, c.keyAFrozen) << name;
        EXPECT_EQ(risk.keyBFrozen, c.keyBFrozen) << name;
        EXPECT_EQ(risk.safe(), !c.inconsistent && !c.accessFrozen) << name;
        EXPECT_EQ(risk.describe().empty(), risk.safe()) << name;
    }
}

TEST(AccessRulesTest, EncodeAndDecodeAreInverseForEveryCondition)
{
    for (mifare::AccessCondition data = 0; data < 8; ++data) {
        for (mifare::AccessCondition trailer = 0; trailer < 8; ++trailer) {
            const Conditions conditions{data, mifare::AccessCondition((data + 3) % 8),
                                        mifare::AccessCondition(7 - data), trailer};
            const AccessField field = accessFieldOf(conditions, 0x42);
            EXPECT_TRUE(accessConsistent(field));
            EXPECT_EQ(conditionsOf(field), conditions);
            EXPECT_EQ(field[3], 0x42);
        }
    }
    EXPECT_EQ(accessFieldOf({0, 0, 0, 1}, 0x69), mifare::kFactoryAccessAndUserByte);
    EXPECT_EQ(accessFieldOf({0, 0, 0, 0b011}, 0x69), (AccessField{0x7F, 0x07, 0x88, 0x69}));
}

TEST(AccessRulesTest, ConditionsReadInWords)
{
    EXPECT_EQ(dataConditionText(0b000),
              "read A|B, write A|B, increment A|B, decrement/transfer/restore A|B");
    EXPECT_EQ(dataConditionText(0b110),
              "read A|B, write B, increment B, decrement/transfer/restore A|B");
    EXPECT_EQ(dataConditionText(0b111),
              "read never, write never, increment never, decrement/transfer/restore never");
    EXPECT_EQ(trailerConditionText(0b011), "Key A: read never, write B; access bits: read A|B, "
                                           "write B; Key B: read never, write B");
    EXPECT_NE(trailerConditionText(0b001).find("Key B is data"), std::string::npos);
    EXPECT_EQ(conditionOfDigits("011"), mifare::AccessCondition{3});
    EXPECT_EQ(conditionOfDigits("012"), std::nullopt);
    EXPECT_EQ(conditionOfDigits("0110"), std::nullopt);
    EXPECT_EQ(conditionDigits(0b100), "100");
}

} // namespace
} // namespace jobs
