// Cards by their type and UID length through the C interface on the PC/SC backend, with a
// private pcscd and the virtual reader of tools/pcsc-card: a 7-byte UID in each reader family's
// dialect as GET DATA gives it, a MIFARE Plus in security level 1 by the name the reader gives
// it. How a 7-byte card works on every backend is in tests/zelqor/backends.
#include "reader/zelqor.h"
#include "tests/support/ReaderBackend.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace zelqor_test;
using ostrel::testing::PcscdProcess;

constexpr std::int32_t kBaud = 115200;
constexpr const char* kUid = "04183F09321B85";
const std::vector<std::uint8_t> kUidBytes{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85};

class PcscSevenByteCard : public testing::TestWithParam<PcscReaderFamily>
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

// GET DATA with Le 00 gives the whole UID, in every family's dialect.
TEST_P(PcscSevenByteCard, TheWholeUidComesFromGetData)
{
    ASSERT_EQ(findCard(), ZELQOR_OK);
    zelqor_card_info info{};
    ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + info.uid_size), kUidBytes);
    const std::vector<std::string> apdus = m_pcscd->apdusReceived();
    EXPECT_NE(std::find(apdus.begin(), apdus.end(), "ff ca 00 00 00"), apdus.end());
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

// The calls for every layout take a Plus 4K as the 4K it answers as, and name blocks past 63 in
// GENERAL AUTHENTICATE, READ BINARY, UPDATE BINARY and the value command (ACS's here).
TEST(PcscPlusInSecurityLevel1, ThePlus4KOpensAsA4KWithItsBlocksInTheApdus)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface", {"--card", "plus4k"});
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    ::setenv("ZELQOR_COM1", "pcsc", 1);
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    zelqor_card_layout layout{};
    ASSERT_EQ(zelqor_card_open(0, &layout), ZELQOR_OK);
    EXPECT_EQ(layout.type, ZELQOR_CARD_4K);
    ASSERT_EQ(zelqor_auth_sector(2, 39, kFactoryKey.data()), ZELQOR_OK);
    Bytes16 block{};
    EXPECT_EQ(zelqor_read_block(255, block.data()), ZELQOR_OK);
    const Bytes16 value = valueBlock(1, 250);
    EXPECT_EQ(zelqor_write_block(250, value.data()), ZELQOR_OK);
    EXPECT_EQ(zelqor_increment_block(250, 5), ZELQOR_OK);
    rc_exit();
    const std::vector<std::string> apdus = pcscd.apdusReceived();
    for (const char* apdu : {"ff 86 00 00 05 01 00 f0 60 00", "ff b0 00 ff 10",
                             "ff d6 00 fa 10 01 00 00 00 fe ff ff ff 01 00 00 00 fa 05 fa 05",
                             "ff d7 00 fa 05 01 00 00 00 05"}) {
        EXPECT_NE(std::find(apdus.begin(), apdus.end(), apdu), apdus.end()) << apdu;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PcscSevenByteCard, testing::ValuesIn(kPcscReaderFamilies),
                         [](const testing::TestParamInfo<PcscReaderFamily>& info) {
                             return std::string("on_") + info.param.backend;
                         });

} // namespace
