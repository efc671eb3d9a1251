/*
 * Shared helpers for the dump-format readers and writers: they split text into lines, raise
 * FileError naming the file and, when known, the line, convert between hex block text and a
 * CardImage, and describe the three card layouts. Text taken from a file reaches error messages
 * through shown(), which gives only the length of any text holding four hex digits in a row, or
 * through hexProblem, which names at most one offending character. parseBlockText writes into an
 * image whose layout the caller chose, and withLayout later narrows that image once the card's
 * layout is known.
 */
#include "FormatText.h"

#include "jobs/FileFormats.h"
#include "mifare/ManufacturerBlock.h"
#include "mifare/Types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace jobs::formats {
namespace {

bool isHexDigit(char c)
{
    // The cast to unsigned char matters because passing a negative char, which bytes above 0x7F
    // become where char is signed, to isxdigit is undefined behaviour.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool mayHoldCardBytes(std::string_view text)
{
    // Letters a to f count as well, so a word such as "decade" is hidden, while "sector 12" passes
    // because its longest run is two.
    constexpr std::size_t kRun = 4;
    std::size_t run = 0;
    for (const char c : text) {
        // Any other character resets the run, so spaced pairs such as "04 A1 B2" never reach four.
        run = isHexDigit(c) ? run + 1 : 0;
        if (run >= kRun) {
            return true;
        }
    }
    return false;
}

std::string escaped(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Printable characters, space included, stay as they are; anything else becomes \x and two
    // uppercase hex digits, so a tab shows as \x09.
    if (std::isprint(byte) != 0) {
        return std::string(1, c);
    }
    // Eight bytes hold the four characters that "\x%02X" gives for any byte value, plus the
    // terminator.
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", unsigned(byte));
    return text;
}

} // namespace

void fail(const std::string& fileName, std::size_t line, const std::string& what)
{
    // Gives "file:line: what"; it always throws, as the [[noreturn]] declaration requires, and
    // failWhole gives the same without a line.
    throw FileError(fileName + ":" + std::to_string(line) + ": " + what);
}

void failWhole(const std::string& fileName, const std::string& what)
{
    throw FileError(fileName + ": " + what);
}

std::string_view trimmed(std::string_view text)
{
    // Strips whitespace such as spaces, tabs and CR from both ends; text made only of whitespace
    // becomes empty.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> linesOf(std::string_view content)
{
    std::vector<std::string_view> lines;
    // The loop stops on an empty remainder, so "a\n" gives one line and no empty last line, while
    // "a\n\nb" keeps its empty middle line; empty content gives no lines.
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // Dropping one CR makes CRLF files split into the same lines as LF files.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // With no newline left, substr took the rest, which is the last line.
        if (end == std::string_view::npos) {
            break;
        }
        content.remove_prefix(end + 1);
    }
    return lines;
}

std::string shown(std::string_view text)
{
    // The hex run check looks at the whole text before any cut, so a run beyond character 40 still
    // hides the text.
    if (mayHoldCardBytes(text)) {
        return "a text of " + std::to_string(text.size()) + " characters";
    }
    // At most 40 characters are kept, each up to four after escaping, and "..." marks a cut: a
    // 50-character name shows its first 40.
    constexpr std::size_t kMost = 40;
    std::string shownText;
    for (const char c : text.substr(0, kMost)) {
        shownText += escaped(c);
    }
    if (text.size() > kMost) {
        shownText += "...";
    }
    return "'" + shownText + "'";
}

std::string shownName(std::string_view text)
{
    const std::string quoted = shown(text);
    // Only when nothing was escaped, cut or hidden does the quoted form equal the text in quotes;
    // then the name is given bare, e.g. x1 instead of 'x1'.
    return quoted == "'" + std::string(text) + "'" ? std::string(text) : quoted;
}

std::string hexProblem(std::string_view text, std::size_t digits, std::string_view unknown)
{
    // Length is checked first, so a 30-character block reports only "has 30 characters, not 32"
    // and no character.
    if (text.size() != digits) {
        return "has " + std::to_string(text.size()) + " characters, not " + std::to_string(digits);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHexDigit(text[i])) {
            continue;
        }
        // Rounding down to an even index makes the unknown mark count only on byte boundaries: in
        // "0--0...", the '-' at index 1 tests "0-" and is reported as character 2.
        const std::size_t pairStart = i - i % 2;
        if (!unknown.empty() && text.substr(pairStart, unknown.size()) == unknown) {
            continue;
        }
        return "has '" + escaped(text[i]) + "' at character " + std::to_string(i + 1) +
               ", no hex digit" + (unknown.empty() ? "" : " nor '" + std::string(unknown) + "'");
    }
    // An empty result means the text passed.
    return {};
}

std::optional<std::size_t> decimalOf(std::string_view text, std::size_t mostDigits)
{
    // Refuses empty text, more than mostDigits digits, signs and spaces; leading zeros pass, so
    // "007" gives 7, and the digit limit bounds the value.
    if (text.empty() || text.size() > mostDigits ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char c : text) {
        value = value * 10 + std::size_t(c - '0');
    }
    return value;
}

