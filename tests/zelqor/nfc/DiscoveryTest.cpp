// What the libnfc backend finds of its readers on fake sysfs, /dev and /proc trees, sending
// nothing: libnfc's USB readers with the connstring that names each and who holds the ones it
// could not open, the serial lines that exist, and the line a named USB reader that fails to
// open prints.
#include "FakeDeviceTree.h"
#include "reader/zelqor.h"
#include "zelqor/nfc/NfcReader.h"
#include "zelqor/nfc/SerialLines.h"
#include "zelqor/nfc/UsbReaders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelqor::nfc {
namespace {

using testing::FakeDeviceTree;
using testing::listedAsUser;

struct Expected
{
    const char* mapping;
    std::int16_t status;
    // Parts the problem must hold; none for a usable reader, whose problem is empty.
    std::vector<std::string> problemParts;
};

void expectReaders(const std::vector<FoundReader>& found, const std::vector<Expected>& expected)
{
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t index = 0; index < found.size(); ++index) {
        SCOPED_TRACE(found[index].mapping + ": " + found[index].problem);
        EXPECT_EQ(found[index].mapping, expected[index].mapping);
        EXPECT_EQ(found[index].status, expected[index].status);
        EXPECT_EQ(found[index].problem.empty(), expected[index].problemParts.empty());
        for (const std::string& part : expected[index].problemParts) {
            EXPECT_NE(found[index].problem.find(part), std::string::npos) << part;
        }
    }
}

TEST(UsbReaders, EachIsNamedAsLibnfcNamesItAndSaysWhoHoldsIt)
{
    const struct
    {
        const char* name;
        std::function<void(FakeDeviceTree&)> plug;
        std::vector<Expected> expected;
    } cases[] = {
        {"no reader, a hub and a keyboard",
         [](FakeDeviceTree& tree) {
             tree.addUsbDevice("usb1", "1d6b", "0002", 1, 1, "hub");
             tree.addUsbDevice("1-1", "046d", "c31c", 1, 2, "usbhid");
         },
         {}},
        {"a PN533 that the kernel's driver holds",
         [](FakeDeviceTree& tree) { tree.addUsbDevice("1-2", "04cc", "2533", 1, 4, "pn533_usb"); },
         {{"pn53x_usb:001:004",
           ZELQOR_ERR_NO_DEVICE,
           {"the kernel's pn533_usb driver holds it", "sudo rmmod pn533_usb",
            "echo 'blacklist pn533_usb' | sudo tee /etc/modprobe.d/"}}}},
        {"an ACR122U that pcscd holds",
         [](FakeDeviceTree& tree) {
             const auto node = tree.addUsbDevice("3-1", "072f", "2200", 3, 7, "usbfs");
             tree.addProcess(1, "systemd", {});
             tree.addProcess(812, "pcscd", node);
         },
         {{"acr122_usb:003:007",
           ZELQOR_ERR_NO_DEVICE,
           {"held by pcscd (pid 812)", "use ZELQOR_COM1=pcsc instead"}}}},
        {"a PN533 that another program holds",
         [](FakeDeviceTree& tree) {
             const auto node = tree.addUsbDevice("1-2", "04cc", "2533", 1, 4, "usbfs");
             tree.addProcess(4242, "nfc-poll", node);
         },
         {{"pn53x_usb:001:004", ZELQOR_ERR_NO_DEVICE, {"held by nfc-poll (pid 4242)"}}}},
        {"a PN533 held by a program /proc does not show",
         [](FakeDeviceTree& tree) { tree.addUsbDevice("1-2", "04cc", "2533", 1, 4, "usbfs"); },
         {{"pn53x_usb:001:004",
           ZELQOR_ERR_NO_DEVICE,
           {"held by another program", "ZELQOR_COM1=pcsc"}}}},
        {"an ACR122U whose node the user may not open",
         [](FakeDeviceTree& tree) {
             tree.addUsbDevice("1-2", "072f", "2200", 1, 9, {}, std::filesystem::perms::none);
         },
         {{"acr122_usb:001:009",
           ZELQOR_ERR_NO_DEVICE,
           {"no permission on ", "/bus/usb/001/009", "plugdev"}}}},
        {"an ACR122U whose node is missing",
         [](FakeDeviceTree& tree) {
             const auto node = tree.addUsbDevice("1-2", "072f", "2200", 1, 9);
             std::filesystem::remove(node);
         },
         {{"acr122_usb:001:009", ZELQOR_ERR_NO_DEVICE, {"/bus/usb/001/009"}}}},
        {"two PN533s, by bus and device number",
         [](FakeDeviceTree& tree) {
             tree.addUsbDevice("2-1", "04cc", "2533", 2, 3);
             tree.addUsbDevice("1-4", "04cc", "2533", 1, 12);
         },
         {{"pn53x_usb:001:012", ZELQOR_OK, {}}, {"pn53x_usb:002:003", ZELQOR_OK, {}}}},
        {"an ACR122U beside a PN533, each its own driver's",
         [](FakeDeviceTree& tree) {
             tree.addUsbDevice("1-3", "072f", "2200", 1, 5);
             tree.addUsbDevice("1-2", "04cc", "2533", 1, 4, "pn533_usb");
             tree.addUsbDevice("1-5", "04e6", "5591", 1, 6);
         },
         {{"pn53x_usb:001:004", ZELQOR_ERR_NO_DEVICE, {"pn533_usb"}},
          {"acr122_usb:001:005", ZELQOR_OK, {}},
          {"pn53x_usb:001:006", ZELQOR_OK, {}}}},
    };
    for (const auto& plugged : cases) {
        SCOPED_TRACE(plugged.name);
        FakeDeviceTree tree;
        plugged.plug(tree);
        const DeviceRoots roots = tree.roots();
        expectReaders(listedAsUser([&] { return usbReaders(roots); }), plugged.expected);
    }
}

