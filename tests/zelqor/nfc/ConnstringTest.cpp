// What libnfc is told for each mapping of a port: the port's scheme and address turned into a
// connstring, with the window's speed where a PN532 on a serial line takes one.
#include "zelqor/nfc/Connstring.h"
#include "zelqor/Ports.h"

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
        {"/dev/ttyS0", 1, 115200, "pn532_uart:/dev/ttyS0:115200"},
        {"/dev/ttyS0", 1, 9600, "pn532_uart:/dev/ttyS0:9600"},
        // A bare device path is a PN532 on that line, at the window's speed.
        {"/dev/ttyUSB0", 3, 115200, "pn532_uart:/dev/ttyUSB0:115200"},
        {"/dev/pts/7", 1, 57600, "pn532_uart:/dev/pts/7:57600"},
        {"pn532_uart:/dev/ttyUSB0", 1, 38400, "pn532_uart:/dev/ttyUSB0:38400"},
        // A connstring's own speed wins over the window's.
        {"pn532_uart:/dev/ttyUSB0:115200", 1, 9600, "pn532_uart:/dev/ttyUSB0:115200"},
        // Colons in a by-path name are no speed: the window's is added.
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 2, 9600,
         "pn532_uart:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:9600"},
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

TEST(Connstring, TheDeviceAndSpeedOfEveryDriverThatNamesADevice)
{
    constexpr const char* kByPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    const struct
    {
        std::string connstring;
        std::string driver, path, speed;
        Bus bus;
    } cases[] = {
        {"pn532_uart:/dev/ttyUSB0:115200", kPn532UartDriver, "/dev/ttyUSB0", "115200", Bus::Serial},
        {"pn532_uart:/dev/pts/3", kPn532UartDriver, "/dev/pts/3", "", Bus::Serial},
        {"pn532_uart:/dev/pts/3:9600", kPn532UartDriver, "/dev/pts/3", "9600", Bus::Serial},
        // A by-path name holds colons; only a last part of digits is a speed.
        {std::string("pn532_uart:") + kByPath, kPn532UartDriver, kByPath, "", Bus::Serial},
        {std::string("pn532_uart:") + kByPath + ":38400", kPn532UartDriver, kByPath, "38400",
         Bus::Serial},
        {"arygon:/dev/ttyUSB1:9600", "arygon", "/dev/ttyUSB1", "9600", Bus::Serial},
        {"acr122s:/dev/ttyUSB2", "acr122s", "/dev/ttyUSB2", "", Bus::Serial},
        {"pn532_spi:/dev/spidev0.0:500000", "pn532_spi", "/dev/spidev0.0", "500000", Bus::Spi},
        // The I2C driver takes no speed: a last part of digits is the path's own.
        {"pn532_i2c:/dev/i2c-1", "pn532_i2c", "/dev/i2c-1", "", Bus::I2c},
        {"pn532_i2c:/dev/i2c:1", "pn532_i2c", "/dev/i2c:1", "", Bus::I2c},
    };
    for (const auto& connstringCase : cases) {
        SCOPED_TRACE(connstringCase.connstring);
        const std::optional<NamedDevice> device = namedDeviceOf(connstringCase.connstring);
        ASSERT_TRUE(device.has_value());
        EXPECT_EQ(device->driver, connstringCase.driver);
        EXPECT_EQ(device->path, connstringCase.path);
        EXPECT_EQ(device->speed, connstringCase.speed);
        EXPECT_EQ(device->bus, connstringCase.bus);
        EXPECT_EQ(device->connstringFor(device->path), connstringCase.connstring);
    }
    for (const char* noDevice : {"acr122_usb", "pn53x_usb:001:004", "acr122_pcsc:ACS ACR122U"}) {
        EXPECT_FALSE(namedDeviceOf(noDevice).has_value()) << noDevice;
    }
    const std::optional<NamedDevice> byPath =
        namedDeviceOf(std::string("pn532_uart:") + kByPath + ":115200");
    ASSERT_TRUE(byPath.has_value());
    EXPECT_EQ(byPath->connstringFor("/dev/ttyUSB0"), "pn532_uart:/dev/ttyUSB0:115200");
}

} // namespace
} // namespace zelqor::nfc
