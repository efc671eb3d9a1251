// The card held for one connection to it: the key slots, which every program shares, trusted
// only within one hold, and a card another program holds refused in time and left free.
#include "FakePcscFixture.h"

namespace {

using namespace zelqor::pcsc::fake;

// The key slots are the reader's, shared by every program: what this one loaded is trusted only
// while it has held the card since. A reset keeps the hold; a card switched off ends it.
TEST_F(FakeReader, AKeyIsLoadedAgainInEachNewHoldOfTheCard)
{
    ASSERT_EQ(connect(std::string("ACS ACR122U PICC Interface 00 00\0\0", 34)), ZELQOR_OK);
    const Bytes uid{0x0A, 0x1B, 0x2C, 0x3D, 0x90, 0x00};
    ActivatedCard card;
    m_fake.answers = {uid};
    ASSERT_EQ(m_reader->request(RequestType::Reqa, card), ZELQOR_OK);
    const auto loadsOf = [&](const std::function<void()>& between) {
        EXPECT_EQ(m_reader->authenticate(KeyType::A, 1, kKey, card), ZELQOR_OK);
        between();
        m_fake.sent.clear();
        EXPECT_EQ(m_reader->authenticate(KeyType::A, 1, kKey, card), ZELQOR_OK);
        return std::count_if(m_fake.sent.begin(), m_fake.sent.end(),
                             [](const Bytes& apdu) { return apdu[1] == 0x82; });
    };
    EXPECT_EQ(loadsOf([&] {
                  m_fake.answers = {uid};
                  ASSERT_EQ(m_reader->select(card), ZELQOR_OK);
              }),
              0)
        << "selected again under the same hold";
    EXPECT_EQ(loadsOf([&] {
                  ASSERT_EQ(m_reader->halt(), ZELQOR_OK);
                  m_fake.answers = {uid};
                  ASSERT_EQ(m_reader->request(RequestType::Wupa, card), ZELQOR_OK);
              }),
              1)
        << "a new hold after the card was switched off";
    EXPECT_EQ(m_fake.holdsBegun, 2) << "one hold for each connection to the card";
}

// A card another program holds: the request ends at the call limit with a line that says so,
// the calls after it end in time too, and the hold that comes too late is given back at once.
TEST_F(FakeReader, ACardHeldByAnotherProgramIsRefusedInTimeAndLeftFree)
{
    ASSERT_EQ(connect(std::string("Virtual PCD 00 00\0\0", 19)), ZELQOR_OK);
    m_fake.heldElsewhere = std::chrono::milliseconds(1000);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    ActivatedCard card;
    EXPECT_EQ(m_reader->request(RequestType::Reqa, card), ZELQOR_ERR_NO_DEVICE);
    EXPECT_EQ(m_reader->request(RequestType::Reqa, card), ZELQOR_ERR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, m_fake.heldElsewhere)
        << "neither waits for the other program";
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "zelqor: Virtual PCD 00 00: the card did not come free within 200 ms: "
                       "another program holds it (close it, or wait for its job to end)\n"
                       "zelqor: Virtual PCD 00 00: another program still holds the card "
                       "(close it, or wait for its job to end)\n");
    std::this_thread::sleep_for(m_fake.heldElsewhere);
    EXPECT_EQ(m_fake.holdsBegun, 1);
    EXPECT_EQ(m_fake.disconnects, 1) << "the late hold ended by itself";
    m_fake.heldElsewhere = std::chrono::milliseconds(0);
    m_fake.answers = {{0x0A, 0x1B, 0x2C, 0x3D, 0x90, 0x00}};
    EXPECT_EQ(m_reader->request(RequestType::Reqa, card), ZELQOR_OK);
    EXPECT_EQ(m_fake.holdsBegun, 2);
}

} // namespace
