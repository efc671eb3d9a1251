// The simulated reader with a card of each layout, as ZELQOR_SIM_CARD chooses it: the scenario
// every backend runs (tests/zelqor/backends/LayoutScenario.h), on a library of its own.
#include "zelqor/Library.h"

#include "tests/zelqor/backends/LayoutScenario.h"

#include <map>

namespace zelqor_test {
namespace {

class SimulatedLayout : public testing::TestWithParam<LayoutCase>
{
protected:
    // A library whose simulator holds a card of `card`, connected.
    void connect(const char* card)
    {
        m_variables = {{"ZELQOR_COM1", "simulator"}, {"ZELQOR_SIM_CARD", card}};
        m_library = std::make_unique<zelqor::Library>(
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = m_variables.find(name);
                return found == m_variables.end() ? std::nullopt : std::optional(found->second);
            });
        ASSERT_EQ(m_library->init(1, kReaderBaud), ZELQOR_OK);
    }

    LayoutCalls calls()
    {
        zelqor::Library& library = *m_library;
        return {
            [&](std::uint8_t mode, zelqor_card_layout* layout) {
                return library.openCard(mode, layout);
            },
            [&](zelqor_card_info* info) { return library.cardInfo(info); },
            [&](std::uint8_t type, std::uint8_t sector, const std::uint8_t* key) {
                return library.downloadAnyKey(type, sector, key);
            },
            [&](std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key) {
                return library.authenticateSector(mode, sector, key);
            },
            [&](std::uint8_t mode, std::uint8_t block, const std::uint8_t* key) {
                return library.authenticateBlock(mode, block, key);
            },
            [&](std::uint8_t block, std::uint8_t* data) { return library.readBlock(block, data); },
            [&](std::uint8_t block, const std::uint8_t* data) {
                return library.writeBlock(block, data);
            },
            [&](std::uint8_t block, std::uint32_t value) {
                return library.incrementBlock(block, value);
            },
            [&](std::uint8_t block, std::uint32_t value) {
                return library.decrementBlock(block, value);
            },
            [&](std::uint8_t mode, std::uint32_t* serial) { return library.card(mode, serial); },
            [&](std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key) {
                return library.loadKey(mode, sector, key);
            },
            [&](std::uint8_t block, std::uint8_t* data) { return library.read(block, data); },
        };
    }

    std::map<std::string, std::string> m_variables;
    std::unique_ptr<zelqor::Library> m_library;
};

TEST_P(SimulatedLayout, OpensItsBlocksAndNoneBeyond)
{
    ASSERT_NO_FATAL_FAILURE(connect(GetParam().card));
    checkLayout(calls(), GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimulatedLayout, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.card);
                         });

TEST_F(SimulatedLayout, FourKBlock255AndSector39AuthenticateReadWriteAndChangeValues)
{
    ASSERT_NO_FATAL_FAILURE(connect("4k"));
    checkFourK(calls(), true);
}

TEST_F(SimulatedLayout, AnUnknownCardIsASettingsError)
{
    m_variables = {{"ZELQOR_COM1", "simulator"}, {"ZELQOR_SIM_CARD", "2k"}};
    zelqor::Library library([this](const std::string& name) -> std::optional<std::string> {
        const auto found = m_variables.find(name);
        return found == m_variables.end() ? std::nullopt : std::optional(found->second);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(library.init(1, kReaderBaud), ZELQOR_ERR_SETTINGS);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ZELQOR_SIM_CARD=2k"), std::string::npos);
}

} // namespace
} // namespace zelqor_test
