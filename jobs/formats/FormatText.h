// What the format files share: lines, errors that name file and line, and card bytes as text.
// Errors never quote what could be key or trailer bytes: they say where, how long and what is
// wrong instead.
#pragma once

#include "mifare/HexText.h"

#include "jobs/CardImage.h"
#include "jobs/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jobs::formats {

[[noreturn]] void fail(const std::string& fileName, std::size_t line, const std::string& what);
[[noreturn]] void failWhole(const std::string& fileName, const std::string& what);

std::string_view trimmed(std::string_view text);
// Lines without their end, numbered from 1; a last line without a newline counts.
std::vector<std::string_view> linesOf(std::string_view content);

// The text quoted, cut at 40 characters, unprintable bytes escaped; or, where it has four hex
// digits in a row and so could hold card bytes, only its length.
std::string shown(std::string_view text);
// A name from the file as it is when shown() would quote it whole, else what shown() says.
std::string shownName(std::string_view text);
// What keeps `text` from being `digits` hex digits, or pairs of the `unknown` mark: its length,
// or the first character that is neither. Empty when nothing does.
std::string hexProblem(std::string_view text, std::size_t digits, std::string_view unknown = {});
// A decimal number of at most `mostDigits` digits and nothing else.
std::optional<std::size_t> decimalOf(std::string_view text, std::size_t mostDigits);

// A block written as 32 characters, each pair two hex digits or the format's unknown mark.
bool parseBlockText(std::string_view text, std::string_view unknown, CardImage& image,
                    std::size_t block);
std::string blockText(const CardImage& image, std::size_t block, std::string_view unknown,
                      std::string_view separator);
// Byte pairs separated by single spaces, as Flipper writes them: "04 A1 ??" to "04A1??".
std::optional<std::string> joinedPairs(std::string_view text);

// The layouts a file can hold, smallest first: Mini, 1K, 4K.
std::span<const mifare::Layout> everyLayout();
// The layout of exactly `blocks` blocks, if any.
std::optional<mifare::Layout> layoutOfBlocks(std::size_t blocks);
// "20 (MIFARE Mini), 64 (MIFARE Classic 1K) or 256 (MIFARE Classic 4K)", of blocks times `unit`.
std::string countsText(std::size_t unit = 1);
// "the file holds a MIFARE Classic 4K, its SAK 08 is a MIFARE Classic 1K's": refuses a SAK of
// another layout's card than the file's blocks; at line 0, of the whole file.
void checkSak(const std::string& fileName, std::size_t line, std::uint8_t sak,
              const mifare::Layout& layout, std::string_view where = "SAK");
// The same for the SAK in block 0, of a card of either UID size.
void checkBlock0(const std::string& fileName, std::size_t line, const CardImage& image);
// The bytes of `wide` the layout holds, in an image of that layout, with its identity.
CardImage withLayout(const CardImage& wide, const mifare::Layout& layout);

std::string partialCardError(const CardImage& image, std::string_view formatName);

} // namespace jobs::formats