bool parseBlockText(std::string_view text, std::string_view unknown, CardImage& image,
                    std::size_t block)
{
    // Checked before any byte is written; a bad pair found later returns false with the block's
    // earlier bytes already written.
    if (text.size() != mifare::kBlockHexDigits) {
        return false;
    }
    for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
        const std::string_view pair = text.substr(i * 2, 2);
        // The mark forgets the byte, so a value set there before is cleared.
        if (!unknown.empty() && pair == unknown) {
            // Block bytes sit consecutively in the image: byte i of block b is at b * kBlockSize +
            // i.
            image.forgetByte(block * mifare::kBlockSize + i);
            continue;
        }
        const auto value = mifare::bytesOfHex(pair);
        if (!value) {
            return false;
        }
        image.setByte(block * mifare::kBlockSize + i, (*value)[0]);
    }
    return true;
}

std::string blockText(const CardImage& image, std::size_t block, std::string_view unknown,
                      std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
        if (i > 0) {
            text += separator;
        }
        const auto value = image.byte(block * mifare::kBlockSize + i);
        // Unknown bytes are written as the mark; separator goes only between pairs, so "" gives
        // one unbroken run of digits.
        text += value ? mifare::hexOf(&*value, 1) : std::string(unknown);
    }
    return text;
}

std::optional<std::string> joinedPairs(std::string_view text)
{
    std::string joined;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::string_view pair = text.substr(i, 2);
        const bool lastPair = i + 2 == text.size();
        if (pair.size() != 2 || pair.find(' ') != std::string_view::npos ||
            (!lastPair && text[i + 2] != ' ')) {
            return std::nullopt;
        }
        joined += pair;
    }
    return joined;
}

std::span<const mifare::Layout> everyLayout()
{
    // A static array, so the returned span stays valid after the call; the order sets the order in
    // countsText.
    static constexpr mifare::Layout kLayouts[] = {mifare::kClassicMini, mifare::kClassic1K,
                                                  mifare::kClassic4K};
    return kLayouts;
}

std::optional<mifare::Layout> layoutOfBlocks(std::size_t blocks)
{
    for (const mifare::Layout& layout : everyLayout()) {
        if (layout.blockCount() == blocks) {
            return layout;
        }
    }
    return std::nullopt;
}

std::string countsText(std::size_t unit)
{
    std::string text;
    const auto layouts = everyLayout();
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        // Nothing goes before the first layout, " or " before the last and ", " between the
        // others, giving "a, b or c" for three.
        text += i == 0 ? "" : i + 1 == layouts.size() ? " or " : ", ";
        text += std::to_string(layouts[i].blockCount() * unit) + " (" +
                std::string(layouts[i].name()) + ")";
    }
    return text;
}

void checkSak(const std::string& fileName, std::size_t line, std::uint8_t sak,
              const mifare::Layout& layout, std::string_view where)
{
    for (const mifare::Layout& other : everyLayout()) {
        // Only a SAK equal to another layout's SAK is refused; a SAK matching no layout passes.
        if (other != layout && sak == mifare::sakOf(other)) {
            const std::string what = "the file holds a " + std::string(layout.name()) + ", its " +
                                     std::string(where) + " " + mifare::hexOf(&sak, 1) + " is a " +
                                     std::string(other.name()) + "'s";
            if (line == 0) {
                failWhole(fileName, what);
            }
            fail(fileName, line, what);
        }
    }
}

void checkBlock0(const std::string& fileName, std::size_t line, const CardImage& image)
{
    // Checks only when block0Data yields data.
    if (const auto data = image.block0Data()) {
        checkSak(fileName, line, data->sak, image.layout(), "block 0's SAK");
    }
}

CardImage withLayout(const CardImage& wide, const mifare::Layout& layout)
{
    CardImage image(layout);
    image.identity = wide.identity;
    // Indexes stop at the narrower image's size, so bytes of wide beyond it are dropped, and bytes
    // unknown in wide stay unknown.
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (const auto value = wide.byte(i)) {
            image.setByte(i, *value);
        }
    }
    return image;
}

std::string partialCardError(const CardImage& image, std::string_view formatName)
{
    std::string able;
    // Lists, in dumpFormats order, each format whose saysUnknown is set, as ".name" joined by
    // commas.
    for (const DumpFormat* format : dumpFormats()) {
        if (format->saysUnknown) {
            able += std::string(able.empty() ? "" : ", ") + "." + std::string(format->name);
        }
    }
    const std::size_t unknown = image.size() - image.knownBytes();
    return std::to_string(unknown) + " of the card's " + std::to_string(image.size()) +
           " bytes are unknown, and ." + std::string(formatName) +
           " cannot say so; use a format that can (" + able + ") or --fill 00";
}

} // namespace jobs::formats
