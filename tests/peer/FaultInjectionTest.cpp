// The emulator's faults, judged by libnfc's tools: each tool reports an error and ends within
// libnfc's own time-outs, and the emulator goes on serving the next client.
#include "PeerFixture.h"

#include <csignal>

#include <ostream>

namespace ostrel::peer {
namespace {

struct Fault
{
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> tool;
    // Text the failing run prints, on stdout or stderr.
    const char* reported;
    // Whether the next client finds the card again (a lasting fault goes on failing it).
    bool nextClientServed;

    friend std::ostream& operator<<(std::ostream& out, const Fault& item) { return out << item.name; }
};

class FaultTest : public PeerTest, public ::testing::WithParamInterface<Fault>
{};

TEST_P(FaultTest, theToolReportsAnErrorAndEndsAndTheEmulatorServesOn)
{
    const Fault& fault = GetParam();
    const auto emulator = startEmulator(fault.options);
    std::vector<std::string> tool = fault.tool;
    for (std::string& argument : tool) {
        if (argument == "DUMP") {
            argument = path("dump.mfd");
        }
    }
    const ToolRun failing = run(*emulator, tool);
    EXPECT_NE((failing.out + failing.err).find(fault.reported), std::string::npos)
        << "stdout:\n" << failing.out << "\nstderr:\n" << failing.err;
    EXPECT_LT(failing.took, std::chrono::seconds(10));

    if (fault.options.front() == "--remove-after") {
        emulator->signal(SIGUSR1);
    }
    const ToolRun next = run(*emulator, {"nfc-list"});
    const bool found = next.out.find("UID (NFCID1): 0a  1b  2c  3d") != std::string::npos;
    EXPECT_EQ(found, fault.nextClientServed) << next.out << next.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        // The eleventh response of nfc-list is the one listing the card.
        Fault{"corruptedChecksum", {"--corrupt", "11"}, {"nfc-list"}, "Data checksum mismatch",
              true},
        Fault{"linkCutDuringOpen", {"--cut-after", "3"}, {"nfc-list"}, "Timeout", true},
        Fault{"linkCutDuringRead", {"--cut-after", "30"}, {"nfc-mfclassic", "r", "a", "u", "DUMP"},
              "Timeout", true},
        Fault{"cardRemovedDuringRead", {"--remove-after", "20"},
              {"nfc-mfclassic", "r", "a", "u", "DUMP"}, "Error: unable to read block", true},
        Fault{"silentBoard", {"--silent"}, {"nfc-list"}, "Unable to open NFC device", false},
        Fault{"answersTooLate", {"--late", "400"}, {"nfc-list"}, "Timeout", false}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ostrel::peer
