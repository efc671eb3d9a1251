// Proxmark3's emulator memory: a line of 32 hex digits a block, '#' comments; 64 lines of a 1K,
// 20 of a Mini, 256 of a 4K.
#include "FormatText.h"
#include "Formats.h"

#include "mifare/Types.h"

namespace jobs::formats {
namespace {

CardImage parseEml(std::string_view content, const std::string& fileName)
{
    // Read as the largest card, then cut to the layout the number of blocks names.
    CardImage wide(mifare::kClassic4K);
    std::size_t block = 0;
    std::size_t firstExtraLine = 0;
    const auto lines = linesOf(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = trimmed(lines[index]);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Blocks past the largest card are counted only, to name the first of them.
        if (block >= mifare::kMostBlocks) {
            firstExtraLine = firstExtraLine == 0 ? index + 1 : firstExtraLine;
            ++block;
            continue;
        }
        if (!parseBlockText(line, {}, wide, block)) {
            fail(fileName, index + 1,
                 "block " + std::to_string(block) + " " +
                     hexProblem(line, mifare::kBlockHexDigits));
        }
        ++block;
    }
    if (firstExtraLine != 0) {
        fail(fileName, firstExtraLine,
             "a block past 255; the largest card, a MIFARE Classic 4K, has 256");
    }
    const auto layout = layoutOfBlocks(block);
    if (!layout) {
        failWhole(fileName, "holds " + std::to_string(block) + " blocks, a card's memory holds " +
                                countsText());
    }
    CardImage image = withLayout(wide, *layout);
    checkBlock0(fileName, 0, image);
    return image;
}

std::string renderEml(const CardImage& image)
{
    if (!image.complete()) {
        throw FileError(partialCardError(image, emlFormat().name));
    }
    std::string text;
    for (std::size_t block = 0; block < image.layout().blockCount(); ++block) {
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
