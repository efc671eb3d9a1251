/*
 * Exercises SimulatedReader on its own and through a CardSession, without the library: beep
 * counting, the card's reset when the field goes off, and finding a 7-byte card. Each test
 * connects the reader at 9600 with connectDeadline() before attaching the session, and detaches
 * the session whenever the reader is disconnected.
 */
#include "zelqor/sim/SimulatedReader.h"

#include "zelqor/CardSession.h"

#include "reader/zelqor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelqor::sim {
namespace {

using namespace mifare;
using simcard::CardState;
using simcard::MifareClassicCard;

// beepCount is 0 right after connect and goes up by one for each beep that succeeds.
TEST(SimulatedReader, CountsBeeps)
{
    SimulatedReader reader(MifareClassicCard::deliveryState());
    ASSERT_EQ(reader.connect(9600, connectDeadline()), ZELQOR_OK);
    EXPECT_EQ(reader.beepCount(), 0U);
    EXPECT_EQ(reader.beep(), ZELQOR_OK);
    EXPECT_EQ(reader.beep(), ZELQOR_OK);
    EXPECT_EQ(reader.beepCount(), 2U);
}

// A halted card does not answer REQA, so the REQA that succeeds after the reconnect shows that
// disconnect put the card back to Idle. The select that fails before it shows that a reconnect
// finds no card until a new request.
TEST(SimulatedReader, SwitchingTheFieldOffResetsTheCard)
{
    SimulatedReader reader(MifareClassicCard::deliveryState());
    CardSession session;
    ASSERT_EQ(reader.connect(9600, connectDeadline()), ZELQOR_OK);
    session.attach(&reader);
    std::uint32_t serial = 0;
    ASSERT_EQ(session.request(RequestType::Reqa, serial), ZELQOR_OK);
    ASSERT_EQ(session.halt(), ZELQOR_OK);
    reader.disconnect();
    // The session is detached while the reader is disconnected and attached again only after
    // connect succeeds.
    session.attach(nullptr);
    EXPECT_EQ(reader.card().state(), CardState::Idle);
    ASSERT_EQ(reader.connect(9600, connectDeadline()), ZELQOR_OK);
    session.attach(&reader);
    EXPECT_EQ(session.select(), ZELQOR_ERR_NO_CARD) << "nothing found since the field came on";
    EXPECT_EQ(session.request(RequestType::Reqa, serial), ZELQOR_OK);
}

// A 7-byte card through the session: two cascade levels on the card, the NUID as the serial,
// the whole UID and the double-size ATQA in the identity, and its sectors open.
TEST(SimulatedReader, ASevenByteCardIsFoundSelectedAndOpened)
{
    const CardUid uid =
        *CardUid::of(std::array<std::uint8_t, 7>{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85});
    // uid.size() gives the reader the UID's length, 7 here, next to a memory whose block 0 holds
    // that UID.
    SimulatedReader reader(MifareClassicCard::deliveryState(uid), uid.size());
    CardSession session;
    ASSERT_EQ(reader.connect(9600, connectDeadline()), ZELQOR_OK);
    session.attach(&reader);
    // Both ways of finding the card, a REQA alone or anticollision and then select, must end with
    // the card Active and the same serial, UID, ATQA and SAK, with sector 1 readable under the
    // default key.
    for (const bool viaAnticollision : {false, true}) {
        SCOPED_TRACE(viaAnticollision ? "anticollision, select" : "request");
        std::uint32_t serial = 0;
        if (viaAnticollision) {
            ASSERT_EQ(session.anticollision(serial), ZELQOR_OK);
            // Anticollision alone leaves the card Ready; only the select that follows makes it
            // Active.
            EXPECT_EQ(reader.card().state(), CardState::Ready);
            ASSERT_EQ(session.select(), ZELQOR_OK);
        } else {
            ASSERT_EQ(session.request(RequestType::Reqa, serial), ZELQOR_OK);
        }
        EXPECT_EQ(reader.card().state(), CardState::Active);
        EXPECT_EQ(serial, 0x4F505D7DU) << "the NUID";
        ASSERT_NE(session.card(), nullptr);
        EXPECT_EQ(session.card()->uidSize, 7);
        EXPECT_TRUE(
            std::equal(uid.bytes().begin(), uid.bytes().end(), session.card()->uid.begin()));
        EXPECT_EQ(session.card()->atqa, 0x0044);
        EXPECT_EQ(session.card()->sak, 0x08);
        EXPECT_EQ(session.authenticate(KeyType::A, 1, Key{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                  ZELQOR_OK);
        Block block{};
        EXPECT_EQ(session.read(4, block), ZELQOR_OK);
    }
}

} // namespace
} // namespace zelqor::sim
