/*
 * Exercises the simulated reader directly, with no library in front of it. Beeps are counted once
 * it is connected. Disconnecting switches the field off, so the card returns to Idle and must be
 * found again before a select succeeds.
 */
#include "sim/SimulatedReader.h"

#include "zelqor.h"

#include <gtest/gtest.h>

namespace zelqor::sim {
namespace {

TEST(SimulatedReader, CountsBeeps)
{
    SimulatedReader reader(MifareClassicCard::deliveryState());
    ASSERT_EQ(reader.connect(9600), ZELQOR_OK);
    EXPECT_EQ(reader.beepCount(), 0U);
    EXPECT_EQ(reader.beep(), ZELQOR_OK);
    EXPECT_EQ(reader.beep(), ZELQOR_OK);
    EXPECT_EQ(reader.beepCount(), 2U);
}

TEST(SimulatedReader, SwitchingTheFieldOffResetsTheCard)
{
    SimulatedReader reader(MifareClassicCard::deliveryState());
    ASSERT_EQ(reader.connect(9600), ZELQOR_OK);
    std::uint32_t serial = 0;
    ASSERT_EQ(reader.findCard(RequestType::Reqa, serial), ZELQOR_OK);
    ASSERT_EQ(reader.halt(), ZELQOR_OK);
    reader.disconnect();
    // The card was halted before the disconnect; losing the field brings it back to Idle.
    EXPECT_EQ(reader.card().state(), CardState::Idle);
    ASSERT_EQ(reader.connect(9600), ZELQOR_OK);
    EXPECT_EQ(reader.select(), ZELQOR_ERR_NO_CARD) << "nothing found since the field came on";
    EXPECT_EQ(reader.findCard(RequestType::Reqa, serial), ZELQOR_OK);
}

} // namespace
} // namespace zelqor::sim
