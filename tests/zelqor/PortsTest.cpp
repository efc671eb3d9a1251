#include "Ports.h"

#include <gtest/gtest.h>

#include <map>

namespace zelqor {
namespace {

Environment environmentOf(const std::map<std::string, std::string>& variables)
{
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

TEST(Ports, EnvironmentNamesWhatStandsBehindAPort)
{
    const struct
    {
        const char* mapping; // nullptr: unset
        std::uint16_t port;
        std::int32_t baud;
        std::optional<PortTarget> expected;
    } cases[] = {
        {"simulator", 0, 9600, std::nullopt},
        {"simulator", 5, 9600, std::nullopt},
        {"simulator", 2, 9600, PortTarget{true, ""}},
        {nullptr, 1, 115200, PortTarget{false, "pn532_uart:/dev/ttyS0:115200"}},
        {nullptr, 4, 9600, PortTarget{false, "pn532_uart:/dev/ttyS3:9600"}},
        // A bare device path is a PN532 on that line, at the window's speed.
        {"/dev/ttyUSB0", 3, 115200, PortTarget{false, "pn532_uart:/dev/ttyUSB0:115200"}},
        {"/dev/pts/7", 1, 57600, PortTarget{false, "pn532_uart:/dev/pts/7:57600"}},
        {"pn532_uart:/dev/ttyUSB0", 1, 38400, PortTarget{false, "pn532_uart:/dev/ttyUSB0:38400"}},
        // A connstring's own speed wins over the window's.
        {"pn532_uart:/dev/ttyUSB0:115200", 1, 9600,
         PortTarget{false, "pn532_uart:/dev/ttyUSB0:115200"}},
        // Other drivers take no speed.
        {"acr122_usb", 1, 9600, PortTarget{false, "acr122_usb"}},
        {"pn53x_usb:001:004", 1, 9600, PortTarget{false, "pn53x_usb:001:004"}},
        {"acr122_pcsc:ACS ACR122U PICC Interface 00 00", 1, 9600,
         PortTarget{false, "acr122_pcsc:ACS ACR122U PICC Interface 00 00"}},
        // Only the exact name means the simulator.
        {"Simulator", 1, 9600, PortTarget{false, "Simulator"}},
    };
    for (const auto& portCase : cases) {
        SCOPED_TRACE(testing::Message() << (portCase.mapping ? portCase.mapping : "(unset)")
                                        << " on COM" << portCase.port);
        std::map<std::string, std::string> variables;
        if (portCase.mapping != nullptr) {
            variables["ZELQOR_COM" + std::to_string(portCase.port)] = portCase.mapping;
        }
        const std::optional<PortTarget> target =
            resolvePort(portCase.port, portCase.baud, environmentOf(variables));
        ASSERT_EQ(target.has_value(), portCase.expected.has_value());
        if (target) {
            EXPECT_EQ(target->simulator, portCase.expected->simulator);
            EXPECT_EQ(target->connstring, portCase.expected->connstring);
        }
    }
}

TEST(Ports, SerialDeviceOfAConnstring)
{
    EXPECT_EQ(serialDeviceOf("pn532_uart:/dev/ttyUSB0:115200"), "/dev/ttyUSB0");
    EXPECT_EQ(serialDeviceOf("pn532_uart:/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(serialDeviceOf("acr122_usb"), "");
    EXPECT_EQ(serialDeviceOf("pn53x_usb:001:004"), "");
}

} // namespace
} // namespace zelqor
