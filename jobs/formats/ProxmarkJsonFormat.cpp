// The Proxmark3 client's JSON dump ("mfc v2"; "mfcard" and "mfc v3" read too, and MIFARE Classic
// Tool's export, an "mfcard" with "--" for unknown bytes): the card's UID, ATQA and SAK, its
// blocks, and each sector's keys and access bits beside them. The client names no card type: the
// blocks do, 0 to 19 of a Mini, 0 to 63 of a 1K, 0 to 255 of a 4K.
//
// The Proxmark3 client takes no unknown byte in any form: its loader stops at the first block it
// cannot read as hex (or that is missing), and its restore would write zeros past it. So a
// partial card is refused as .mfd refuses it (--fill, or .mct and .nfc, which mark unknown bytes),
// and a file missing a block is refused for the same reason.
#include "FormatText.h"
#include "Formats.h"

#include "jobs/AccessRules.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bitset>
#include <set>

namespace jobs::formats {
namespace {

using nlohmann::json;
// What is written keeps its order, so blocks come out as numbers count (0, 1, 2, ..., 10), as
// the Proxmark3 client writes them.
using OrderedJson = nlohmann::ordered_json;

// Blocks read may use this mark, leaving bytes unknown in the image; renderJson writes only
// complete images, so output never contains it.
constexpr std::string_view kUnknown = "--";
// The FileType values read; checkFileType refuses any other and lists these in the message.
constexpr std::string_view kFileTypes[] = {"mfcard", "mfc v2", "mfc v3"};

// The access bits and the user byte, which this format keeps as one field.
constexpr std::size_t kAccessFieldSize = mifare::kFactoryAccessAndUserByte.size();

// At a line, when the field was found; else of the whole file.
[[noreturn]] void failAt(const std::string& fileName, std::size_t line, const std::string& what)
{
    if (line == 0) {
        failWhole(fileName, what);
    }
    fail(fileName, line, what);
}

// The line of a byte offset, for parse errors.
std::size_t lineAt(std::string_view content, std::size_t offset)
{
    // Clamping keeps an offset past the end in range; the line is one plus the newlines before the
    // offset.
    offset = std::min(offset, content.size());
    return 1 +
           std::size_t(std::count(content.begin(), content.begin() + std::ptrdiff_t(offset), '\n'));
}

// The line where a text first appears, or 0.
std::size_t lineOfText(std::string_view content, const std::string& text)
{
    // Only the first occurrence counts, so a name used in several objects gives the line of its
    // first use.
    const std::size_t at = content.find(text);
    return at == std::string_view::npos ? 0 : lineAt(content, at);
}

std::size_t lineOfField(std::string_view content, const std::string& name)
{
    // Searching for the name in quotes, e.g. "\"SAK\"", avoids matching it inside longer words,
    // though a string value equal to the name can match too.
    return lineOfText(content, "\"" + name + "\"");
}

// The library's message without its tag, and without the text it last read, which may be a key.
std::string libraryMessage(const json::exception& error)
{
    std::string message = error.what();
    const std::size_t tagEnd = message.find("] ");
    // The tag is removed only when the message starts with the library's exception prefix and
    // holds a "] ".
    if (message.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos) {
        message.erase(0, tagEnd + 2);
    }
    // Everything from "; last read" on is dropped, because there the library repeats input text.
    const std::size_t lastRead = message.find("; last read");
    if (lastRead != std::string::npos) {
        message.erase(lastRead);
    }
    return message;
}

// Parses, refusing a name given twice in one object, which the library would let the last win.
json parseDocument(std::string_view content, const std::string& fileName)
{
    // One set of key names per open object, kept as a stack, so nested and sibling objects may
    // each use a name once; arrays push nothing, since keys occur only in objects.
    std::vector<std::set<std::string>> open;
    std::optional<std::string> twice;
    const json::parser_callback_t noName = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end && !open.empty()) {
            open.pop_back();
        } else if (event == json::parse_event_t::key && !open.empty() && !twice &&
                   !open.back().insert(parsed.get<std::string>()).second) {
            twice = parsed.get<std::string>();
        }
        return true;
    };
    json document;
    try {
        document = json::parse(content, noName);
    } catch (const json::parse_error& error) {
        failAt(fileName, lineAt(content, error.byte == 0 ? 0 : error.byte - 1),
               "not JSON: " + libraryMessage(error));
    } catch (const json::out_of_range& error) {
        // A number too large for a double (1E400) is refused while parsing, with no place.
        const std::string message = libraryMessage(error);
        // The number is taken as the text between the message's first and last quote and looked up
        // in the content for its line; with no quote the error covers the whole file.
        const std::size_t quote = message.find('\'');
        const std::string number = quote == std::string::npos
                                       ? std::string{}
                                       : message.substr(quote + 1, message.rfind('\'') - quote - 1);
        failAt(fileName, number.empty() ? 0 : lineOfText(content, number),
               "not JSON: a number out of range");
    }
    // Reported only after the parse succeeded, so a syntax error takes precedence over a repeated
    // name.
    if (twice) {
        failAt(fileName, lineOfField(content, *twice),
               shown(*twice) + " appears twice in one object");
    }
    return document;
}

