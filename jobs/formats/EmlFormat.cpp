// Proxmark3's emulator memory: 64 lines of 32 hex digits, '#' comments.
#include "FormatText.h"
#include "Formats.h"

#include "mifare/Types.h"

namespace jobs::formats {
namespace {

CardImage parseEml(std::string_view content, const std::string& fileName)
{
    CardImage image;
    std::size_t block = 0;
    const auto lines = linesOf(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = trimmed(lines[index]);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (block == mifare::kBlockCount) {
            fail(fileName, index + 1, "a 65th block; a 1K card has 64");
        }
        if (!parseBlockText(line, {}, image, block)) {
            fail(fileName, index + 1,
                 "block " + std::to_string(block) + " " + hexProblem(line, 2 * mifare::kBlockSize));
        }
        ++block;
    }
    if (block != mifare::kBlockCount) {
        failWhole(fileName,
                  "holds " + std::to_string(block) + " blocks, a 1K card's memory holds 64");
    }
    return image;
}

std::string renderEml(const CardImage& image)
{
    if (!image.complete()) {
        throw FileError(partialCardError(image, emlFormat().name));
    }
    std::string text;
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        text += blockText(image, block, {}, "") + "\n";
    }
    return text;
}

constexpr std::string_view kNames[] = {"eml"};

} // namespace

const DumpFormat& emlFormat()
{
    static const DumpFormat row{
        .name = "eml",
        .names = kNames,
        .quietNames = {},
        .description = "Proxmark3's emulator memory",
        .saysUnknown = false,
        .holds = {},
        .parse = parseEml,
        .render = renderEml,
    };
    return row;
}

} // namespace jobs::formats
