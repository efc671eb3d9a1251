// Carrying out a plan on a card in memory that can be told to drop what it is sent: the report
// never calls a block written that the card does not hold.
#include "CardFixture.h"
#include "jobs/AccessRules.h"
#include "jobs/PlanRun.h"

#include "reader/zelqor.h"

#include <gtest/gtest.h>

namespace jobs {
namespace {

using namespace jobs::testing;

// Acknowledges every write; keeps a trailer's secret Key B only when told to, as a card whose
// write the library can verify only in part.
class ForgetfulCard : public CardReader
{
public:
    explicit ForgetfulCard(CardImage image) : memory(std::move(image)) {}
    CardImage memory;
    bool keepsSecretKeyB = true;
    std::size_t removeAfterWrites = 1000;

    Status connect() override { return ZELQOR_OK; }
    void disconnect() override {}
    Status activate(bool, CardFacts&) override { return ZELQOR_OK; }
    Status halt() override { return ZELQOR_OK; }
    Status setAuthenticationTimeout(std::uint16_t ms) override
    {
        timeouts.push_back(ms);
        return ZELQOR_OK;
    }
    std::vector<std::uint16_t> timeouts;
    std::size_t authentications = 0;
    Status authenticate(std::size_t sector, KeyType type, const Key& key) override
    {
        ++authentications;
        m_open = memory.key(sector, type) == key;
        m_sector = sector;
        return m_open ? ZELQOR_OK : ZELQOR_ERR_AUTH_FAILED;
    }
    Status read(std::size_t block, Block& data) override
    {
        if (!m_open || mifare::sectorOf(block) != m_sector) {
            return ZELQOR_ERR_ACCESS_DENIED;
        }
        data = *memory.block(block);
        if (mifare::isTrailer(block)) {
            std::fill_n(data.begin(), mifare::kKeySize, 0);
            if (!mifare::keyBReadable(conditionsOf(*memory.accessField(m_sector))[3])) {
                std::fill_n(data.begin() + mifare::kKeyBOffset, mifare::kKeySize, 0);
            }
        }
        return ZELQOR_OK;
    }
    Status write(std::size_t block, const Block& data) override
    {
        if (m_writes++ >= removeAfterWrites) {
            return ZELQOR_ERR_NO_CARD;
        }
        if (!m_open || mifare::sectorOf(block) != m_sector) {
            return ZELQOR_ERR_ACCESS_DENIED;
        }
        const auto oldKeyB = memory.key(m_sector, KeyType::B);
        memory.setBlock(block, data);
        if (mifare::isTrailer(block) && !keepsSecretKeyB) {
            memory.setKey(m_sector, KeyType::B, *oldKeyB);
        }
        return ZELQOR_OK;
    }

private:
    bool m_open = false;
    std::size_t m_sector = 0;
    std::size_t m_writes = 0;
};

CardImage withNewSecretKeyB(const CardImage& card)
{
    CardImage target = card;
    target.setKey(6, KeyType::A, {6, 6, 6, 6, 6, 6});
    target.setAccessField(6, kKeyBWrites);
    target.setKey(6, KeyType::B, {0xB6, 6, 6, 6, 6, 6});
    return target;
}

TEST(CarryOutTest, ANewSecretKeyBTheCardDidNotKeepIsAFailureAndNoKnownKey)
{
    const CardImage card = usedCard();
    ForgetfulCard forgetful(card);
    forgetful.keepsSecretKeyB = false;
    const CardImage target = withNewSecretKeyB(card);
    const WritePlan plan = planWrite(target, card, keysOfImage(card), {});
    ASSERT_EQ(plan.writes(), 1U);
    const WriteReport report = carryOut(forgetful, plan, keysOfImage(card));
    EXPECT_EQ(report.count(Outcome::Written), 0U);
    ASSERT_EQ(report.count(Outcome::Failed), 1U);
    EXPECT_EQ(report.blocks[27].detail,
              "the new Key B does not open the sector (authentication failed); the old or the "
              "new keys open the sector now");
    EXPECT_FALSE(report.keysNow.b[6]);

    ForgetfulCard faithful(card);
    const WriteReport kept = carryOut(faithful, plan, keysOfImage(card));
    EXPECT_EQ(kept.count(Outcome::Written), 1U);
    EXPECT_EQ(kept.keysNow.b[6], (Key{0xB6, 6, 6, 6, 6, 6}));
}

TEST(CarryOutTest, ARunCutOffSaysWhatWasWrittenAndWhatWasNot)
{
    const CardImage card = usedCard();
    CardImage target = withNewSecretKeyB(card);
    for (std::size_t block : {24, 25, 26, 28}) {
        target.setBlock(block, Block{std::uint8_t(block)});
    }
    ForgetfulCard cut(card);
    cut.removeAfterWrites = 2;
    const WritePlan plan = planWrite(target, card, keysOfImage(card), {});
    ASSERT_EQ(plan.writes(), 5U);
    const WriteReport report = carryOut(cut, plan, keysOfImage(card));
    EXPECT_EQ(report.lost, ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(report.blocks[24].outcome, Outcome::Written);
    EXPECT_EQ(report.blocks[25].outcome, Outcome::Written);
    EXPECT_EQ(report.blocks[26].outcome, Outcome::Failed);
    EXPECT_EQ(report.blocks[27].outcome, Outcome::NotReached);
    EXPECT_EQ(report.blocks[28].outcome, Outcome::NotReached);
    EXPECT_EQ(report.blocks[28].detail, "not reached: the run was cut off");
    // Sector 6 kept its trailer: its old keys open it.
    EXPECT_EQ(report.keysNow.a[6], card.key(6, KeyType::A));
}

// Factory keys and trailers, block 0 of the used card, and other data in every sector.
CardImage factoryCardAndNewData(CardImage& target)
{
    CardImage card = factoryImage();
    card.setBlock(0, *usedCard().block(0));
    target = card;
    for (std::size_t block = 1; block < mifare::kBlockCount; ++block) {
        if (!mifare::isTrailer(block)) {
            target.setBlock(block, Block{std::uint8_t(block), 0x5A});
        }
    }
    return card;
}

TEST(RestoreCardTest, EachSectorIsReadPlannedAndWrittenInTheOneSessionItsKeyOpens)
{
    CardImage target;
    const CardImage card = factoryCardAndNewData(target);
    ForgetfulCard forgetful(card);
    const RestoreRun run = restoreCard(forgetful, target, {mifare::kFactoryKey}, {});
    EXPECT_FALSE(run.plan.refused());
    EXPECT_EQ(run.report.count(Outcome::Written), 47U);
    EXPECT_EQ(forgetful.authentications, mifare::kSectorCount);
    for (std::size_t block = 1; block < mifare::kBlockCount; ++block) {
        EXPECT_EQ(forgetful.memory.block(block), target.block(block)) << "block " << block;
    }
}

TEST(RestoreCardTest, AFileThatMayBeRefusedIsPlannedWholeBeforeTheFirstWrite)
{
    CardImage target;
    const CardImage card = factoryCardAndNewData(target);
    target.setAccessField(9, {0xFF, 0x0F, 0x80, 0x69});
    ForgetfulCard forgetful(card);
    const RestoreRun run = restoreCard(forgetful, target, {mifare::kFactoryKey}, {});
    ASSERT_TRUE(run.plan.refused());
    EXPECT_EQ(run.report.count(Outcome::Written), 0U);
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        EXPECT_EQ(forgetful.memory.block(block), card.block(block)) << "block " << block;
    }

    // The same trailer already on the card is no change, and the rest is written.
    ForgetfulCard already(card);
    already.memory.setAccessField(9, {0xFF, 0x0F, 0x80, 0x69});
    const RestoreRun same = restoreCard(already, target, {mifare::kFactoryKey}, {});
    EXPECT_FALSE(same.plan.refused());
    EXPECT_GT(same.report.count(Outcome::Written), 0U);
}

TEST(RestoreCardTest, ARunCutOffLeavesTheSectorsItDidNotReachUnreadAndTheirKeysUnknown)
{
    CardImage target;
    const CardImage card = factoryCardAndNewData(target);
    ForgetfulCard cut(card);
    cut.removeAfterWrites = 5; // blocks 1, 2, 4, 5, 6: the sixth, block 8, finds no card
    const RestoreRun run = restoreCard(cut, target, {mifare::kFactoryKey}, {});
    ASSERT_EQ(run.report.lost, ZELQOR_ERR_NO_CARD);
    ASSERT_EQ(run.report.blocks.size(), mifare::kBlockCount);
    EXPECT_EQ(run.report.count(Outcome::Written), 5U);
    EXPECT_EQ(run.report.blocks[8].outcome, Outcome::Failed);
    EXPECT_EQ(run.report.keysNow.a[1], mifare::kFactoryKey);
    EXPECT_EQ(run.report.keysNow.a[2], mifare::kFactoryKey);
    for (std::size_t block = 9; block < mifare::kBlockCount; ++block) {
        EXPECT_EQ(run.report.blocks[block].outcome, Outcome::NotReached) << "block " << block;
    }
    EXPECT_EQ(run.report.blocks[12].detail, "not reached: the run was cut off");
    EXPECT_FALSE(run.report.keysNow.a[3]);
    EXPECT_FALSE(run.report.keysNow.b[15]);
}

} // namespace
} // namespace jobs
