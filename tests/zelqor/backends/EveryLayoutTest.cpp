// The calls for every layout on each backend whose card takes the reader's --card: a 1K, a 4K
// and a Mini, each with its own SAK, ATQA and ATR. The simulator's card, which lives as long as
// the process, runs the same scenario in tests/zelqor/sim.
#include "BackendCase.h"
#include "LayoutScenario.h"

#include <tuple>

namespace zelqor_test {
namespace {

class EveryLayout : public BackendTest,
                    public testing::WithParamInterface<std::tuple<BackendCase, LayoutCase>>
{
protected:
    const BackendCase& backendCase() const override { return std::get<0>(GetParam()); }
};

TEST_P(EveryLayout, OpensItsBlocksAndNoneBeyond)
{
    const LayoutCase& card = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(connect({"--card", card.card}));
    checkLayout(cInterfaceCalls(), card, backendCase().atqaAndSak);
}

INSTANTIATE_TEST_SUITE_P(Library, EveryLayout,
                         testing::Combine(testing::ValuesIn(backendsWithTheirOwnCard()),
                                          testing::ValuesIn(kLayoutCases)),
                         [](const testing::TestParamInfo<EveryLayout::ParamType>& info) {
                             return std::string(std::get<1>(info.param).card) + "_" +
                                    onBackend(std::get<0>(info.param));
                         });

class FourK : public OnEachBackend
{
};

TEST_P(FourK, Block255AndSector39AuthenticateReadWriteAndChangeValues)
{
    ASSERT_NO_FATAL_FAILURE(connect({"--card", "4k"}));
    checkFourK(cInterfaceCalls(), GetParam().valueCommands);
}

INSTANTIATE_TEST_SUITE_P(Library, FourK, testing::ValuesIn(backendsWithTheirOwnCard()),
                         backendCaseName);

} // namespace
} // namespace zelqor_test
