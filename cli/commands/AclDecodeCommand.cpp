// acl decode: a trailer's access bytes in words.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "jobs/AccessRules.h"
#include "mifare/HexText.h"
#include "mifare/Layout.h"

#include <iostream>
#include <string>
#include <vector>

namespace cli {
namespace {

using nlohmann::json;

struct AclDecodeOptions
{
    // Trailer bytes 6 to 8, or 6 to 9: "FF078069", or spaced as Proxmark3 and Flipper print
    // them, in one word or several.
    std::vector<std::string> accessWords;
    // 16: the groups of a 4K's large sector, 5 blocks each.
    std::size_t sectorSize = mifare::kSmallSectorBlocks;
};

// The blocks of a large sector a group rules: "5-9", or "15" for the trailer's.
std::string largeGroupBlocks(std::size_t group)
{
    if (group + 1 == mifare::kBlocksPerSector) {
        return std::to_string(mifare::kLargeSectorBlocks - 1);
    }
    const std::size_t first = group * mifare::kLargeSectorBlocksPerGroup;
    return std::to_string(first) + "-" +
           std::to_string(first + mifare::kLargeSectorBlocksPerGroup - 1);
}

// "block 1", or in a large sector "blocks 5-9"; the trailer's group is the last.
std::string groupName(std::size_t group, std::size_t sectorSize)
{
    const bool large = sectorSize == mifare::kLargeSectorBlocks;
    if (group + 1 == mifare::kBlocksPerSector) {
        return large ? "trailer (block " + largeGroupBlocks(group) + ")" : "trailer";
    }
    return large ? "blocks " + largeGroupBlocks(group) : "block " + std::to_string(group);
}

std::string joinedWords(const std::vector<std::string>& words)
{
    std::string joined;
    for (const std::string& word : words) {
        for (const char c : word) {
            if (c != ' ' && c != '\t') {
                joined += c;
            }
        }
    }
    return joined;
}

class AclDecodeCommand : public Command
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_option("bytes", m_options.accessWords, "e.g. FF078069 or FF 07 80 69")
            ->required();
        command
            .add_option("--sector-size", m_options.sectorSize,
                        "16 for a 4K's sectors 32 to 39, whose groups rule 5 blocks each")
            ->check(CLI::IsMember({mifare::kSmallSectorBlocks, mifare::kLargeSectorBlocks}));
    }
    int run(const SharedOptions& shared) override;

private:
    AclDecodeOptions m_options;
};

int AclDecodeCommand::run(const SharedOptions& shared)
{
    const std::string accessHex = joinedWords(m_options.accessWords);
    const auto bytes = mifare::bytesOfHex(accessHex);
    if (!bytes || (bytes->size() != 3 && bytes->size() != 4)) {
        throw Failure(kBadInput, "acl decode " + accessHex +
                                     ": not 3 or 4 bytes of hex (trailer bytes 6 to 9)");
    }
    const jobs::AccessField field{(*bytes)[0], (*bytes)[1], (*bytes)[2],
                                  bytes->size() == 4 ? (*bytes)[3] : std::uint8_t{0}};
    const jobs::TrailerRisk risk = jobs::assessTrailer(field);
    const jobs::Conditions conditions = jobs::conditionsOf(field);
    json data{{"access", mifare::hexOf(field.data(), bytes->size())},
              {"consistent", !risk.inconsistent}};
    if (risk.inconsistent) {
        // Bytes no card holds: bad input, one line on stderr and, under --json, one object that
        // says what was decoded and why it ends.
        const std::string error = "acl decode: " + risk.describe();
        std::cerr << "ostrel-card: " << error << "\n";
        if (shared.json) {
            data["error"] = error;
            data["exit"] = int(kBadInput);
            std::cout << data.dump() << std::endl;
        }
        return kBadInput;
    }
    json blocks = json::array();
    for (std::size_t block = 0; block < mifare::kBlocksPerSector; ++block) {
        const bool trailer = block + 1 == mifare::kBlocksPerSector;
        const std::string text = trailer ? jobs::trailerConditionText(conditions[block])
                                         : jobs::dataConditionText(conditions[block]);
        const std::string digits = jobs::conditionDigits(conditions[block]);
        const std::string name = groupName(block, m_options.sectorSize);
        blocks.push_back({{"block", block}, {"condition", digits}, {"text", text}});
        if (m_options.sectorSize == mifare::kLargeSectorBlocks) {
            blocks.back()["blocks"] = largeGroupBlocks(block);
        }
        if (!shared.json) {
            std::cout << name << " (" << digits << "): " << text << "\n";
        }
    }
    if (!risk.safe() && !shared.json) {
        std::cout << "warning: " << risk.describe() << "\n";
    }
    data["blocks"] = blocks;
    data["permanent"] = risk.describe();
    if (shared.json) {
        std::cout << data.dump() << std::endl;
    }
    return kSuccess;
}

} // namespace

CommandRow aclDecodeCommand()
{
    return {"acl decode",
            "trailer bytes 6..8 (or 6..9) in words",
            {{"acl decode FF078069", "the factory trailer's conditions, a block a line"},
             {"--json acl decode 7F0788", "bytes 6 to 8 alone, as one JSON object"},
             {"acl decode FF078069 --sector-size 16",
              "the same for a 4K's large sector: blocks 0-4, 5-9, 10-14 and the trailer"}},
            [] { return std::make_unique<AclDecodeCommand>(); }};
}

} // namespace cli
