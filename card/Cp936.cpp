#include "Cp936.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace ostrel::card {

namespace {

// Bytes 0x00 to 0x7F mean the same characters in UTF-8 and in code page 936, so an all-ASCII
// text, most of what the program converts (the library's version, hexadecimal input), needs no
// converter: the first conversion opening one loads the GBK tables.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts with iconv, replacing each unconvertible input sequence of one byte by
// `replacement` and going on after it.
std::string convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement)
{
    if (isAscii(input)) {
        return std::string(input);
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("no iconv conversion from ") + from + " to " + to);
    }

    std::string output;
    std::string in(input);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        output.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL: skip one byte of input (a whole UTF-8 character on the way out).
        output += replacement;
        std::size_t skip = 1;
        if (std::string_view(from) == "UTF-8") {
            while (skip < inLeft && (static_cast<unsigned char>(inPtr[skip]) & 0xC0) == 0x80) {
                ++skip;
            }
        }
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return output;
}

} // namespace

std::string toCp936(std::string_view utf8)
{
    return convert("CP936", "UTF-8", utf8, "?");
}

std::string fromCp936(std::string_view cp936)
{
    return convert("UTF-8", "CP936", cp936, "\xEF\xBF\xBD");
}

} // namespace ostrel::card
