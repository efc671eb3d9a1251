// The library's calls for magic cards on the simulated reader, whose card is of the kind
// ZELQOR_SIM_MAGIC names: the backdoor opens only on gen1 cards, reads and writes every block
// there, a new block 0 is seen once the card is found again, and RATS tells a gen2.
#include "zelqor/Library.h"

#include "mifare/ManufacturerBlock.h"
#include "mifare/Trailer.h"
#include "simcard/MifareClassicCard.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zelqor::sim {
namespace {

using namespace mifare;
using simcard::MifareClassicCard;

class MagicCallsOn : public ::testing::Test
{
protected:
    void start(const std::string& kind)
    {
        m_variables = {{"ZELQOR_COM1", "simulator"}, {"ZELQOR_SIM_MAGIC", kind}};
        m_library = std::make_unique<Library>(
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = m_variables.find(name);
                return found == m_variables.end() ? std::nullopt : std::optional(found->second);
            });
        ASSERT_EQ(m_library->init(1, 115200), ZELQOR_OK);
        std::uint32_t serial = 0;
        ASSERT_EQ(m_library->card(0, &serial), ZELQOR_OK);
    }

    std::uint8_t openBackdoor()
    {
        std::uint8_t kind = 0xFF;
        EXPECT_EQ(m_library->backdoorOpen(&kind), ZELQOR_OK);
        return kind;
    }

    std::map<std::string, std::string> m_variables;
    std::unique_ptr<Library> m_library;
};

TEST_F(MagicCallsOn, TheBackdoorProbeTellsEachKindAndWritesNothing)
{
    const std::pair<const char*, int> kinds[] = {
        {"genuine", ZELQOR_BACKDOOR_NONE}, {"gen1a", ZELQOR_BACKDOOR_GEN1A},
        {"gen1b", ZELQOR_BACKDOOR_GEN1B},  {"gen2", ZELQOR_BACKDOOR_NONE},
        {"fuid", ZELQOR_BACKDOOR_NONE},    {"ufuid", ZELQOR_BACKDOOR_GEN1A}};
    for (const auto& [name, expected] : kinds) {
        SCOPED_TRACE(name);
        start(name);
        EXPECT_EQ(openBackdoor(), expected);
        // Either way the rc_ calls find the card again.
        std::uint32_t serial = 0;
        ASSERT_EQ(m_library->card(1, &serial), ZELQOR_OK);
        const std::uint8_t key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(m_library->loadKey(2, 0, key), ZELQOR_OK);
    }
}

TEST_F(MagicCallsOn, AGen1aIsReadAndWrittenWithoutKeysAndShowsItsNewUidWhenFoundAgain)
{
    start("gen1a");
    ASSERT_EQ(openBackdoor(), ZELQOR_BACKDOOR_GEN1A);
    std::uint8_t trailer[16] = {};
    ASSERT_EQ(m_library->backdoorRead(3, trailer), ZELQOR_OK);
    EXPECT_TRUE(std::equal(kFactoryTrailer.begin(), kFactoryTrailer.end(), trailer))
        << "the trailer whole, keys included";

    const CardUid uid = *CardUid::of(Uid{0x01, 0x23, 0x45, 0x67});
    const Block blockZero = MifareClassicCard::deliveryState(uid)[kManufacturerBlock];
    ASSERT_EQ(m_library->backdoorWrite(0, blockZero.data()), ZELQOR_OK);
    std::uint32_t serial = 0;
    ASSERT_EQ(m_library->card(1, &serial), ZELQOR_OK);
    EXPECT_EQ(serial, 0x01234567U);
}

