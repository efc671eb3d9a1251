// nfc-mfclassic's and mfoc's dump (.mfd), Proxmark3's .bin: the card's bytes in order, 320 of a
// Mini, 1024 of a 1K, 4096 of a 4K; the size is the layout.
#include "FormatText.h"
#include "Formats.h"

namespace jobs::formats {
namespace {

CardImage parseRaw(std::string_view content, const std::string& fileName)
{
    const auto layout = content.size() % mifare::kBlockSize == 0
                            ? layoutOfBlocks(content.size() / mifare::kBlockSize)
                            : std::nullopt;
    if (!layout) {
        failWhole(fileName, "holds " + std::to_string(content.size()) + " bytes, a dump holds " +
                                countsText(mifare::kBlockSize));
    }
    CardImage image(*layout);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image.setByte(i, static_cast<std::uint8_t>(content[i]));
    }
    checkBlock0(fileName, 0, image);
    return image;
}

std::string renderRaw(const CardImage& image)
{
    if (!image.complete()) {
        throw FileError(partialCardError(image, rawFormat().name));
    }
    std::string content(image.size(), '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        content[i] = static_cast<char>(*image.byte(i));
    }
    return content;
}

constexpr std::string_view kNames[] = {"mfd", "bin"};
constexpr std::string_view kQuietNames[] = {"raw", "dump"};

} // namespace

const DumpFormat& rawFormat()
{
    static const DumpFormat row{
        .name = "mfd",
        .names = kNames,
        .quietNames = kQuietNames,
        .description = "the card's raw bytes, as nfc-mfclassic and mfoc write them",
        .saysUnknown = false,
        .holds = {},
        .parse = parseRaw,
        .render = renderRaw,
    };
    return row;
}

} // namespace jobs::formats
