// A test tool's command line: options as "--name value" or "--name=value", switches without a
// value, and one line saying what is wrong, without side effects so tests can check it.
#pragma once

#include <climits>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct OptionNames
{
    // Options without a value; --help and -h are always among them.
    std::span<const std::string_view> switches;
    std::span<const std::string_view> valued;
};

// Takes one option (a switch gets an empty value); "" when taken, else what is wrong.
using OptionTaker = std::function<std::string(std::string_view name, std::string_view value)>;

// Hands every option of argv[1..] to `take` in order; "" when all were taken, else the one line
// for the first that was not: an unknown option, a missing value, a switch given a value, or
// what `take` said.
std::string parseCommandLine(int argc, char* const argv[], const OptionNames& names,
                             const OptionTaker& take);

// A decimal number within the bounds, nothing else.
std::optional<unsigned> parseNumber(std::string_view text, unsigned minimum,
                                    unsigned maximum = UINT_MAX);

// "<name> <value>: expected <what>", the line for a value an option cannot take.
std::string badValue(std::string_view name, std::string_view value, std::string_view expected);

} // namespace tools
