#include "FileOptions.h"

#include "cli/ExitCode.h"

namespace cli {

const std::vector<std::string>& formatNames()
{
    // Until jobs/ lists its formats as a table, the names jobs::formatNamed takes, here alone.
    static const std::vector<std::string> names{"mfd", "bin", "mct", "eml", "json", "nfc"};
    return names;
}

std::string formatChoices()
{
    const auto& names = formatNames();
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

std::optional<jobs::FileFormat> chosenFormat(const std::string& name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    const auto format = jobs::formatNamed(name);
    if (!format) {
        std::string names;
        for (const std::string& known : formatNames()) {
            names += (names.empty() ? "" : ", ") + known;
        }
        throw Failure(kBadInput, "--format " + name + ": not one of " + names);
    }
    return format;
}

std::uint8_t fillByte(const std::string& text)
{
    const auto bytes = jobs::bytesOfHex(text);
    if (!bytes || bytes->size() != 1) {
        throw Failure(kBadInput, "--fill " + text + ": not one byte of hex, e.g. 00");
    }
    return (*bytes)[0];
}

} // namespace cli
