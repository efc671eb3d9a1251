// One dump format's parser, built once a format with OSTREL_FUZZ_FORMAT naming it: whatever the
// input, it is refused with a FileError or read; a card read is written by every format that
// can hold it and read back the same, bytes, unknown bytes and the card data the format keeps.
#include "FuzzInput.h"
#include "jobs/FileFormats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzz::require;
using jobs::CardImage;
using jobs::DumpFormat;

void requireSameBytes(const CardImage& expected, const CardImage& actual)
{
    require(expected.layout() == actual.layout());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        require(expected.byte(i) == actual.byte(i));
    }
}

// Only where the card could not be held: a partial one in a format that cannot say "unknown",
// no UID for .nfc.
void requireFairRefusal(const CardImage& image, const DumpFormat& format, const std::string& why)
{
    require(!format.saysUnknown ? !image.complete()
                                : !image.complete() || why.find("UID") != std::string::npos);
}

void requireRoundTrip(const CardImage& image, const DumpFormat& format)
{
    std::string text;
    try {
        text = jobs::renderImage(image, format);
    } catch (const jobs::FileError& error) {
        requireFairRefusal(image, format, error.what());
        return;
    }
    // What we write, we read: a refusal here aborts.
    const CardImage back = format.parse(text, "written");
    requireSameBytes(image, back);
    const auto before = image.identityOrBlock0();
    if (format.holds.uid) {
        require(back.identity.uid == before.uid);
    }
    if (format.holds.atqa && before.atqa) {
        require(back.identity.atqa == before.atqa);
    }
    if (format.holds.sak && before.sak) {
        require(back.identity.sak == before.sak);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DumpFormat* const format = jobs::formatNamed(OSTREL_FUZZ_FORMAT);
    require(format != nullptr);
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    CardImage image;
    try {
        // The row's parser itself: parseImage would turn a library's error that slipped out into a
        // FileError, where here it must abort.
        image = format->parse(content, "input");
    } catch (const jobs::FileError&) {
        return 0;
    }
    for (const DumpFormat* each : jobs::dumpFormats()) {
        requireRoundTrip(image, *each);
    }
    return 0;
}