TEST(UsbReaders, AReaderIsNamedByItsModelAndIds)
{
    FakeDeviceTree tree;
    tree.addUsbDevice("1-3", "072f", "2200", 1, 5);
    const std::vector<FoundReader> found = usbReaders(tree.roots());
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].backend, "libnfc");
    EXPECT_EQ(found[0].name, "ACS ACR122 (USB 072f:2200)");
    EXPECT_TRUE(found[0].usable());
}

TEST(UsbReaders, AReaderThisProgramIsConnectedToIsUsableByIt)
{
    FakeDeviceTree tree;
    const auto node = tree.addUsbDevice("1-3", "072f", "2200", 1, 5, "usbfs");
    tree.addProcess(long(::getpid()), "ostrel", node);
    const std::vector<FoundReader> found = usbReaders(tree.roots());
    ASSERT_EQ(found.size(), 1U);
    EXPECT_TRUE(found[0].usable()) << found[0].problem;
}

TEST(UsbReaders, AConnstringNamesTheReadersItMatchesPartByPart)
{
    FakeDeviceTree tree;
    tree.addUsbDevice("1-3", "072f", "2200", 1, 5);
    tree.addUsbDevice("2-1", "072f", "2200", 2, 3);
    tree.addUsbDevice("1-2", "04cc", "2533", 1, 4);
    const auto mappingsNamedBy = [&](const std::string& connstring) {
        std::vector<std::string> mappings;
        const auto named = usbReadersNamedBy(connstring, tree.roots());
        for (const FoundReader& reader : named.value_or(std::vector<FoundReader>{})) {
            mappings.push_back(reader.mapping);
        }
        return mappings;
    };
    EXPECT_EQ(mappingsNamedBy("acr122_usb"),
              (std::vector<std::string>{"acr122_usb:001:005", "acr122_usb:002:003"}));
    EXPECT_EQ(mappingsNamedBy("acr122_usb:002"), (std::vector<std::string>{"acr122_usb:002:003"}));
    EXPECT_EQ(mappingsNamedBy("pn53x_usb:001:004"),
              (std::vector<std::string>{"pn53x_usb:001:004"}));
    // libnfc compares the names as they are: bus 1 is "001", never "1".
    EXPECT_TRUE(mappingsNamedBy("acr122_usb:1:5").empty());
    EXPECT_FALSE(usbReadersNamedBy("pn532_uart:/dev/ttyUSB0", tree.roots()));
}

TEST(SerialLines, EachLineOnceNeverProbedByItsStableName)
{
    FakeDeviceTree tree;
    tree.addNode("ttyS0");
    tree.addNode("ttyUSB10");
    tree.addNode("ttyUSB2");
    tree.addNode("ttyACM0");
    tree.addNode("ttyUSB3", std::filesystem::perms::none);
    tree.addLink("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB2");
    tree.addLink("serial/by-id/usb-gone-if00-port0", "../../ttyUSB9");
    const DeviceRoots roots = tree.roots();
    const std::vector<FoundReader> found = listedAsUser([&] { return serialLines(roots); });
    const std::string dev = std::filesystem::canonical(tree.dev()).string() + "/";
    const std::string byId =
        tree.dev().string() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const struct
    {
        std::string name;
        std::string mapping;
        std::int16_t status;
        std::string problemPart;
    } expected[] = {
        {dev + "ttyACM0", dev + "ttyACM0", ZELQOR_OK, "not probed"},
        // By its by-id name, which stays when the adapter is plugged in again.
        {dev + "ttyUSB2", byId, ZELQOR_OK, "not probed"},
        {dev + "ttyUSB3", dev + "ttyUSB3", ZELQOR_ERR_NO_DEVICE, "dialout group"},
        {dev + "ttyUSB10", dev + "ttyUSB10", ZELQOR_OK, "ZELQOR_COMn=" + dev + "ttyUSB10"},
    };
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t index = 0; index < found.size(); ++index) {
        SCOPED_TRACE(found[index].name + ": " + found[index].problem);
        EXPECT_EQ(found[index].name, expected[index].name);
        EXPECT_EQ(found[index].mapping, expected[index].mapping);
        EXPECT_EQ(found[index].status, expected[index].status);
        EXPECT_FALSE(found[index].probed);
        EXPECT_FALSE(found[index].usable()) << "a serial line is never taken on a guess";
        EXPECT_NE(found[index].problem.find(expected[index].problemPart), std::string::npos);
    }
}

