#include "zelqor/Ports.h"
#include "zelqor/Backends.h"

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

TEST(Ports, EnvironmentNamesASchemeAndAnAddress)
{
    const struct
    {
        const char* mapping; // nullptr: unset
        std::uint16_t port;
        std::optional<PortTarget> expected;
    } cases[] = {
        {"simulator", 0, std::nullopt},
        {"simulator", 5, std::nullopt},
        {"simulator", 2, PortTarget{"simulator", ""}},
        // Unset, COM1 is the reader the library finds, never a serial line on a guess.
        {nullptr, 1, PortTarget{"first-found", "ZELQOR_COM1"}},
        {"", 1, PortTarget{"first-found", "ZELQOR_COM1"}},
        // Past COM1 an unset port maps to nothing, never to a console or a modem's line.
        {nullptr, 4, PortTarget{"unmapped", "ZELQOR_COM4"}},
        {"", 2, PortTarget{"unmapped", "ZELQOR_COM2"}},
        {"/dev/ttyS0", 1, PortTarget{"serial", "/dev/ttyS0"}},
        {"pcsc", 3, PortTarget{"pcsc", "pcsc"}},
        {"pcsc:ACR1252", 2, PortTarget{"pcsc", "pcsc:ACR1252"}},
        {"/dev/ttyUSB0", 3, PortTarget{"serial", "/dev/ttyUSB0"}},
        {"/dev/pts/7", 1, PortTarget{"serial", "/dev/pts/7"}},
        // A scheme is what precedes the first colon; the address keeps the whole mapping.
        {"pn532_uart:/dev/ttyUSB0:115200", 1,
         PortTarget{"pn532_uart", "pn532_uart:/dev/ttyUSB0:115200"}},
        {"acr122_usb", 1, PortTarget{"acr122_usb", "acr122_usb"}},
        {"pn53x_usb:001:004", 1, PortTarget{"pn53x_usb", "pn53x_usb:001:004"}},
        // Only the exact name means the simulator.
        {"Simulator", 1, PortTarget{"Simulator", "Simulator"}},
    };
    for (const auto& portCase : cases) {
        SCOPED_TRACE(testing::Message() << (portCase.mapping ? portCase.mapping : "(unset)")
                                        << " on COM" << portCase.port);
        std::map<std::string, std::string> variables;
        if (portCase.mapping != nullptr) {
            variables["ZELQOR_COM" + std::to_string(portCase.port)] = portCase.mapping;
        }
        EXPECT_EQ(resolvePort(portCase.port, environmentOf(variables)), portCase.expected);
    }
}

TEST(Backends, ASchemeFindsItsOwnRowBeforeTheCatchAll)
{
    const BackendTable table{{"serial", nullptr}, {kAnyScheme, nullptr}, {"pcsc", nullptr}};
    EXPECT_EQ(backendFor(table, "serial"), &table[0]);
    EXPECT_EQ(backendFor(table, "pcsc"), &table[2]);
    EXPECT_EQ(backendFor(table, "acr122_usb"), &table[1]);
    const BackendTable withoutCatchAll{{"serial", nullptr}};
    EXPECT_EQ(backendFor(withoutCatchAll, "acr122_usb"), nullptr);
    EXPECT_EQ(backendFor({}, "serial"), nullptr);
}

} // namespace
} // namespace zelqor
