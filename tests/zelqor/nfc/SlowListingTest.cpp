// rc_init's one deadline on the PN532 emulator: when finding the reader was slow (a pcscd that
// answers late), the reader's connection gets only what is left of the 2 s, and its "too
// slowly" line counts from the call.
#include "reader/zelqor.h"
#include "tests/support/EmulatorProcess.h"
#include "zelqor/Library.h"
#include "zelqor/nfc/NfcReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace zelqor::nfc {
namespace {

// A pcscd that answers each of the listing's three calls after 500 ms, within the call limit.
constexpr auto kSlowListing = std::chrono::milliseconds(1500);
// What libnfc's opening of the reader, one call that nothing cuts short, may add past the
// deadline for a reader that is refused once it is open.
constexpr auto kMargin = std::chrono::milliseconds(1000);

Environment nothingSet()
{
    return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// The emulator's line, listed as a usable reader after the wait.
BackendTable slowlyFound(const std::string& connstring)
{
    const FoundReader emulator{"libnfc", connstring, "PN532 emulator", ZELQOR_OK, true, ""};
    return {{kAnyScheme, makeReader,
             [emulator](const Environment&, Deadline) {
                 std::this_thread::sleep_for(kSlowListing);
                 return std::vector<FoundReader>{emulator};
             },
             "the emulator"}};
}

TEST(ConnectingAfterASlowListing, GetsWhatIsLeftOfTheDeadline)
{
    const struct
    {
        int lateMs;
        const char* expected; // nullptr: connects
    } cases[] = {
        {0, nullptr},
        // Readers that connect in 2 s from the call, but not in what the listing left.
        {60, "answers too slowly"},
        {80, "answers too slowly"},
    };
    for (const auto& slow : cases) {
        SCOPED_TRACE(testing::Message() << "--late " << slow.lateMs);
        ostrel::testing::EmulatorProcess emulator({"--late", std::to_string(slow.lateMs)});
        ASSERT_TRUE(emulator.started()) << "pn532-emulator did not start";
        Library library(nothingSet(), slowlyFound(emulator.connstring()));
        testing::internal::CaptureStderr();
        const auto start = Clock::now();
        const std::int16_t status = library.init(1, 115200);
        const auto taken = Clock::now() - start;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_LT(taken, kConnectTime + kMargin);
        if (slow.expected == nullptr) {
            EXPECT_EQ(status, ZELQOR_OK) << printed;
            std::uint32_t serial = 0;
            EXPECT_EQ(library.card(0, &serial), ZELQOR_OK);
            continue;
        }
        EXPECT_EQ(status, ZELQOR_ERR_TIMEOUT);
        EXPECT_NE(printed.find(slow.expected), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        const std::size_t figure = printed.find(" ms into connecting");
        ASSERT_NE(figure, std::string::npos) << printed;
        const std::size_t from = printed.rfind('(', figure) + 1;
        EXPECT_GE(std::stoi(printed.substr(from, figure - from)), kSlowListing.count())
            << "counted from the call: " << printed;
    }
}

} // namespace
} // namespace zelqor::nfc