std::vector<std::uint8_t> jsonHex(const json& value, std::size_t size, std::string_view content,
                                  const std::string& fileName, const std::string& field)
{
    // The line is sought by the path's last part: "Card.UID" searches for "UID",
    // "SectorKeys.3.KeyA" for "KeyA".
    const auto line = [&] { return lineOfField(content, field.substr(field.rfind('.') + 1)); };
    if (!value.is_string()) {
        failAt(fileName, line(), field + " is not a text of hex digits");
    }
    const std::string& text = value.get_ref<const std::string&>();
    const auto bytes = mifare::bytesOfHex(text);
    // A size of 0 accepts any whole number of bytes; otherwise the count must match exactly, and
    // no unknown mark is taken here.
    if (!bytes || (size != 0 && bytes->size() != size)) {
        // For SAK "8" with size 1, hexProblem(text, 2) reports "has 1 characters, not 2".
        const std::string problem = size == 0 ? "has " + std::to_string(text.size()) +
                                                    " characters, not pairs of hex digits"
                                              : hexProblem(text, size * 2);
        failAt(fileName, line(), field + " " + problem);
    }
    return *bytes;
}

class JsonReader
{
public:
    JsonReader(std::string_view content, const std::string& fileName)
        : m_content(content), m_fileName(fileName)
    {}

    // Order matters: blocks are read into a 4K-sized image, then the image is narrowed, and only
    // then are sector keys read, because sector numbers and trailer positions depend on the final
    // layout; the checks run after all fields are in, and the missing-block check runs last.
    CardImage read(const json& document)
    {
        if (!document.is_object()) {
            failWhole(m_fileName, "not a Proxmark3 dump: the top is no JSON object");
        }
        checkFileType(document);
        // Card may be absent; one that is not an object is skipped.
        if (const auto card = document.find("Card"); card != document.end() && card->is_object()) {
            readCard(*card);
        }
        const auto blocks = document.find("blocks");
        if (blocks == document.end() || !blocks->is_object()) {
            failWhole(m_fileName, "holds no \"blocks\" object");
        }
        readBlocks(*blocks);
        // Narrowing loses no block, since the chosen layout holds the highest block seen.
        m_image = withLayout(m_image, layoutOfBlocks());
        if (const auto keys = document.find("SectorKeys");
            keys != document.end() && keys->is_object()) {
            readSectorKeys(*keys);
        }
        // Run after the blocks, so the UID is compared with what block 0 holds.
        checkUidAgainstBlock0();
        if (m_image.identity.sak) {
            // The SAK field's line is found by searching for "SAK", so the error points at it.
            checkSak(m_fileName, lineOfField(m_content, "SAK"), *m_image.identity.sak,
                     m_image.layout(), "Card.SAK");
        }
        checkBlock0(m_fileName, 0, m_image);
        checkEveryBlock();
        return m_image;
    }

private:
    void checkFileType(const json& document) const
    {
        const auto type = document.find("FileType");
        const std::string typeText =
            type != document.end() && type->is_string() ? type->get<std::string>() : "";
        if (std::find(std::begin(kFileTypes), std::end(kFileTypes), typeText) !=
            std::end(kFileTypes)) {
            return;
        }
        std::string accepted;
        for (const std::string_view each : kFileTypes) {
            accepted += (accepted.empty() ? "" : ", ") + std::string(each);
        }
        // Three wordings: missing, a wrong text shown through shown(), or not text at all.
        const std::string named = type == document.end() ? "is missing"
                                  : type->is_string()    ? shown(typeText) + " is"
                                                         : "is no text, and";
        failAt(m_fileName, lineOfField(m_content, "FileType"),
               "FileType " + named + " not a MIFARE Classic dump (" + accepted + ")");
    }

