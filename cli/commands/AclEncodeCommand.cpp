// acl encode: the access bytes for four conditions.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/FileOptions.h"
#include "jobs/AccessRules.h"
#include "mifare/HexText.h"

#include <iostream>

namespace cli {
namespace {

struct AclEncodeOptions
{
    std::vector<std::string> conditions; // C1C2C3 of blocks 0, 1, 2 and the trailer
    std::string generalByte = "69";
};

class AclEncodeCommand : public Command
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_option("conditions", m_options.conditions, "blocks 0, 1, 2, trailer")
            ->required();
        command.add_option("--byte", m_options.generalByte, "byte 9 (default 69)");
    }
    int run(const SharedOptions& shared) override;

private:
    AclEncodeOptions m_options;
};

int AclEncodeCommand::run(const SharedOptions& shared)
{
    if (m_options.conditions.size() != mifare::kBlocksPerSector) {
        throw Failure(kBadInput, "acl encode: give four conditions C1C2C3, blocks 0 to 2 and the "
                                 "trailer, e.g. 000 000 000 001");
    }
    jobs::Conditions conditions{};
    for (std::size_t block = 0; block < mifare::kBlocksPerSector; ++block) {
        const auto condition = jobs::conditionOfDigits(m_options.conditions[block]);
        if (!condition) {
            throw Failure(kBadInput, "acl encode: " + m_options.conditions[block] +
                                         " is not three binary digits C1C2C3");
        }
        conditions[block] = *condition;
    }
    const jobs::AccessField field =
        jobs::accessFieldOf(conditions, fillByte(m_options.generalByte));
    const jobs::TrailerRisk risk = jobs::assessTrailer(field);
    if (shared.json) {
        std::cout << nlohmann::json{{"access", mifare::hexOf(field)},
                                    {"permanent", risk.describe()}}
                         .dump()
                  << std::endl;
    } else {
        std::cout << mifare::hexOf(field) << "\n";
        if (!risk.safe()) {
            std::cerr << "ostrel-card: warning: " << risk.describe() << "\n";
        }
    }
    return kSuccess;
}

} // namespace

CommandRow aclEncodeCommand()
{
    return {"acl encode",
            "bytes from four conditions C1C2C3",
            {{"acl encode 000 000 000 001", "the factory access bytes, FF078069"},
             {"acl encode 000 000 000 011 --byte 00",
              "Key B alone writes the trailer, byte 9 as 00: 7F078800"}},
            [] { return std::make_unique<AclEncodeCommand>(); }};
}

} // namespace cli
