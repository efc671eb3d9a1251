// What to do next about a reader: a --reader value of no form the library takes, and pcscd not
// running, told apart from pcscd not installed.
#pragma once

#include <filesystem>
#include <string>

namespace cli {

// Empty for a value of a form the library takes (simulator, pcsc, pcsc:NAME, a libnfc
// connstring, a device path); else why not, with the nearest name. Nothing is opened.
std::string readerValueProblem(const std::string& value);

// What to do about pcscd not running, by what is installed under `root`: the program and its
// socket unit, the program alone, or neither. Nothing is started or asked.
std::string pcscdAdvice(const std::filesystem::path& root = "/");

// The library's line with its hint for pcscd not running replaced by pcscdAdvice().
std::string withPcscdAdvice(std::string line);

} // namespace cli
