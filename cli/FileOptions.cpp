#include "FileOptions.h"

#include "cli/ExitCode.h"
#include "mifare/HexText.h"

namespace cli {

const jobs::DumpFormat* chosenFormat(const std::string& name)
{
    if (name.empty()) {
        return nullptr;
    }
    const jobs::DumpFormat* format = jobs::formatNamed(name);
    if (!format) {
        throw Failure(kBadInput, "--format " + name + ": not one of " + jobs::formatNamesText());
    }
    return format;
}

std::uint8_t fillByte(const std::string& text)
{
    const auto bytes = mifare::bytesOfHex(text);
    if (!bytes || bytes->size() != 1) {
        throw Failure(kBadInput, "--fill " + text + ": not one byte of hex, e.g. 00");
    }
    return (*bytes)[0];
}

} // namespace cli
