#pragma once

// Code page 936 (GBK), the byte form in which every text length of the system is counted and
// every typed hexadecimal text is converted.

#include <string>
#include <string_view>

namespace ostrel::card {

// UTF-8 to code page 936. A character that code page 936 cannot hold becomes '?', which no
// hexadecimal conversion accepts.
std::string toCp936(std::string_view utf8);

// Code page 936 to UTF-8. A byte that starts no valid character becomes U+FFFD.
std::string fromCp936(std::string_view cp936);

} // namespace ostrel::card
