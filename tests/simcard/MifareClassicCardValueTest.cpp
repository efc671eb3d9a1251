// Value blocks on the card: validity, the transfer buffer, overflow.
#include "mifare/ValueBlock.h"
#include "tests/simcard/CardFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace simcard {
namespace {

using namespace mifare;
using namespace fixture;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

enum class Operation
{
    Increment,
    Decrement,
    Restore
};

CardResult apply(MifareClassicCard& card, Operation operation, std::uint8_t block,
                 std::uint32_t operand)
{
    switch (operation) {
    case Operation::Increment:
        return card.increment(block, operand);
    case Operation::Decrement:
        return card.decrement(block, operand);
    case Operation::Restore:
        return card.restore(block);
    }
    return CardResult::Silent;
}

// Sector 1 in delivery state: Key A may do everything with the data blocks.
class ValueBlocks : public testing::Test
{
protected:
    void startWith(std::uint8_t block, const Block& contents)
    {
        m_memory[block] = contents;
        m_card = MifareClassicCard(m_memory);
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(m_card, KeyType::A, 7, kFactoryKey));
    }

    CardMemory m_memory = MifareClassicCard::deliveryState();
    MifareClassicCard m_card{m_memory};
};

TEST_F(ValueBlocks, ResultReachesMemoryOnlyOnTransfer)
{
    const struct
    {
        Operation operation;
        std::uint32_t operand;
        std::int32_t expected;
    } cases[] = {
        {Operation::Increment, 5, 1005},
        {Operation::Decrement, 5, 995},
        {Operation::Restore, 0, 1000},
        {Operation::Decrement, 1001, -1},
    };
    for (const auto& valueCase : cases) {
        SCOPED_TRACE(valueCase.expected);
        ASSERT_NO_FATAL_FAILURE(startWith(4, makeValueBlock(1000, 4)));
        ASSERT_EQ(apply(m_card, valueCase.operation, 4, valueCase.operand), CardResult::Ok);
        EXPECT_EQ(m_card.block(4), m_memory[4]) << "before the transfer";
        ASSERT_EQ(m_card.transfer(4), CardResult::Ok);
        EXPECT_EQ(m_card.block(4), makeValueBlock(valueCase.expected, 4));
    }
}

TEST_F(ValueBlocks, ValueOperationsKeepTheAddressBytes)
{
    ASSERT_NO_FATAL_FAILURE(startWith(5, Block{0x87, 0xD6, 0x12, 0x00, 0x78, 0x29, 0xED, 0xFF, 0x87,
                                               0xD6, 0x12, 0x00, 0x11, 0xEE, 0x11, 0xEE}));
    ASSERT_EQ(m_card.increment(5, 1), CardResult::Ok);
    ASSERT_EQ(m_card.transfer(5), CardResult::Ok);
    EXPECT_EQ(m_card.block(5), makeValueBlock(1234568, 17));
}

TEST_F(ValueBlocks, RestoreAndTransferCopyAValueToAnotherBlock)
{
    ASSERT_NO_FATAL_FAILURE(startWith(4, makeValueBlock(-1, 5)));
    ASSERT_EQ(m_card.restore(4), CardResult::Ok);
    ASSERT_EQ(m_card.transfer(6), CardResult::Ok);
    EXPECT_EQ(m_card.block(6), (Block{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0x05, 0xFA, 0x05, 0xFA}));
}

TEST_F(ValueBlocks, InvalidValueBlockIsRefusedUnchanged)
{
    const Block valid = makeValueBlock(1234567, 17);
    std::vector<std::pair<std::string, Block>> invalid{{"zeroed data block", Block{}}};
    for (std::size_t byte = 0; byte < kBlockSize; ++byte) {
        Block corrupted = valid;
        corrupted[byte] ^= 0x80;
        invalid.emplace_back("byte " + std::to_string(byte) + " corrupted", corrupted);
    }
    for (const auto& [what, block] : invalid) {
        for (const Operation operation :
             {Operation::Increment, Operation::Decrement, Operation::Restore}) {
            SCOPED_TRACE(testing::Message() << what << ", operation " << int(operation));
            ASSERT_NO_FATAL_FAILURE(startWith(4, block));
            EXPECT_EQ(apply(m_card, operation, 4, 1), CardResult::NotValueBlock);
            EXPECT_EQ(m_card.state(), CardState::Idle);
            EXPECT_EQ(m_card.block(4), block);
        }
    }
}