    // The smallest card that has the last block named.
    mifare::Layout layoutOfBlocks() const
    {
        // With no block seen, last stays 0 and the Mini is chosen; a highest block of 63 is past a
        // Mini's 0 to 19 and gives a 1K, a highest block of 64 gives a 4K.
        std::size_t last = 0;
        for (std::size_t block = 0; block < m_seen.size(); ++block) {
            last = m_seen[block] ? block : last;
        }
        for (const mifare::Layout& layout : everyLayout()) {
            if (layout.holdsBlock(last)) {
                return layout;
            }
        }
        // Reached only when no listed layout holds the last block.
        return mifare::kClassic4K;
    }

    // A dump holds every block of its card.
    void checkEveryBlock() const
    {
        const std::size_t blocks = m_image.layout().blockCount();
        // Every seen block lies inside the layout, so the difference counts the missing ones: a 1K
        // file lacking only block 10 gives missing 1 and first 10.
        const std::size_t missing = blocks - m_seen.count();
        if (missing == 0) {
            return;
        }
        std::size_t first = 0;
        // Terminates because missing is above zero, so some block below blockCount is unseen.
        while (m_seen[first]) {
            ++first;
        }
        failWhole(m_fileName, "blocks." + std::to_string(first) + " is missing (" +
                                  std::to_string(missing) + " blocks in all); a dump of a " +
                                  std::string(m_image.layout().name()) + " holds blocks 0 to " +
                                  std::to_string(blocks - 1));
    }

    std::vector<std::uint8_t> hex(const json& object, const char* name, std::size_t size,
                                  const std::string& path)
    {
        // at() throws the library's exception if the name is absent; readCard and takeTrailerField
        // check contains() first.
        return jsonHex(object.at(name), size, m_content, m_fileName, path);
    }

    void readCard(const json& card)
    {
        if (card.contains("UID")) {
            // Size 0 takes any length, checked just below to be 4 or 7 bytes.
            m_image.identity.uid = hex(card, "UID", 0, "Card.UID");
            if (m_image.identity.uid.size() != 4 && m_image.identity.uid.size() != 7) {
                failAt(m_fileName, lineOfField(m_content, "UID"), "Card.UID is not 4 or 7 bytes");
            }
        }
        if (card.contains("ATQA")) {
            // Proxmark3 keeps the ATQA in the order the card sends it, least significant first.
            const auto atqa = hex(card, "ATQA", 2, "Card.ATQA");
            // Stored most significant byte first; cardOf swaps it back on writing.
            m_image.identity.atqa = std::array<std::uint8_t, 2>{atqa[1], atqa[0]};
        }
        if (card.contains("SAK")) {
            m_image.identity.sak = hex(card, "SAK", 1, "Card.SAK")[0];
        }
    }

    void readBlocks(const json& blocks)
    {
        for (const auto& item : blocks.items()) {
            const std::string& name = item.key();
            // At most three digits, so "0256" is refused, and values from kMostBlocks up are
            // refused below.
            const auto block = decimalOf(name, 3);
            const std::size_t line = lineOfField(m_content, name);
            if (!block || *block >= mifare::kMostBlocks) {
                failAt(m_fileName, line,
                       "blocks." + shownName(name) +
                           " is not a block of any MIFARE Classic (0 to 255)");
            }
            // Different names can still name one block, e.g. "7" and "07", which the
            // duplicate-name check in parseDocument does not catch.
            if (m_seen[*block]) {
                failAt(m_fileName, line,
                       "blocks." + name + " is block " + std::to_string(*block) + " a second time");
            }
            m_seen[*block] = true;
            const json& value = item.value();
            if (!value.is_string()) {
                failAt(m_fileName, line, "blocks." + name + " is not a text of hex digits");
            }
            const std::string& text = value.get_ref<const std::string&>();
            // The unknown mark is accepted here, so a read block may leave bytes unknown.
            if (!parseBlockText(text, kUnknown, m_image, *block)) {
                failAt(m_fileName, line,
                       "blocks." + name + " " +
                           hexProblem(text, mifare::kBlockHexDigits, kUnknown));
            }
        }
    }

