// nfc-pcsc, an independent PC/SC MIFARE library (npm) that speaks the ACS dialect, against the
// virtual card: it authenticates, reads and writes, and our library reads what it wrote. npm
// installs it once into the build folder; without npm's registry the test skips and says so.
#include "reader/zelqor.h"
#include "tests/support/PcscdProcess.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

namespace {

using ostrel::testing::PcscdProcess;
using ostrel::testing::runTool;

const std::filesystem::path kJudge = NFC_PCSC_JUDGE_DIR;

// The folder with nfc-pcsc in it, or why there is none.
std::string installNfcPcsc()
{
    if (std::filesystem::exists(kJudge / "node_modules/nfc-pcsc/dist/index.js")) {
        return {};
    }
    std::filesystem::create_directories(kJudge);
    std::ofstream(kJudge / "package.json") << R"({"name": "nfc-pcsc-judge", "private": true})";
    // Node's headers come with the node package itself: node-gyp must not fetch them.
    const auto run = runTool({"npm", "install", "--prefix", kJudge.string(), "--no-audit",
                              "--no-fund", "--no-save", "nfc-pcsc@0.8.1"},
                             {{"npm_config_nodedir", "/usr"}}, std::chrono::minutes(5));
    if (run.exitCode != 0) {
        return "npm could not install nfc-pcsc (npm's registry out of reach?): " + run.err;
    }
    return {};
}

TEST(NfcPcscJudge, AuthenticatesReadsAndWritesTheVirtualCardInTheAcsDialect)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface", {"--dialect", "acs", "--uid", "11223344"});
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    if (const std::string problem = installNfcPcsc(); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    const auto run = runTool({"node", NFC_PCSC_JUDGE_SCRIPT},
                             {{"PCSCLITE_CSOCK_NAME", std::getenv("PCSCLITE_CSOCK_NAME")},
                              {"NODE_PATH", (kJudge / "node_modules").string()}},
                             std::chrono::seconds(20));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(R"("uid":"11223344")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("standard":"TAG_ISO_14443_3")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("block4":"00000000000000000000000000000000")"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(R"("block5":"4e46432d50435343206a756467652121")"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(R"("wrongKey":"refused")"), std::string::npos) << run.out;

    // The same card through our library: the block nfc-pcsc wrote.
    ::setenv("ZELQOR_COM1", "pcsc", 1);
    ASSERT_EQ(rc_init(1, 115200), ZELQOR_OK);
    ASSERT_EQ(zelqor_test::findCard(), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, 1, zelqor_test::kFactoryKey.data()), ZELQOR_OK);
    zelqor_test::Bytes16 block{};
    ASSERT_EQ(zelqor_test::readBlock(5, &block), ZELQOR_OK);
    EXPECT_EQ(std::string(block.begin(), block.end()), "NFC-PCSC judge!!");
    rc_exit();
}

} // namespace
