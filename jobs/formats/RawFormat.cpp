// nfc-mfclassic's and mfoc's dump (.mfd), Proxmark3's .bin: the card's 1024 bytes in order.
#include "FormatText.h"
#include "Formats.h"

namespace jobs::formats {
namespace {

CardImage parseRaw(std::string_view content, const std::string& fileName)
{
    const std::string held = "holds " + std::to_string(content.size()) + " bytes";
    for (const mifare::Layout& other : {mifare::kClassicMini, mifare::kClassic4K}) {
        if (content.size() == other.blockCount() * mifare::kBlockSize) {
            failWhole(fileName, held + ": " + notSupported(other));
        }
    }
    if (content.size() != mifare::kMemorySize) {
        failWhole(fileName, held + ", a dump of a 1K card holds exactly 1024");
    }
    CardImage image;
    for (std::size_t i = 0; i < mifare::kMemorySize; ++i) {
        image.setByte(i, static_cast<std::uint8_t>(content[i]));
    }
    refuseOtherBlock0(fileName, 0, image);
    return image;
}

std::string renderRaw(const CardImage& image)
{
    if (!image.complete()) {
        throw FileError(partialCardError(image, rawFormat().name));
    }
    std::string content(mifare::kMemorySize, '\0');
    for (std::size_t i = 0; i < mifare::kMemorySize; ++i) {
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
        .description = "raw 1024 bytes, as nfc-mfclassic and mfoc write them",
        .saysUnknown = false,
        .holds = {},
        .parse = parseRaw,
        .render = renderRaw,
    };
    return row;
}

} // namespace jobs::formats