    // Keys the dump knows without the trailer block: they fill what the blocks leave open and
    // must agree with what the blocks hold.
    void readSectorKeys(const json& sectors)
    {
        for (const auto& item : sectors.items()) {
            const std::string& name = item.key();
            // Sector numbers take at most two digits and must lie below the narrowed layout's
            // sector count; a non-object entry gets the same message.
            const auto sector = decimalOf(name, 2);
            const mifare::Layout& layout = m_image.layout();
            if (!sector || *sector >= layout.sectorCount() || !item.value().is_object()) {
                failAt(m_fileName, lineOfField(m_content, name),
                       "SectorKeys." + shownName(name) + " is not a sector of a " +
                           std::string(layout.name()) + " (0 to " +
                           std::to_string(layout.sectorCount() - 1) + ")");
            }
            // Each field is optional; all three go to the same sector trailer at their own
            // offsets.
            takeTrailerField(item.value(), *sector, "KeyA", mifare::kKeyAOffset, mifare::kKeySize);
            takeTrailerField(item.value(), *sector, "AccessConditions", mifare::kAccessBitsOffset,
                             kAccessFieldSize);
            takeTrailerField(item.value(), *sector, "KeyB", mifare::kKeyBOffset, mifare::kKeySize);
        }
    }

    void takeTrailerField(const json& entry, std::size_t sector, const char* field,
                          std::size_t offset, std::size_t size)
    {
        if (!entry.contains(field)) {
            return;
        }
        const std::string path = "SectorKeys." + std::to_string(sector) + "." + field;
        const auto bytes = hex(entry, field, size, path);
        // The trailer block comes from the final layout, so a 4K's large sectors get their own
        // trailer position.
        const std::size_t trailerBlock = m_image.layout().trailerOf(sector);
        const std::size_t trailer = trailerBlock * mifare::kBlockSize;
        for (std::size_t i = 0; i < size; ++i) {
            const auto had = m_image.byte(trailer + offset + i);
            // A byte the blocks already hold must match; bytes left unknown by the blocks, e.g.
            // "--" in a trailer, are filled from these fields.
            if (had && *had != bytes[i]) {
                failAt(m_fileName, lineOfField(m_content, field),
                       path + " disagrees with block " + std::to_string(trailerBlock));
            }
            m_image.setByte(trailer + offset + i, bytes[i]);
        }
    }

    void checkUidAgainstBlock0() const
    {
        const auto& uid = m_image.identity.uid;
        // Only the UID's length in leading bytes of block 0 is compared, and unknown bytes there
        // pass.
        for (std::size_t i = 0; i < uid.size(); ++i) {
            const auto had = m_image.byte(i);
            if (had && *had != uid[i]) {
                failAt(m_fileName, lineOfField(m_content, "UID"),
                       "Card.UID disagrees with block 0, byte " + std::to_string(i));
            }
        }
    }

    std::string_view m_content;
    const std::string& m_fileName;
    // Read as the largest card until the blocks tell which it is.
    CardImage m_image{mifare::kClassic4K};
    std::bitset<mifare::kMostBlocks> m_seen;
};

CardImage parseJson(std::string_view content, const std::string& fileName)
{
    // Kept outside the try, so its own errors with line numbers pass unchanged, while library
    // exceptions thrown while reading become whole-file errors.
    const json document = parseDocument(content, fileName);
    try {
        return JsonReader(content, fileName).read(document);
    } catch (const json::exception& error) {
        // failWhole always throws, so the function needs no return after it.
        failWhole(fileName, "not a Proxmark3 dump: " + libraryMessage(error));
    }
}

