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
    std::size_t firstExtraLine = 0;
    const auto lines = linesOf(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = trimmed(lines[index]);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Blocks past 63 are counted only, to tell a 4K's memory from a stray line.
        if (block >= mifare::kBlockCount) {
            firstExtraLine = firstExtraLine == 0 ? index + 1 : firstExtraLine;
            ++block;
            continue;
        }
        if (!parseBlockText(line, {}, image, block)) {
            fail(fileName, index + 1,
                 "block " + std::to_string(block) + " " + hexProblem(line, 2 * mifare::kBlockSize));
        }
        ++block;
    }
    for (const mifare::Layout& other : {mifare::kClassicMini, mifare::kClassic4K}) {
        if (block == other.blockCount()) {
            failWhole(fileName,
                      "holds " + std::to_string(block) + " blocks: " + notSupported(other));
        }
    }
    if (firstExtraLine != 0) {
        fail(fileName, firstExtraLine, "a 65th block; a 1K card has 64");
    }
    refuseOtherBlock0(fileName, 0, image);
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
