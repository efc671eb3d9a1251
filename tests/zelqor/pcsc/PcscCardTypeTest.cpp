// Cards by their type and UID length through the C interface on the PC/SC backend, with a
// private pcscd and the virtual reader of tools/pcsc-card. A 7-byte UID in each reader family's
// dialect: the serial is the NUID, rc_card_info has the 7 bytes and no ATQA or SAK, and the
// card's blocks authenticate, read and write like a 4-byte card's, also after it is selected
// again. A MIFARE Plus in security level 1 by the name the reader gives it.
#include "PcscdProcess.h"
#include "ZelqorCalls.h"
#include "zelqor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace zelqor_test;
using ostrel::testing::PcscdProcess;

constexpr std::int32_t kBaud = 115200;
constexpr const char* kUid = "04183F09321B85";
const std::vector<std::uint8_t> kUidBytes{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85};
// NXP's NUID of that UID.
constexpr std::uint32_t kNuid = 0x4F505D7D;

struct Family
{
    const char* dialect;
    const char* readerName;

    friend void PrintTo(const Family& family, std::ostream* out) { *out << family.dialect; }
};

class PcscSevenByteCard : public testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        m_pcscd = std::make_unique<PcscdProcess>(
            GetParam().readerName,
            std::vector<std::string>{"--dialect", GetParam().dialect, "--uid", kUid});
        if (!m_pcscd->started()) {
            GTEST_SKIP() << m_pcscd->problem();
        }
        ::setenv("ZELQOR_COM1", "pcsc", 1);
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    }
    void TearDown() override
    {
        rc_exit();
        m_pcscd.reset();
    }

    std::unique_ptr<PcscdProcess> m_pcscd;
};

TEST_P(PcscSevenByteCard, HasItsNuidAsSerialAndItsWholeUidInTheCardInfo)
{
    for (std::uint8_t mode : {0, 1}) {
        std::uint32_t serial = 0;
        ASSERT_EQ(rc_card(mode, &serial), ZELQOR_OK) << "mode " << int(mode);
        EXPECT_EQ(serial, kNuid);
    }
    zelqor_card_info info{};
    ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + info.uid_size), kUidBytes);
    EXPECT_EQ(info.has_atqa_sak, 0) << "PC/SC shows neither";
    EXPECT_EQ(info.atqa[0] | info.atqa[1] | info.sak, 0);
    const std::vector<std::string> apdus = m_pcscd->apdusReceived();
    EXPECT_NE(std::find(apdus.begin(), apdus.end(), "ff ca 00 00 00"), apdus.end())
        << "the UID came from GET DATA";
}

TEST_P(PcscSevenByteCard, AuthenticatesReadsWritesAndIsSelectedAgain)
{
    ASSERT_EQ(findCard(), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, 0, kFactoryKey.data()), ZELQOR_OK);
    Bytes16 block0{};
    ASSERT_EQ(readBlock(0, &block0), ZELQOR_OK);
    EXPECT_EQ(block0, (Bytes16{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85, 0x08, 0x44, 0x00, 0x5A,
                               0x45, 0x4C, 0x51, 0x4F, 0x52}))
        << "the 7 UID bytes, SAK and ATQA, as on NXP's 7-byte card";

    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    const Bytes16 data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(rc_write(4, data.data()), ZELQOR_OK);
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_anticoll(&serial), ZELQOR_OK);
    EXPECT_EQ(serial, kNuid);
    ASSERT_EQ(rc_select(serial), ZELQOR_OK) << "the same 7-byte card";
    EXPECT_EQ(readBlock(4), ZELQOR_ERR_ACCESS_DENIED) << "selected again, not authenticated";
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    Bytes16 read{};
    ASSERT_EQ(readBlock(4, &read), ZELQOR_OK);
    EXPECT_EQ(read, data);
    EXPECT_EQ(rc_load_key(2, 2, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
}

// Named a Plus 2K by the reader, the card answers as a 1K and is used as one; a Plus 4K is not.
TEST(PcscPlusInSecurityLevel1, TheTwoKIsUsedAsA1KTheFourKIsNot)
{
    const struct
    {
        const char* card;
        std::int16_t found;
        // What the block commands get after it.
        std::int16_t used;
    } cards[] = {{"plus2k", ZELQOR_OK, ZELQOR_OK},
                 {"plus4k", ZELQOR_ERR_NOT_1K, ZELQOR_ERR_NO_CARD}};
    for (const auto& card : cards) {
        SCOPED_TRACE(card.card);
        PcscdProcess pcscd("ACS ACR122U PICC Interface", {"--card", card.card});
        if (!pcscd.started()) {
            GTEST_SKIP() << pcscd.problem();
        }
        ::setenv("ZELQOR_COM1", "pcsc", 1);
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
        EXPECT_EQ(findCard(), card.found);
        EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), card.used);
        EXPECT_EQ(readBlock(4), card.used);
        rc_exit();
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PcscSevenByteCard,
                         testing::Values(Family{"acs", "ACS ACR122U PICC Interface"},
                                         Family{"hid", "HID Global OMNIKEY 5022 Smart Card Reader"},
                                         Family{"identiv", "Identiv uTrust 3700 F CL Reader"},
                                         Family{"generic", "Virtual PCD"}),
                         [](const testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.dialect);
                         });

} // namespace
