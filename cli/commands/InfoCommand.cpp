// info: what the card in the field says of itself.
#include "cli/Command.h"
#include "mifare/HexText.h"

namespace cli {
namespace {

using nlohmann::json;

class InfoCommand : public CardCommand
{
public:
    void addOptions(CLI::App&) override {}

protected:
    JobResult onCard(Session&, const SharedOptions&, const jobs::CardFacts& identity) override
    {
        JobResult result;
        // A PC/SC reader shows neither ATQA nor SAK: said so, never shown as zeros.
        const std::string atqa = identity.atqa ? mifare::hexOf(*identity.atqa) : std::string();
        const std::string sak = identity.sak ? mifare::hexOf(&*identity.sak, 1) : std::string();
        const auto shown = [](const std::string& value) {
            return value.empty() ? std::string("not reported") : value;
        };
        const auto field = [](const std::string& value) {
            return value.empty() ? json(nullptr) : json(value);
        };
        result.line = "UID " + uidText(identity) + ", ATQA " + shown(atqa) + ", SAK " + shown(sak) +
                      ", MIFARE Classic 1K";
        result.data["uid"] = uidText(identity);
        result.data["type"] = "MIFARE Classic 1K";
        result.data["atqa"] = field(atqa);
        result.data["sak"] = field(sak);
        return result;
    }
};

} // namespace

CommandRow infoCommand()
{
    return {"info",
            "UID, ATQA, SAK and type of the card in the field",
            {{"info", "the card on the reader COM1 maps to"},
             {"--reader simulator info", "the built-in simulated reader's card"},
             {"--json --each info", "one JSON line for each card presented, until Ctrl-C"}},
            [] { return std::make_unique<InfoCommand>(); }};
}

} // namespace cli