TEST_F(ValueBlocks, ResultMustStayASigned32BitValue)
{
    const struct
    {
        std::int32_t start;
        Operation operation;
        std::uint32_t operand;
        std::optional<std::int32_t> result; // nullopt: overflow
    } cases[] = {
        {kMax, Operation::Increment, 1, std::nullopt},
        {kMax - 1, Operation::Increment, 1, kMax},
        {kMin, Operation::Decrement, 1, std::nullopt},
        {kMin + 1, Operation::Decrement, 1, kMin},
        // Operands of 2^31 and more are magnitudes, not negative numbers.
        {kMin, Operation::Increment, 0xFFFFFFFF, kMax},
        {-1, Operation::Increment, 0xFFFFFFFF, std::nullopt},
        {0, Operation::Increment, 0x80000000, std::nullopt},
        {0, Operation::Decrement, 0x80000000, kMin},
        {-1, Operation::Decrement, 0x80000000, std::nullopt},
        {kMax, Operation::Decrement, 0xFFFFFFFF, kMin},
    };
    for (const auto& valueCase : cases) {
        SCOPED_TRACE(testing::Message()
                     << valueCase.start
                     << (valueCase.operation == Operation::Increment ? " + " : " - ")
                     << valueCase.operand);
        ASSERT_NO_FATAL_FAILURE(startWith(4, makeValueBlock(valueCase.start, 4)));
        const CardResult result = apply(m_card, valueCase.operation, 4, valueCase.operand);
        if (valueCase.result) {
            ASSERT_EQ(result, CardResult::Ok);
            ASSERT_EQ(m_card.transfer(4), CardResult::Ok);
            EXPECT_EQ(m_card.block(4), makeValueBlock(*valueCase.result, 4));
        } else {
            EXPECT_EQ(result, CardResult::Overflow);
            EXPECT_EQ(m_card.state(), CardState::Idle);
            EXPECT_EQ(m_card.block(4), m_memory[4]);
        }
    }
}

TEST_F(ValueBlocks, TransferBufferIsLostOnLeavingTheAuthenticatedState)
{
    const struct
    {
        const char* what;
        std::function<void(MifareClassicCard&)> leave;
    } ways[] = {
        {"halt", [](MifareClassicCard& card) { card.halt(); }},
        {"wrong key", [](MifareClassicCard& card) { card.authenticate(KeyType::A, 7, kKeyA); }},
        {"refused command", [](MifareClassicCard& card) { card.write(8, Block{}); }},
        {"field reset", [](MifareClassicCard& card) { card.resetField(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_NO_FATAL_FAILURE(startWith(4, makeValueBlock(10, 4)));
        ASSERT_EQ(m_card.increment(4, 1), CardResult::Ok);
        way.leave(m_card);
        // WUPA brings back idle and halted cards alike, without a field reset of its own.
        Uid uid{};
        bool complete = false;
        ASSERT_EQ(m_card.request(RequestType::Wupa), CardResult::Ok);
        ASSERT_EQ(m_card.anticollision(1, uid), CardResult::Ok);
        ASSERT_EQ(m_card.select(1, uid, complete), CardResult::Ok);
        ASSERT_EQ(m_card.authenticate(KeyType::A, 7, kFactoryKey), CardResult::Ok);
        EXPECT_EQ(m_card.transfer(4), CardResult::Refused);
        EXPECT_EQ(m_card.block(4), makeValueBlock(10, 4));
    }
}

TEST_F(ValueBlocks, TrailerIsNoValueBlock)
{
    // Refused as a command, before its contents are looked at.
    for (const Operation operation :
         {Operation::Increment, Operation::Decrement, Operation::Restore}) {
        SCOPED_TRACE(int(operation));
        ASSERT_NO_FATAL_FAILURE(startWith(4, makeValueBlock(10, 4)));
        EXPECT_EQ(apply(m_card, operation, 7, 1), CardResult::Refused);
    }
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(m_card, KeyType::A, 7, kFactoryKey));
    ASSERT_EQ(m_card.restore(4), CardResult::Ok);
    EXPECT_EQ(m_card.transfer(7), CardResult::Refused);
    EXPECT_EQ(m_card.block(7), m_memory[7]);
}

} // namespace
} // namespace simcard
