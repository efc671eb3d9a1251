// What the library makes of its backends' listings: rc_list_readers, and the reader an unset
// ZELQOR_COM1 takes (the first usable one, in the table's order, never a serial line), or the
// one line that says what was looked for and found when there is none.
#include "reader/zelqor.h"
#include "zelqor/Library.h"
#include "zelqor/sim/SimulatedReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace zelqor {
namespace {

// Fields run backend, mapping, name, status, probed, problem, the order the ListReaders test reads
// them back in. A ZELQOR_OK status with probed set is what the unset-COM1 search opens, as the
// first case shows.
const FoundReader kUsablePcsc{
    "pcsc", "pcsc:Virtual PCD 00 00", "Virtual PCD 00 00", ZELQOR_OK, true, ""};
// It was probed but reports ZELQOR_ERR_NO_DEVICE, so the search passes over it. When nothing else
// is usable, the failure line shows it as its mapping, a colon and its problem.
const FoundReader kExclusivePcsc{"pcsc",
                                 "pcsc:ACS ACR122U PICC Interface 00 00",
                                 "ACS ACR122U PICC Interface 00 00",
                                 ZELQOR_ERR_NO_DEVICE,
                                 true,
                                 "in exclusive use by another program"};
// Its mapping is only the scheme and its name differs from it, so the failure line prints it as
// "pcsc (pcscd): pcscd is not running".
const FoundReader kNoPcscd{
    "pcsc", "pcsc", "pcscd", ZELQOR_ERR_NO_DEVICE, true, "pcscd is not running"};
// The libnfc backend lists it, yet the target made for it takes acr122_usb, the mapping's part
// before the first colon, as its scheme, with the whole mapping as its address.
const FoundReader kUsableUsb{
    "libnfc", "acr122_usb:001:005", "ACS ACR122 (USB 072f:2200)", ZELQOR_OK, true, ""};
const FoundReader kHeldUsb{"libnfc",
                           "pn53x_usb:001:004",
                           "NXP PN533 (USB 04cc:2533)",
                           ZELQOR_ERR_NO_DEVICE,
                           true,
                           "the kernel's pn533_usb driver holds it"};
// Its status is ZELQOR_OK, yet it was not probed: the search passes it by for kUsableUsb, and the
// failure line reports it as "a serial line, not probed".
const FoundReader kSerialLine{"libnfc",  "/dev/ttyUSB0", "/dev/ttyUSB0",
                              ZELQOR_OK, false,          "not probed"};

// Every variable reads as unset, so init on port 1 goes to the search and never to a named
// mapping.
Environment nothingSet()
{
    return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// Two backends as the table has them, each listing what the case says and recording the
// targets it is made for; each makes a simulated reader that connects.
class TwoBackends
{
public:
    // The "pcsc" row's listing returns this as it stands, whatever environment and deadline it is
    // handed.
    std::vector<FoundReader> pcscReaders;
    std::vector<FoundReader> nfcReaders;
    // Each target the make function received, in call order; empty means no backend was created.
    std::vector<PortTarget> made;

    // The rows capture this, so the TwoBackends must outlive any Library built from the table. The
    // catch-all row has no listing and no description, so only the first two rows appear in the
    // "looked for" part of the failure line.
    BackendTable table()
    {
        const auto make = [this](const PortTarget& target) -> std::unique_ptr<Backend> {
            made.push_back(target);
            return std::make_unique<sim::SimulatedReader>(
                simcard::MifareClassicCard::deliveryState());
        };
        return {{"pcsc", make, [this](const Environment&, Deadline) { return pcscReaders; },
                 "PC/SC readers"},
                {"serial", make, [this](const Environment&, Deadline) { return nfcReaders; },
                 "libnfc's USB readers"},
                {kAnyScheme, make}};
    }
};

TEST(UnsetCom1, TakesTheFirstUsableReaderInTheTablesOrder)
{
    const struct
    {
        const char* name;
        std::vector<FoundReader> pcsc;
        std::vector<FoundReader> nfc;
        PortTarget expected;
    } cases[] = {
        {"a PC/SC reader before a USB one",
         {kUsablePcsc},
         {kUsableUsb},
         PortTarget{"pcsc", "pcsc:Virtual PCD 00 00"}},
        {"past a PC/SC reader held exclusively",
         {kExclusivePcsc, kUsablePcsc},
         {kUsableUsb},
         PortTarget{"pcsc", "pcsc:Virtual PCD 00 00"}},
        {"a USB reader when pcscd is not running",
         {kNoPcscd},
         {kHeldUsb, kUsableUsb},
         PortTarget{"acr122_usb", "acr122_usb:001:005"}},
        {"a USB reader past a serial line",
         {},
         {kSerialLine, kUsableUsb},
         PortTarget{"acr122_usb", "acr122_usb:001:005"}},
    };
    for (const auto& found : cases) {
        SCOPED_TRACE(found.name);
        TwoBackends backends;
        backends.pcscReaders = found.pcsc;
        backends.nfcReaders = found.nfc;
        Library library(nothingSet(), backends.table());
        EXPECT_EQ(library.init(1, 9600), ZELQOR_OK);
        // Exactly one target is made: the readers passed over are not opened.
        EXPECT_EQ(backends.made, std::vector<PortTarget>{found.expected});
    }
}

TEST(UnsetCom1, WithNoUsableReaderFailsWithOneLineSayingWhatWasFound)
{
    const struct
    {
        const char* name;
        std::vector<FoundReader> pcsc;
        std::vector<FoundReader> nfc;
        // The part of the message after "looked for ...; " and before the closing parenthesis:
        // each reader as its mapping, perhaps its name, and its problem, joined by "; ", or else
        // "found none".
        std::string found;
    } cases[] = {
        {"nothing anywhere", {}, {}, "found none"},
        {"pcscd not running, a USB reader held, a serial line",
         {kNoPcscd},
         {kHeldUsb, kSerialLine},
         "found pcsc (pcscd): pcscd is not running; pn53x_usb:001:004 (NXP PN533 (USB "
         "04cc:2533)): the kernel's pn533_usb driver holds it; /dev/ttyUSB0: a serial line, not "
         "probed"},
        {"a PC/SC reader held exclusively",
         {kExclusivePcsc},
         {},
         "found pcsc:ACS ACR122U PICC Interface 00 00: in exclusive use by another program"},
    };
    for (const auto& found : cases) {
        SCOPED_TRACE(found.name);
        TwoBackends backends;
        backends.pcscReaders = found.pcsc;
        backends.nfcReaders = found.nfc;
        Library library(nothingSet(), backends.table());
        // Capture starts before init, so the comparison sees exactly what init writes: one line
        // ending in a newline.
        testing::internal::CaptureStderr();
        EXPECT_EQ(library.init(1, 9600), ZELQOR_ERR_NO_DEVICE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "zelqor: COM1: ZELQOR_COM1 is not set, and no usable reader was found (looked "
                  "for PC/SC readers and libnfc's USB readers; " +
                      found.found +
                      "); name one with ZELQOR_COM1=pcsc, pcsc:<name>, a libnfc connstring, a "
                      "device path or simulator\n");
        EXPECT_TRUE(backends.made.empty()) << "nothing is opened";
        // A failed search leaves no connection behind, so later calls report
        // ZELQOR_ERR_NOT_CONNECTED.
        EXPECT_EQ(library.beep(), ZELQOR_ERR_NOT_CONNECTED);
    }
}

// One deadline from the call: each listing gets it, however long the one before took, and a
// listing that used all of it leaves no time to connect what it found.
TEST(UnsetCom1, FindingTheReaderSpendsTheTimeOfTheCall)
{
    std::vector<Deadline> handed;
    Clock::time_point firstListed;
    // Builds a listing that records its deadline, runs the given sleep and then returns the
    // readers. It captures handed and firstListed by reference, so its listings must not outlive
    // this test.
    const auto slowListing = [&](std::vector<FoundReader> readers, auto sleep) {
        return [&handed, &firstListed, readers, sleep](const Environment&, Deadline deadline) {
            if (handed.empty()) {
                firstListed = Clock::now();
            }
            handed.push_back(deadline);
            sleep(deadline);
            return readers;
        };
    };
    // It ignores the deadline. Two of these take about 600 ms, inside the 2000 ms that the timeout
    // message below names, so the first library still connects.
    const auto forAWhile = [](Deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    // Sleeps until 1 ms past the deadline it was handed, leaving no time for connecting.
    const auto pastTheDeadline = [](Deadline deadline) {
        std::this_thread::sleep_until(deadline + std::chrono::milliseconds(1));
    };
    std::vector<PortTarget> made;
    const auto make = [&made](const PortTarget& target) -> std::unique_ptr<Backend> {
        made.push_back(target);
        return std::make_unique<sim::SimulatedReader>(simcard::MifareClassicCard::deliveryState());
    };

    Library quickly(nothingSet(), {{"pcsc", make, slowListing({kNoPcscd}, forAWhile), "PC/SC"},
                                   {"serial", make, slowListing({kUsableUsb}, forAWhile), "USB"},
                                   {kAnyScheme, make}});
    // Taken before init: the deadline must fall between connectDeadline of this moment and
    // connectDeadline of the first listing's start, so it was reckoned once, at the call.
    const Clock::time_point called = Clock::now();
    EXPECT_EQ(quickly.init(1, 9600), ZELQOR_OK);
    ASSERT_EQ(handed.size(), 2U);
    EXPECT_EQ(handed[0], handed[1]) << "the second listing gets what the first left";
    EXPECT_GE(handed[0], connectDeadline(called));
    EXPECT_LE(handed[0], connectDeadline(firstListed)) << "counted from the call";
    EXPECT_EQ(made.size(), 1U);

    made.clear();
    // One row and no catch-all; its listing returns a usable reader, but only after the deadline
    // has passed.
    Library tooLate(nothingSet(),
                    {{"pcsc", make, slowListing({kUsablePcsc}, pastTheDeadline), "PC/SC"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(tooLate.init(1, 9600), ZELQOR_ERR_TIMEOUT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zelqor: COM1: ZELQOR_COM1 is not set, and finding a reader took all of the 2000 ms "
              "that connecting may take, so pcsc:Virtual PCD 00 00 was not opened; name it with "
              "ZELQOR_COM1=\"pcsc:Virtual PCD 00 00\" to connect without looking\n");
    EXPECT_TRUE(made.empty()) << "nothing is opened";
    EXPECT_EQ(tooLate.beep(), ZELQOR_ERR_NOT_CONNECTED);
}

// With no rows at all, init fails with ZELQOR_ERR_NO_BACKEND, not ZELQOR_ERR_NO_DEVICE, and the
// line says nothing was looked for.
TEST(UnsetCom1, WithoutAHardwareBackendSaysSo)
{
    Library library(nothingSet(), {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(library.init(1, 9600), ZELQOR_ERR_NO_BACKEND);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("looked for nothing: the library has no hardware backend"),
              std::string::npos)
        << printed;
}

TEST(ListReaders, GivesEveryBackendsReadersWhetherOrNotConnected)
{
    TwoBackends backends;
    backends.pcscReaders = {kExclusivePcsc};
    backends.nfcReaders = {kUsableUsb, kSerialLine};
    Library library(nothingSet(), backends.table());
    // The same listing must come back before init and after it, the second time with a connection
    // open.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        if (connected) {
            ASSERT_EQ(library.init(1, 9600), ZELQOR_OK);
        }
        zelqor_reader readers[4]{};
        std::uint16_t count = 0;
        ASSERT_EQ(library.listReaders(readers, 4, &count), ZELQOR_OK);
        ASSERT_EQ(count, 3);
        EXPECT_STREQ(readers[0].backend, "pcsc");
        EXPECT_STREQ(readers[0].mapping, "pcsc:ACS ACR122U PICC Interface 00 00");
        EXPECT_STREQ(readers[0].name, "ACS ACR122U PICC Interface 00 00");
        EXPECT_EQ(readers[0].status, ZELQOR_ERR_NO_DEVICE);
        EXPECT_EQ(readers[0].probed, 1);
        EXPECT_STREQ(readers[0].problem, "in exclusive use by another program");
        EXPECT_STREQ(readers[1].mapping, "acr122_usb:001:005");
        EXPECT_EQ(readers[1].status, ZELQOR_OK);
        EXPECT_STREQ(readers[1].problem, "");
        EXPECT_STREQ(readers[2].mapping, "/dev/ttyUSB0");
        EXPECT_EQ(readers[2].probed, 0);
        EXPECT_STREQ(readers[3].mapping, "") << "past the count, left as it was";
    }
    EXPECT_EQ(library.beep(), ZELQOR_OK) << "the connection is left as it is";
}

TEST(ListReaders, CountsAllAndFillsWhatFitsCuttingTextsShort)
{
    TwoBackends backends;
    FoundReader longName = kUsablePcsc;
    longName.name = std::string(300, 'N');
    longName.mapping = "pcsc:" + longName.name;
    backends.pcscReaders = {longName, kExclusivePcsc};
    Library library(nothingSet(), backends.table());

    std::uint16_t count = 0;
    EXPECT_EQ(library.listReaders(nullptr, 0, &count), ZELQOR_OK);
    EXPECT_EQ(count, 2) << "how many there are, for a buffer of the right size";
    zelqor_reader one[1]{};
    // With one slot the count is still the full 2, and only the first reader is filled.
    EXPECT_EQ(library.listReaders(one, 1, &count), ZELQOR_OK);
    EXPECT_EQ(count, 2);
    // The name is cut to one less than its field's size, which leaves room for the terminating
    // NUL.
    EXPECT_EQ(std::string(one[0].name), std::string(sizeof one[0].name - 1, 'N'));
    // A PC/SC mapping cut short still names its reader: by the start of its name.
    EXPECT_EQ(std::string(one[0].mapping), longName.mapping.substr(0, sizeof one[0].mapping - 1));

    // The count pointer is required, and a null buffer is refused once the capacity is not zero.
    EXPECT_EQ(library.listReaders(one, 1, nullptr), ZELQOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(library.listReaders(nullptr, 1, &count), ZELQOR_ERR_BAD_ARGUMENT);
}

} // namespace
} // namespace zelqor
