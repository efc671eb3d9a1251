/*
 * Builds the simulator's backend row around a KeptCard that every reader of the row shares. The
 * first reader() reads the settings once, keeping either the card or the error text, and the
 * environment is never read again. Each reader() returns a new SimulatedReader on that same card,
 * or on no card together with the stored problem.
 */
#include "zelqor/sim/SimulatorRow.h"

#include "zelqor/sim/SimulatedReader.h"
#include "zelqor/sim/SimulatorSettings.h"

#include <memory>
#include <optional>
#include <string>

namespace zelqor::sim {
namespace {

// What the row keeps from the first connection on: the card, or why the settings give none.
class KeptCard
{
public:
    explicit KeptCard(Environment environment) : m_environment(std::move(environment)) {}

    std::unique_ptr<Backend> reader()
    {
        // Once either member is set, this block is skipped. A set m_problem marks settings that
        // failed, as distinct from settings not yet read.
        if (!m_card && !m_problem) {
            const SimulatorSettings settings = SimulatorSettings::fromEnvironment(m_environment);
            if (settings.valid()) {
                m_card = std::make_shared<simcard::MifareClassicCard>(settings.memory(),
                                                                      settings.uidSize());
                m_card->setMagic(settings.magic());
            } else {
                m_problem = settings.error();
            }
        }
        return std::make_unique<SimulatedReader>(m_card, m_problem.value_or(std::string()));
    }

private:
    Environment m_environment;
    std::shared_ptr<simcard::MifareClassicCard> m_card;
    std::optional<std::string> m_problem;
};

} // namespace

BackendRow simulatorRow(Environment environment)
{
    const auto kept = std::make_shared<KeptCard>(std::move(environment));
    // The lambda holds the KeptCard by shared pointer, so every copy of the row keeps the one
    // card. The PortTarget is ignored.
    return {kSimulatorScheme, [kept](const PortTarget&) { return kept->reader(); }};
}

} // namespace zelqor::sim
