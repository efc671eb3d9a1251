// The ISO 14443-3 states: which command a card answers in which state, and where it goes.
#include "tests/simcard/CardFixture.h"

#include "mifare/ManufacturerBlock.h"

#include <gtest/gtest.h>

#include <functional>

namespace simcard {
namespace {

using namespace mifare;
using namespace fixture;

// A UID the delivery-state card is expected not to answer to.
constexpr Uid kOtherUid{0x01, 0x02, 0x03, 0x04};

// REQA, then level-1 anticollision to learn the UID, then select with it. Only the select's result
// is returned, and for a 4-byte UID this single level completes the activation.
CardResult activated(MifareClassicCard& card)
{
    Uid uid{};
    bool complete = false;
    card.request(RequestType::Reqa);
    card.anticollision(1, uid);
    return card.select(1, uid, complete);
}

// Activates the card, then authenticates with Key A and the factory key; the default block 4 opens
// sector 1.
CardResult authenticated(MifareClassicCard& card, std::uint8_t block = 4)
{
    activated(card);
    return card.authenticate(KeyType::A, block, kFactoryKey);
}

// Returns only the result; the data read is dropped.
CardResult readBlock(MifareClassicCard& card, std::uint8_t block)
{
    Block data{};
    return card.read(block, data);
}

struct Scenario
{
    const char* name;
    // Starts on a fresh card in a field just switched on; returns the last command's result.
    std::function<CardResult(MifareClassicCard&)> steps;
    CardResult lastResult;
    CardState finalState;
};

// Each scenario starts from a fresh delivery-state card. Silent means the card gives no answer,
// and a Refused or Silent command usually also leaves the card Idle.
const Scenario kScenarios[] = {
    {"ReqaWakesAnIdleCard", [](auto& card) { return card.request(RequestType::Reqa); },
     CardResult::Ok, CardState::Ready},
    {"SelectAfterAnticollisionActivates", activated, CardResult::Ok, CardState::Active},
    {"SelectOfAnotherUidIsNotAnswered",
     [](auto& card) {
         bool complete = false;
         card.request(RequestType::Reqa);
         // No anticollision came first, and the UID is not the card's, so the Ready card falls
         // back to Idle without answering.
         return card.select(1, kOtherUid, complete);
     },
     CardResult::Silent, CardState::Idle},
    {"IdleCardIgnoresAnticollision",
     [](auto& card) {
         Uid uid{};
         return card.anticollision(1, uid);
     },
     CardResult::Silent, CardState::Idle},
    {"AuthenticationOfAReadyCardIsNotAnswered",
     [](auto& card) {
         card.request(RequestType::Reqa);
         // Authentication needs an Active card; a Ready card stays silent and drops to Idle.
         return card.authenticate(KeyType::A, 4, kFactoryKey);
     },
     CardResult::Silent, CardState::Idle},
    {"ReqaToAnActiveCardDropsItToIdle",
     [](auto& card) {
         activated(card);
         return card.request(RequestType::Reqa);
     },
     CardResult::Silent, CardState::Idle},
    {"AnticollisionOfAnAuthenticatedCardDropsItToIdle",
     [](auto& card) {
         authenticated(card);
         Uid uid{};
         return card.anticollision(1, uid);
     },
     CardResult::Silent, CardState::Idle},
    {"GarbledFrameDropsAnAuthenticatedCardToIdle",
     [](auto& card) {
         authenticated(card);
         return card.garbled();
     },
     CardResult::Silent, CardState::Idle},
    {"GarbledFrameLeavesAHaltedCardHalted",
     [](auto& card) {
         activated(card);
         card.halt();
         return card.garbled();
     },
     CardResult::Silent, CardState::Halt},
    {"HaltFromActive",
     [](auto& card) {
         activated(card);
         return card.halt();
     },
     CardResult::Ok, CardState::Halt},
    {"HaltOfAnIdleCardIsNotAnswered", [](auto& card) { return card.halt(); }, CardResult::Silent,
     CardState::Idle},
    {"ReqaToAHaltedCardIsSilent",
     [](auto& card) {
         authenticated(card);
         card.halt();
         // A halted card ignores REQA; only WUPA or a field reset brings it back.
         return card.request(RequestType::Reqa);
     },
     CardResult::Silent, CardState::Halt},
    {"WupaWakesAHaltedCard",
     [](auto& card) {
         activated(card);
         card.halt();
         return card.request(RequestType::Wupa);
     },
     CardResult::Ok, CardState::Ready},
    {"FieldResetClearsHalt",
     [](auto& card) {
         activated(card);
         card.halt();
         card.resetField();
         return card.request(RequestType::Reqa);
     },
     CardResult::Ok, CardState::Ready},
    {"FieldResetDropsAuthentication",
     [](auto& card) {
         authenticated(card);
         card.resetField();
         // After the field reset the card is Idle, so the read gets no answer at all rather than a
         // refusal.
         return readBlock(card, 4);
     },
     CardResult::Silent, CardState::Idle},
    {"HaltDropsAuthentication",
     [](auto& card) {
         authenticated(card);
         card.halt();
         Uid uid{};
         card.request(RequestType::Wupa);
         card.anticollision(1, uid);
         bool complete = false;
         card.select(1, uid, complete);
         // Being selected again leaves the card Active but not authenticated, so the read is
         // refused.
         return readBlock(card, 4);
     },
     CardResult::Refused, CardState::Idle},
    {"MemoryCommandBeforeAuthenticationIsRefused",
     [](auto& card) {
         activated(card);
         return readBlock(card, 4);
     },
     CardResult::Refused, CardState::Idle},
    {"WrongKeyDropsToIdle",
     [](auto& card) {
         activated(card);
         return card.authenticate(KeyType::A, 4, kKeyA);
     },
     CardResult::AuthFailed, CardState::Idle},
    {"NothingIsAuthenticatedAfterAWrongKey",
     [](auto& card) {
         authenticated(card);
         // The failed authentication to sector 2 leaves the card Idle, so the later read is not
         // answered.
         card.authenticate(KeyType::A, 8, kKeyA);
         return readBlock(card, 4);
     },
     CardResult::Silent, CardState::Idle},
    {"RefusalDropsAuthentication",
     [](auto& card) {
         authenticated(card, 0);
         // The write to block 0 is refused, which drops the authentication, so the following read
         // of block 1 goes unanswered.
         card.write(0, Block{});
         return readBlock(card, 1);
     },
     CardResult::Silent, CardState::Idle},
    {"NewAuthenticationNeedsNoReselect",
     [](auto& card) {
         authenticated(card, 4);
         // An Authenticated card accepts a new authentication directly, with no new select.
         card.authenticate(KeyType::A, 8, kFactoryKey);
         return readBlock(card, 8);
     },
     CardResult::Ok, CardState::Authenticated},
    {"NewAuthenticationLeavesTheOldSector",
     [](auto& card) {
         authenticated(card, 4);
         card.authenticate(KeyType::A, 8, kFactoryKey);
         // Only the newest sector stays open; a read of the previous sector is refused.
         return readBlock(card, 4);
     },
     CardResult::Refused, CardState::Idle},
};

void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class CardStates : public testing::TestWithParam<Scenario>
{
};

TEST_P(CardStates, AnswerAndNextState)
{
    MifareClassicCard card(MifareClassicCard::deliveryState());
    EXPECT_EQ(GetParam().steps(card), GetParam().lastResult);
    EXPECT_EQ(card.state(), GetParam().finalState);
}

INSTANTIATE_TEST_SUITE_P(Iso14443, CardStates, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardIdentity, AnticollisionReportsTheUidOfBlockZero)
{
    const Uid uid{0xDE, 0xAD, 0xBE, 0xEF};
    MifareClassicCard card(MifareClassicCard::deliveryState(*CardUid::of(uid)));
    Uid reported{};
    ASSERT_EQ(card.request(RequestType::Reqa), CardResult::Ok);
    ASSERT_EQ(card.anticollision(1, reported), CardResult::Ok);
    EXPECT_EQ(reported, uid);
    const Block& manufacturer = card.block(0);
    // The BCC is the XOR of the four UID bytes, and the ATQA is stored low byte first in bytes 6
    // and 7.
    EXPECT_EQ(manufacturer[4], 0xDE ^ 0xAD ^ 0xBE ^ 0xEF) << "BCC";
    EXPECT_EQ(manufacturer[5], 0x08) << "SAK";
    EXPECT_EQ(manufacturer[6], 0x04) << "ATQA";
    EXPECT_EQ(manufacturer[7], 0x00) << "ATQA";
    EXPECT_EQ(uidSizeOf(manufacturer), 4U);
}

// A 7-byte UID comes in two cascade levels, the first with the cascade tag; block 0 holds it
// as NXP's 7-byte cards do, without a BCC.
TEST(CardIdentity, ASevenByteUidTakesTwoCascadeLevels)
{
    const CardUid uid =
        *CardUid::of(std::array<std::uint8_t, 7>{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    // The card is also told the UID's size.
    MifareClassicCard card(MifareClassicCard::deliveryState(uid), uid.size());
    EXPECT_EQ(card.uid(), uid);
    const Block& manufacturer = card.block(0);
    // Bytes 0 to 6 hold the UID, byte 7 the SAK and bytes 8 and 9 the ATQA, with no BCC byte.
    EXPECT_EQ(manufacturer, (Block{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x08, 0x44, 0x00, 0x5A,
                                   0x45, 0x4C, 0x51, 0x4F, 0x52}))
        << "UID, SAK, ATQA, manufacturer data";
    EXPECT_EQ(uidSizeOf(manufacturer), 7U);

    Uid part{};
    bool complete = true;
    ASSERT_EQ(card.request(RequestType::Reqa), CardResult::Ok);
    // Level 2 before level 1 is not answered, and the card must be woken again before level 1.
    EXPECT_EQ(card.anticollision(2, part), CardResult::Silent) << "level 1 comes first";
    ASSERT_EQ(card.request(RequestType::Reqa), CardResult::Ok);
    ASSERT_EQ(card.anticollision(1, part), CardResult::Ok);
    // The cascade tag 0x88 comes first, followed by the first three UID bytes.
    EXPECT_EQ(part, (Uid{0x88, 0x04, 0x11, 0x22}));
    ASSERT_EQ(card.select(1, part, complete), CardResult::Ok);
    EXPECT_FALSE(complete);
    EXPECT_EQ(card.state(), CardState::Ready) << "waits for level 2";
    // The card is only Ready, so authentication is silent and the card falls to Idle, which is why
    // activation starts again below.
    EXPECT_EQ(card.authenticate(KeyType::A, 4, kFactoryKey), CardResult::Silent)
        << "not active before its last level";
    ASSERT_EQ(card.request(RequestType::Reqa), CardResult::Ok);
    ASSERT_EQ(card.anticollision(1, part), CardResult::Ok);
    ASSERT_EQ(card.select(1, part, complete), CardResult::Ok);
    ASSERT_EQ(card.anticollision(2, part), CardResult::Ok);
    // Level 2 carries the last four UID bytes.
    EXPECT_EQ(part, (Uid{0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(card.select(2, Uid{0x33, 0x44, 0x55, 0x67}, complete), CardResult::Silent)
        << "another card's second level";
    EXPECT_EQ(card.state(), CardState::Idle);
    // The fixture's activate goes through both levels and leaves the card Active.
    ASSERT_NO_FATAL_FAILURE(activate(card));
    EXPECT_EQ(card.state(), CardState::Active);
    EXPECT_EQ(card.authenticate(KeyType::A, 4, kFactoryKey), CardResult::Ok);
}

TEST(CardIdentity, DeliveryStateTrailerReadWithKeyA)
{
    MifareClassicCard card(MifareClassicCard::deliveryState());
    // Every sector's trailer must read back with its Key A bytes as zeros. Outside sector 0, the
    // block before the trailer must read back as zeros.
    for (std::uint8_t sector = 0; sector < kSectorCount; ++sector) {
        SCOPED_TRACE(int(sector));
        const auto block = std::uint8_t(trailerOf(sector));
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, block, kFactoryKey));
        Block data{};
        ASSERT_EQ(card.read(block, data), CardResult::Ok);
        EXPECT_EQ(data, (Block{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF}));
        if (sector > 0) {
            ASSERT_EQ(card.read(std::uint8_t(block - 1), data), CardResult::Ok);
            EXPECT_EQ(data, Block{}) << "data blocks start zeroed";
        }
    }
}

} // namespace
} // namespace simcard
