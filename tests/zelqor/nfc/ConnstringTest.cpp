// What libnfc is told for each mapping of a port: the port's scheme and address turned into a
// connstring, with the window's speed where a PN532 on a serial line takes one.
#include "nfc/Connstring.h"
#include "Ports.h"

#include <gtest/gtest.h>

namespace zelqor::nfc {
namespace {

TEST(Connstring, EveryMappingGivesLibnfcItsConnstring)
{
    const struct
    {
        const char* mapping; // nullptr: unset
        std::uint16_t port;
        std::int32_t baud;
        const char* expected;
    } cases[] = {
        {nullptr, 1, 115200, "pn532_uart:/dev/ttyS0:115200"},
        {nullptr, 4, 9600, "pn532_uart:/dev/ttyS3:9600"},
        // A bare device path is a PN532 on that line, at the window's speed.
        {"/dev/ttyUSB0", 3, 115200, "pn532_uart:/dev/ttyUSB0:115200"},
        {"/dev/pts/7", 1, 57600, "pn532_uart:/dev/pts/7:57600"},
        {"pn532_uart:/dev/ttyUSB0", 1, 38400, "pn532_uart:/dev/ttyUSB0:38400"},
        // A connstring's own speed wins over the window's.
        {"pn532_uart:/dev/ttyUSB0:115200", 1, 9600, "pn532_uart:/dev/ttyUSB0:115200"},
        // Other drivers take no speed.
        {"acr122_usb", 1, 9600, "acr122_usb"},
        {"pn53x_usb:001:004", 1, 9600, "pn53x_usb:001:004"},
        {"acr122_pcsc:ACS ACR122U PICC Interface 00 00", 1, 9600,
         "acr122_pcsc:ACS ACR122U PICC Interface 00 00"},
        {"Simulator", 1, 9600, "Simulator"},
    };
    for (const auto& portCase : cases) {
        SCOPED_TRACE(testing::Message() << (portCase.mapping ? portCase.mapping : "(unset)")
                                        << " on COM" << portCase.port);
        const std::string variable = "ZELQOR_COM" + std::to_string(portCase.port);
        const char* mapping = portCase.mapping;
        const std::optional<PortTarget> target =
            resolvePort(portCase.port, [&](const std::string& name) -> std::optional<std::string> {
                return name == variable && mapping != nullptr ? std::optional<std::string>(mapping)
                                                              : std::nullopt;
            });
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(connstringOf(*target, portCase.baud), portCase.expected);
    }
}

TEST(Connstring, SerialDeviceAndSpeedOfAConnstring)
{
    EXPECT_EQ(serialDeviceOf("pn532_uart:/dev/ttyUSB0:115200"), "/dev/ttyUSB0");
    EXPECT_EQ(serialDeviceOf("pn532_uart:/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(serialDeviceOf("acr122_usb"), "");
    EXPECT_EQ(serialDeviceOf("pn53x_usb:001:004"), "");
    EXPECT_EQ(speedOf("pn532_uart:/dev/ttyUSB0:115200"), "115200");
    EXPECT_EQ(speedOf("pn532_uart:/dev/pts/3:9600"), "9600");
}

} // namespace
} // namespace zelqor::nfc