// libnfc as it is when a USB reader cannot be opened: nfc_open gives nothing, and says what it
// was asked to open.
nfc_context* g_context = reinterpret_cast<nfc_context*>(&g_context);
std::vector<std::string> g_opened;
const Libnfc kUnopenedLibnfc{
    [](nfc_context** context) { *context = g_context; },
    [](nfc_context*) {},
    [](nfc_context*, const nfc_connstring connstring) -> nfc_device* {
        g_opened.emplace_back(connstring);
        return nullptr;
    },
    [](nfc_device*) {},
    [](const nfc_device*) { return "fake"; },
    [](nfc_device*) { return 0; },
    [](nfc_device*, const nfc_property, const bool) { return 0; },
    [](nfc_device*, const nfc_property, const int) { return 0; },
    [](nfc_device*, const nfc_modulation, const std::uint8_t*, const std::size_t, nfc_target*) {
        return 0;
    },
    [](nfc_device*, const std::uint8_t*, const std::size_t, std::uint8_t*, const std::size_t, int) {
        return 0;
    },
    [](nfc_device*, const std::uint8_t*, const std::size_t, const std::uint8_t*, std::uint8_t*,
       const std::size_t, std::uint8_t*) { return 0; },
};

TEST(UsbReaders, AUsbConnstringGoesToLibnfcAsTheUsableReaderItNamesOrNotAtAll)
{
    FakeDeviceTree tree;
    const auto acr122 = tree.addUsbDevice("3-1", "072f", "2200", 3, 7, "usbfs");
    tree.addProcess(812, "pcscd", acr122);
    tree.addUsbDevice("1-2", "04cc", "2533", 1, 4, "pn533_usb");
    tree.addUsbDevice("1-5", "04cc", "2533", 1, 6);
    const struct
    {
        const char* connstring;
        std::vector<std::string> opened;
        std::string line;
    } cases[] = {
        {"pn53x_usb:001:004",
         {},
         "zelqor: pn53x_usb:001:004: the kernel's pn533_usb driver holds it (free it: sudo rmmod "
         "pn533_usb; for good: echo 'blacklist pn533_usb' | sudo tee "
         "/etc/modprobe.d/ostrel-pn533_usb.conf)\n"},
        // Not naming a device, the connstring stands for each one it matches.
        {"acr122_usb",
         {},
         "zelqor: acr122_usb: acr122_usb:003:007 (ACS ACR122 (USB 072f:2200)): held by pcscd "
         "(pid 812), which drives it as a PC/SC reader: use ZELQOR_COM1=pcsc instead, or stop "
         "pcscd first (sudo systemctl stop pcscd.socket pcscd)\n"},
        {"acr122_usb:001",
         {},
         "zelqor: acr122_usb:001: no such reader is plugged in (none of libnfc's USB readers "
         "that it names is on the USB bus)\n"},
        // Nothing holds it: libnfc failed for a reason sysfs does not show.
        {"pn53x_usb:001:006",
         {"pn53x_usb:001:006"},
         "zelqor: pn53x_usb:001:006: no such reader (unplugged, busy, or not permitted)\n"},
        // libnfc would try the first USB device of any kind: it gets the reader's own numbers.
        {"pn53x_usb",
         {"pn53x_usb:001:006"},
         "zelqor: pn53x_usb:001:006: no such reader (unplugged, busy, or not permitted)\n"},
    };
    for (const auto& connect : cases) {
        SCOPED_TRACE(connect.connstring);
        NfcReader reader(PortTarget{"usb", connect.connstring}, kUnopenedLibnfc, tree.roots());
        g_opened.clear();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(reader.connect(9600, connectDeadline()), ZELQOR_ERR_NO_DEVICE);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), connect.line);
        EXPECT_EQ(g_opened, connect.opened);
    }
}

} // namespace
} // namespace zelqor::nfc
