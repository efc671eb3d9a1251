#include "sim/SimulatedReader.h"

#include "CardSession.h"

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
    CardSession session;
    ASSERT_EQ(reader.connect(9600), ZELQOR_OK);
    session.attach(&reader);
    std::uint32_t serial = 0;
    ASSERT_EQ(session.request(RequestType::Reqa, serial), ZELQOR_OK);
    ASSERT_EQ(session.halt(), ZELQOR_OK);
    reader.disconnect();
    session.attach(nullptr);
    EXPECT_EQ(reader.card().state(), CardState::Idle);
    ASSERT_EQ(reader.connect(9600), ZELQOR_OK);
    session.attach(&reader);
    EXPECT_EQ(session.select(), ZELQOR_ERR_NO_CARD) << "nothing found since the field came on";
    EXPECT_EQ(session.request(RequestType::Reqa, serial), ZELQOR_OK);
}

} // namespace
} // namespace zelqor::sim
