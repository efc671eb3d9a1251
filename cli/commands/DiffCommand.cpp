// diff: two dumps of any formats, block by block.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/FileOptions.h"
#include "jobs/FileFormats.h"
#include "mifare/HexText.h"

#include <algorithm>
#include <iostream>

namespace cli {
namespace {

using nlohmann::json;

struct DiffOptions
{
    std::string first;
    std::string second;
    std::string from; // a's format, if not by its name
    std::string to;   // b's
};

// A block as hex, "--" for each unknown byte.
std::string shownBlock(const jobs::CardImage& image, std::size_t block)
{
    if (!image.layout().holdsBlock(block)) {
        return "(no such block)";
    }
    std::string text;
    for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
        const auto value = image.byte(block * mifare::kBlockSize + i);
        text += value ? mifare::hexOf(&*value, 1) : "--";
    }
    return text;
}

class DiffCommand : public Command
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_option("a", m_options.first)->required()->check(CLI::ExistingFile);
        command.add_option("b", m_options.second)->required()->check(CLI::ExistingFile);
        command.add_option("--from", m_options.from, "a's format, if not by its name");
        command.add_option("--to", m_options.to, "b's format, if not by its name");
    }
    int run(const SharedOptions& shared) override;

private:
    DiffOptions m_options;
};

int DiffCommand::run(const SharedOptions& shared)
{
    const jobs::CardImage first =
        jobs::loadImage(m_options.first, &formatOf(m_options.first, m_options.from, "--from"));
    const jobs::CardImage second =
        jobs::loadImage(m_options.second, &formatOf(m_options.second, m_options.to, "--to"));
    std::size_t differing = 0;
    json blocks = json::array();
    if (first.layout() != second.layout()) {
        ++differing;
        if (!shared.json) {
            std::cout << "card: " << first.layout().name() << " / " << second.layout().name()
                      << "\n";
        }
    }
    const std::size_t blockCount =
        std::max(first.layout().blockCount(), second.layout().blockCount());
    for (std::size_t block = 0; block < blockCount; ++block) {
        const std::string a = shownBlock(first, block);
        const std::string b = shownBlock(second, block);
        if (a == b) {
            continue;
        }
        ++differing;
        blocks.push_back({{"block", block}, {"a", a}, {"b", b}});
        if (!shared.json) {
            std::cout << "block " << (block < 10 ? " " : "") << block << ": " << a << "\n"
                      << "          " << b << "\n";
        }
    }
    const jobs::CardFacts idA = first.identityOrBlock0();
    const jobs::CardFacts idB = second.identityOrBlock0();
    if (!idA.uid.empty() && !idB.uid.empty() && idA.uid != idB.uid) {
        ++differing;
        if (!shared.json) {
            std::cout << "UID: " << uidText(idA) << " / " << uidText(idB) << "\n";
        }
    }
    if (shared.json) {
        std::cout << json{{"differences", differing}, {"blocks", blocks}}.dump() << std::endl;
    } else if (differing == 0) {
        std::cout << "the same card\n";
    }
    return differing == 0 ? kSuccess : kPartial;
}

} // namespace

CommandRow diffCommand()
{
    return {"diff",
            "compare two dumps, any formats",
            {{"diff card.mct copy.nfc", "the blocks that differ, unknown bytes as --; exit 1 "
                                        "when any does"},
             {"--json diff before.mfd after.mfd", "the differences as one JSON object"}},
            [] { return std::make_unique<DiffCommand>(); }};
}

} // namespace cli
