/*
 * Walks argv from index 1, splits "--name=value", checks the name against the switches and the
 * valued options, and takes a separate value from the next argument when needed. Each option goes
 * to the taker in turn, stopping at the first problem. parseNumber and badValue help takers check
 * values and word their errors.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>

namespace tools {
namespace {

bool isOneOf(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::string parseCommandLine(int argc, char* const argv[], const OptionNames& names,
                             const OptionTaker& take)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        std::optional<std::string_view> value;
        // Only a "--" option is split, at its first '='. "--baud=9600" gives name "--baud" and
        // value "9600", while "-h=x" stays whole and is reported unknown.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const bool isSwitch = name == "--help" || name == "-h" || isOneOf(names.switches, name);
        if (!isSwitch && !isOneOf(names.valued, name)) {
            return std::string(argv[i]) + ": unknown option (see --help)";
        }
        if (isSwitch && value) {
            return std::string(name) + ": takes no value";
        }
        if (!isSwitch && !value) {
            if (i + 1 >= argc) {
                return std::string(name) + ": a value is missing";
            }
            // The next argument becomes the value even when it starts with "-", and i skips past
            // it.
            value = argv[++i];
        }
        if (std::string problem = take(name, value.value_or("")); !problem.empty()) {
            return problem;
        }
    }
    return "";
}

std::optional<unsigned> parseNumber(std::string_view text, unsigned minimum, unsigned maximum)
{
    unsigned value = 0;
    // from_chars takes no sign or space and fails on overflow. end must reach the text's end, so
    // "12a" is refused, and both bounds are inclusive.
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || problem != std::errc() || end != text.data() + text.size() ||
        value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::string badValue(std::string_view name, std::string_view value, std::string_view expected)
{
    return std::string(name) + " " + std::string(value) + ": expected " + std::string(expected);
}

} // namespace tools
