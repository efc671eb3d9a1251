#include "FileOptions.h"

#include "cli/ExitCode.h"
#include "mifare/HexText.h"

namespace cli {

const jobs::DumpFormat* chosenFormat(const std::string& name, const std::string& option)
{
    if (name.empty()) {
        return nullptr;
    }
    const jobs::DumpFormat* format = jobs::formatNamed(name);
    if (!format) {
        throw Failure(kBadInput, option + " " + name + ": not one of " + jobs::formatNamesText());
    }
    return format;
}

const jobs::DumpFormat& formatOf(const std::string& path, const std::string& name,
                                 const std::string& option)
{
    if (const jobs::DumpFormat* format = chosenFormat(name, option)) {
        return *format;
    }
    if (const jobs::DumpFormat* format = jobs::formatOfPath(path)) {
        return *format;
    }
    throw Failure(kBadInput, path + ": no format known for this file name; name one with " +
                                 option + " (" + jobs::formatNamesText() + ")");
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