OrderedJson cardOf(const CardImage& image)
{
    // Each field of the identity is written only when present.
    const auto identity = image.identityOrBlock0();
    OrderedJson card = OrderedJson::object();
    if (!identity.uid.empty()) {
        card["UID"] = mifare::hexOf(identity.uid.data(), identity.uid.size());
    }
    if (identity.atqa) {
        // Swaps the stored ATQA back into the order readCard took it in.
        const std::array<std::uint8_t, 2> sent{(*identity.atqa)[1], (*identity.atqa)[0]};
        card["ATQA"] = mifare::hexOf(sent.data(), sent.size());
    }
    if (identity.sak) {
        card["SAK"] = mifare::hexOf(&*identity.sak, 1);
    }
    return card;
}

OrderedJson blocksOf(const CardImage& image)
{
    OrderedJson blocks = OrderedJson::object();
    // Keys are decimal strings added in block order, and the ordered JSON type writes them in that
    // order.
    for (std::size_t block = 0; block < image.layout().blockCount(); ++block) {
        blocks[std::to_string(block)] = blockText(image, block, kUnknown, "");
    }
    return blocks;
}

OrderedJson accessTextOf(const AccessField& access)
{
    const Conditions conditions = conditionsOf(access);
    OrderedJson text = OrderedJson::object();
    // One entry per block of the sector, the last described as the trailer; if the access bits are
    // inconsistent, every entry says so instead.
    for (std::size_t b = 0; b < mifare::kBlocksPerSector; ++b) {
        text["block" + std::to_string(b)] =
            accessConsistent(access)
                ? (b + 1 == mifare::kBlocksPerSector ? trailerConditionText(conditions[b])
                                                     : dataConditionText(conditions[b]))
                : std::string("inconsistent access bits");
    }
    // The user byte's place inside the access field is its offset minus the access bits' offset.
    const std::size_t user = mifare::kUserByteOffset - mifare::kAccessBitsOffset;
    text["UserData"] = mifare::hexOf(&access[user], 1);
    return text;
}

OrderedJson sectorKeysOf(const CardImage& image, std::size_t sector)
{
    OrderedJson entry = OrderedJson::object();
    if (const auto key = image.key(sector, KeyType::A)) {
        entry["KeyA"] = mifare::hexOf(key->data(), key->size());
    }
    if (const auto key = image.key(sector, KeyType::B)) {
        entry["KeyB"] = mifare::hexOf(key->data(), key->size());
    }
    if (const auto access = image.accessField(sector)) {
        entry["AccessConditions"] = mifare::hexOf(access->data(), access->size());
        entry["AccessConditionsText"] = accessTextOf(*access);
    }
    return entry;
}

std::string renderJson(const CardImage& image)
{
    // Any unknown byte refuses the whole image, with a message listing the formats that can mark
    // unknown bytes.
    if (!image.complete()) {
        throw FileError(partialCardError(image, proxmarkJsonFormat().name));
    }
    OrderedJson document = OrderedJson::object();
    document["Created"] = "ostrel-card";
    document["FileType"] = "mfc v2";
    document["Card"] = cardOf(image);
    document["blocks"] = blocksOf(image);
    OrderedJson sectors = OrderedJson::object();
    for (std::size_t sector = 0; sector < image.layout().sectorCount(); ++sector) {
        OrderedJson entry = sectorKeysOf(image, sector);
        // Sectors with no key and no access field are left out; the SectorKeys object is written
        // even when empty.
        if (!entry.empty()) {
            sectors[std::to_string(sector)] = entry;
        }
    }
    document["SectorKeys"] = sectors;
    // Two-space indentation and a final newline.
    return document.dump(2) + "\n";
}

constexpr std::string_view kNames[] = {"json"};

} // namespace

const DumpFormat& proxmarkJsonFormat()
{
    // Built once on first call; saysUnknown false keeps this format out of the list
    // partialCardError offers.
    static const DumpFormat row{
        .name = "json",
        .names = kNames,
        .quietNames = {},
        .description = "the Proxmark3 client's JSON dump",
        .saysUnknown = false,
        .holds = {.uid = true, .atqa = true, .sak = true, .sectorKeys = true},
        .parse = parseJson,
        .render = renderJson,
    };
    return row;
}

} // namespace jobs::formats
