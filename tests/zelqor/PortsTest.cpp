#include "Ports.h"

#include <gtest/gtest.h>

#include <map>

namespace zelqor {
namespace {

TEST(Ports, EnvironmentNamesWhatStandsBehindAPort)
{
    const std::map<std::string, std::string> variables{{"ZELQOR_COM2", "simulator"},
                                                       {"ZELQOR_COM3", "/dev/ttyUSB0"},
                                                       {"ZELQOR_COM4", "Simulator"}};
    const Environment environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    const struct
    {
        std::uint16_t port;
        std::optional<PortTarget> expected;
    } cases[] = {
        {0, std::nullopt},
        {1, PortTarget{false, "/dev/ttyS0"}},
        {2, PortTarget{true, ""}},
        {3, PortTarget{false, "/dev/ttyUSB0"}},
        {4, PortTarget{false, "Simulator"}},
        {5, std::nullopt},
    };
    for (const auto& portCase : cases) {
        SCOPED_TRACE(portCase.port);
        const std::optional<PortTarget> target = resolvePort(portCase.port, environment);
        ASSERT_EQ(target.has_value(), portCase.expected.has_value());
        if (target) {
            EXPECT_EQ(target->simulator, portCase.expected->simulator);
            EXPECT_EQ(target->device, portCase.expected->device);
        }
    }
}

TEST(Ports, UnsetPortsUseTheConventionalDevices)
{
    const Environment empty = [](const std::string&) { return std::optional<std::string>(); };
    for (std::uint16_t port = 1; port <= 4; ++port) {
        EXPECT_EQ(resolvePort(port, empty)->device, "/dev/ttyS" + std::to_string(port - 1));
    }
}

} // namespace
} // namespace zelqor