TEST_F(MagicCallsOn, BackdoorCallsNeedAnOpenBackdoor)
{
    start("gen1a");
    std::uint8_t data[16] = {};
    EXPECT_EQ(m_library->backdoorRead(0, data), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(m_library->backdoorWrite(0, data), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(m_library->backdoorSeal(), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(m_library->backdoorRead(0, nullptr), ZELQOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(m_library->backdoorOpen(nullptr), ZELQOR_ERR_BAD_ARGUMENT);
    // An rc_ call closes it again.
    ASSERT_EQ(openBackdoor(), ZELQOR_BACKDOOR_GEN1A);
    std::uint32_t serial = 0;
    ASSERT_EQ(m_library->card(1, &serial), ZELQOR_OK);
    EXPECT_EQ(m_library->backdoorRead(0, data), ZELQOR_ERR_NO_CARD);
}

TEST_F(MagicCallsOn, ASealedUfuidOpensNoBackdoorAgain)
{
    start("ufuid");
    ASSERT_EQ(openBackdoor(), ZELQOR_BACKDOOR_GEN1A);
    ASSERT_EQ(m_library->backdoorSeal(), ZELQOR_OK);
    std::uint32_t serial = 0;
    ASSERT_EQ(m_library->card(1, &serial), ZELQOR_OK);
    EXPECT_EQ(openBackdoor(), ZELQOR_BACKDOOR_NONE);
}

TEST_F(MagicCallsOn, TheWipeOfAGen1aLeavesBlockZero)
{
    start("gen1a");
    const std::uint8_t key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(m_library->loadKey(2, 1, key), ZELQOR_OK);
    const std::uint8_t data[16] = {0x55};
    ASSERT_EQ(m_library->write(4, data), ZELQOR_OK);
    ASSERT_EQ(m_library->backdoorWipe(), ZELQOR_OK);
    std::uint32_t serial = 0;
    ASSERT_EQ(m_library->card(1, &serial), ZELQOR_OK);
    EXPECT_EQ(serial, 0x0A1B2C3DU);
    ASSERT_EQ(m_library->loadKey(2, 1, key), ZELQOR_OK);
    std::uint8_t read[16] = {0xEE};
    ASSERT_EQ(m_library->read(4, read), ZELQOR_OK);
    EXPECT_EQ(read[0], 0);

    start("gen2");
    EXPECT_EQ(m_library->backdoorWipe(), ZELQOR_ERR_ACCESS_DENIED);
}

TEST_F(MagicCallsOn, RatsIsAnsweredByAGen2Only)
{
    for (const char* kind : {"genuine", "gen2"}) {
        SCOPED_TRACE(kind);
        start(kind);
        std::uint8_t ats[32] = {};
        std::uint8_t length = 0xFF;
        ASSERT_EQ(m_library->rats(ats, sizeof ats, &length), ZELQOR_OK);
        const bool gen2 = std::string(kind) == "gen2";
        EXPECT_EQ(length, gen2 ? simcard::kGen2Ats.size() : 0U);
        if (gen2) {
            EXPECT_TRUE(std::equal(simcard::kGen2Ats.begin(), simcard::kGen2Ats.end(), ats));
            EXPECT_EQ(m_library->rats(ats, 4, &length), ZELQOR_ERR_IO) << "longer than room";
        }
        std::uint8_t data[16] = {};
        const std::uint8_t key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(m_library->loadKey(2, 1, key), ZELQOR_OK) << "the card is found again";
        EXPECT_EQ(m_library->read(4, data), ZELQOR_OK);
    }
}

TEST_F(MagicCallsOn, AGen2TakesBlockZeroByAnOrdinaryWriteAndAGenuineCardDoesNot)
{
    const CardUid uid = *CardUid::of(Uid{0x01, 0x23, 0x45, 0x67});
    const Block blockZero = MifareClassicCard::deliveryState(uid)[kManufacturerBlock];
    for (const char* kind : {"genuine", "gen2"}) {
        SCOPED_TRACE(kind);
        start(kind);
        const std::uint8_t key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_EQ(m_library->loadKey(2, 0, key), ZELQOR_OK);
        const bool gen2 = std::string(kind) == "gen2";
        EXPECT_EQ(m_library->write(0, blockZero.data()),
                  gen2 ? ZELQOR_OK : ZELQOR_ERR_ACCESS_DENIED);
    }
}

} // namespace
} // namespace zelqor::sim
