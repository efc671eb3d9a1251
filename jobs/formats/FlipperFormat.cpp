// Flipper Zero's .nfc file of a MIFARE Classic: "Name: value" lines, "Mifare Classic type:" MINI,
// 1K or 4K, then a "Block n:" line of spaced hex for each block of that card, "??" for an unknown
// byte. Data format version 1 marked no byte unknown; it had a "Key A map" and a "Key B map"
// instead, a bit a sector (bit 0 sector 0, written as one 64-bit hex number), clear where the key
// was not found.
#include "FormatText.h"
#include "Formats.h"

#include "mifare/Trailer.h"
#include "mifare/Types.h"

#include <array>
#include <bitset>
#include <map>

namespace jobs::formats {
namespace {

constexpr std::string_view kFileType = "Flipper NFC device";
constexpr std::string_view kUnknown = "??";
constexpr std::string_view kBlockPrefix = "Block ";

// The card types Flipper names; its "Plus 2K" is none of ours.
struct FlipperType
{
    std::string_view name;
    mifare::Layout layout;
};
constexpr FlipperType kTypes[] = {
    {"MINI", mifare::kClassicMini}, {"1K", mifare::kClassic1K}, {"4K", mifare::kClassic4K}};

std::string_view typeNameOf(const mifare::Layout& layout)
{
    for (const FlipperType& type : kTypes) {
        if (type.layout == layout) {
            return type.name;
        }
    }
    return "1K";
}

struct Field
{
    std::string value;
    std::size_t line = 0;
};

class FlipperReader
{
public:
    explicit FlipperReader(const std::string& fileName) : m_fileName(fileName) {}

    void take(std::string_view line, std::size_t number)
    {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            fail(m_fileName, number, shown(line) + " is no 'Name: value' line");
        }
        const std::string name(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name.rfind(kBlockPrefix, 0) == 0) {
            takeBlock(name, value, number);
            return;
        }
        const auto [at, added] = m_fields.emplace(name, Field{std::string(value), number});
        if (!added) {
            fail(m_fileName, number,
                 "a second '" + name + ":' line (the first at line " +
                     std::to_string(at->second.line) + ")");
        }
    }

    CardImage finish()
    {
        m_image = withLayout(m_image, checkHeader());
        const int version = versionOf(field("Version"));
        const Field& uidField = field("UID");
        const auto uid = bytesOf(uidField, "UID");
        if (uid.size() != 4 && uid.size() != 7) {
            fail(m_fileName, uidField.line,
                 "UID has " + std::to_string(uid.size()) + " bytes, a card's UID has 4 or 7");
        }
        checkUidAgainstBlock0(uid, uidField.line);
        m_image.identity.uid = uid;
        if (const auto atqa = m_fields.find("ATQA"); atqa != m_fields.end()) {
            const auto bytes = bytesOf(atqa->second, "ATQA", 2);
            // Version 2 wrote the ATQA least significant byte first; later versions as nfc-list.
            m_image.identity.atqa = version == 2 ? std::array<std::uint8_t, 2>{bytes[1], bytes[0]}
                                                 : std::array<std::uint8_t, 2>{bytes[0], bytes[1]};
        }
        if (const auto sak = m_fields.find("SAK"); sak != m_fields.end()) {
            m_image.identity.sak = bytesOf(sak->second, "SAK", 1)[0];
            checkSak(m_fileName, sak->second.line, *m_image.identity.sak, m_image.layout());
        }
        checkBlock0(m_fileName, uidField.line, m_image);
        checkEveryBlock();
        applyKeyMaps();
        return m_image;
    }

private:
    // A file cut short at a line's end is refused as Flipper refuses it.
    void checkEveryBlock() const
    {
        const mifare::Layout& layout = m_image.layout();
        std::size_t last = 0;
        for (std::size_t block = 0; block < m_seen.size(); ++block) {
            last = m_seen[block] ? block : last;
        }
        if (!layout.holdsBlock(last)) {
            fail(m_fileName, m_blockLines[last],
                 "Block " + std::to_string(last) + " is not a block of a " +
                     std::string(layout.name()) + ", as 'Mifare Classic type' says the card is");
        }
        const std::size_t missing = layout.blockCount() - m_seen.count();
        if (missing == 0) {
            return;
        }
        std::size_t first = 0;
        while (m_seen[first]) {
            ++first;
        }
        failWhole(m_fileName, "holds no 'Block " + std::to_string(first) + ":' line (" +
                                  std::to_string(missing) + " blocks missing); a " +
                                  std::string(layout.name()) + "'s file holds blocks 0 to " +
                                  std::to_string(layout.blockCount() - 1));
    }

    void applyKeyMaps()
    {
        const auto version = m_fields.find("Data format version");
        if (version == m_fields.end() || version->second.value == "2") {
            return;
        }
        if (version->second.value != "1") {
            fail(m_fileName, version->second.line,
                 "Data format version " + shown(version->second.value) + " is not 1 or 2");
        }
        applyKeyMap("Key A map", KeyType::A);
        applyKeyMap("Key B map", KeyType::B);
    }

    void applyKeyMap(const std::string& name, KeyType type)
    {
        const Field& map = field(name);
        constexpr std::size_t kDigits = 16;
        const auto bytes = mifare::bytesOfHex(map.value);
        if (!bytes || bytes->size() != kDigits / 2) {
            fail(m_fileName, map.line,
                 name + " " + hexProblem(map.value, kDigits) +
                     " (16 hex digits, one bit a sector)");
        }
        std::uint64_t bits = 0;
        for (const std::uint8_t byte : *bytes) {
            bits = bits << 8 | byte;
        }
        const std::size_t offset = mifare::keyOffset(type);
        const mifare::Layout& layout = m_image.layout();
        for (std::size_t sector = 0; sector < layout.sectorCount(); ++sector) {
            if ((bits >> sector & 1U) != 0) {
                continue;
            }
            for (std::size_t i = 0; i < mifare::kKeySize; ++i) {
                m_image.forgetByte(layout.trailerOf(sector) * mifare::kBlockSize + offset + i);
            }
        }
    }

    void takeBlock(const std::string& name, std::string_view value, std::size_t number)
    {
        const auto block = decimalOf(std::string_view(name).substr(kBlockPrefix.size()), 3);
        if (!block || *block >= mifare::kMostBlocks) {
            fail(m_fileName, number,
                 shown(name) + " is not a block of any MIFARE Classic (0 to 255)");
        }
        if (m_seen[*block]) {
            fail(m_fileName, number, "block " + std::to_string(*block) + " appears twice");
        }
        m_seen[*block] = true;
        m_blockLines[*block] = number;
        const auto joined = joinedPairs(value);
        if (!joined || !parseBlockText(*joined, kUnknown, m_image, *block)) {
            fail(m_fileName, number,
                 name + ": " + std::to_string(value.size()) +
                     " characters that are not 16 bytes of hex, each two digits or '?\?', "
                     "spaced by one blank");
        }
    }

    const Field& field(const std::string& name) const
    {
        const auto found = m_fields.find(name);
        if (found == m_fields.end()) {
            failWhole(m_fileName, "holds no '" + name + ":' line");
        }
        return found->second;
    }

    void expect(const std::string& name, std::string_view wanted, const std::string& what) const
    {
        const Field& found = field(name);
        if (found.value != wanted) {
            fail(m_fileName, found.line, name + " " + shown(found.value) + " is not " + what);
        }
    }

    // The layout the file's type names.
    mifare::Layout checkHeader() const
    {
        expect("Filetype", kFileType, "a Flipper NFC device");
        versionOf(field("Version"));
        expect("Device type", "Mifare Classic", "Mifare Classic");
        const Field& type = field("Mifare Classic type");
        for (const FlipperType& known : kTypes) {
            if (type.value == known.name) {
                return known.layout;
            }
        }
        fail(m_fileName, type.line,
             "Mifare Classic type " + shown(type.value) + " is not MINI, 1K or 4K");
    }

    int versionOf(const Field& version) const
    {
        const auto number = decimalOf(version.value, 3);
        if (!number) {
            fail(m_fileName, version.line, "Version is not a number: " + shown(version.value));
        }
        if (*number < 2) {
            fail(m_fileName, version.line,
                 "Version " + version.value + " is older than any we read (2)");
        }
        return int(*number);
    }

    // Spaced hex, of `size` bytes unless 0.
    std::vector<std::uint8_t> bytesOf(const Field& field, const std::string& name,
                                      std::size_t size = 0) const
    {
        const auto joined = joinedPairs(field.value);
        const auto bytes = joined ? mifare::bytesOfHex(*joined) : std::nullopt;
        if (!bytes || (size != 0 && bytes->size() != size)) {
            fail(m_fileName, field.line,
                 name + " " + shown(field.value) + " is not " +
                     (size == 0 ? std::string("bytes") : std::to_string(size) + " bytes") +
                     " of hex spaced by one blank");
        }
        return *bytes;
    }

    void checkUidAgainstBlock0(const std::vector<std::uint8_t>& uid, std::size_t line) const
    {
        for (std::size_t i = 0; i < uid.size(); ++i) {
            const auto had = m_image.byte(i);
            if (had && *had != uid[i]) {
                fail(m_fileName, line, "UID disagrees with block 0, byte " + std::to_string(i));
            }
        }
    }

    const std::string& m_fileName;
    // Read as the largest card until the type line is taken.
    CardImage m_image{mifare::kClassic4K};
    std::map<std::string, Field> m_fields;
    std::bitset<mifare::kMostBlocks> m_seen;
    std::array<std::size_t, mifare::kMostBlocks> m_blockLines{};
};

CardImage parseFlipper(std::string_view content, const std::string& fileName)
{
    FlipperReader reader(fileName);
    const auto lines = linesOf(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = trimmed(lines[index]);
        if (!line.empty() && line.front() != '#') {
            reader.take(line, index + 1);
        }
    }
    return reader.finish();
}

std::string spacedHex(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i > 0 ? " " : "") + mifare::hexOf(bytes + i, 1);
    }
    return text;
}

std::string renderFlipper(const CardImage& image)
{
    const auto identity = image.identityOrBlock0();
    if (identity.uid.empty()) {
        throw FileError(image.blockKnown(mifare::kManufacturerBlock)
                            ? "block 0 holds neither a 4-byte UID with its BCC nor a 7-byte "
                              "card's SAK and ATQA, so the card's UID is unknown, and .nfc needs it"
                            : "the card's UID is unknown (no block 0), and .nfc needs it");
    }
    // A card that told neither is taken for a genuine one of its layout.
    const mifare::Layout& layout = image.layout();
    const std::uint16_t usual = mifare::atqaOf(layout, identity.uid.size());
    const std::array<std::uint8_t, 2> atqa = identity.atqa.value_or(
        std::array<std::uint8_t, 2>{std::uint8_t(usual >> 8), std::uint8_t(usual)});
    const std::uint8_t sak = identity.sak.value_or(mifare::sakOf(layout));
    std::string text;
    text += "Filetype: Flipper NFC device\n";
    text += "Version: 4\n";
    text += "# Device type can be ISO14443-3A, ISO14443-3B, ISO14443-4A, ISO14443-4B, "
            "ISO15693-3, FeliCa, NTAG/Ultralight, Mifare Classic, Mifare DESFire, SLIX, ST25TB\n";
    text += "Device type: Mifare Classic\n";
    text += "# UID is common for all formats\n";
    text += "UID: " + spacedHex(identity.uid.data(), identity.uid.size()) + "\n";
    text += "# ISO14443-3A specific data\n";
    text += "ATQA: " + spacedHex(atqa.data(), atqa.size()) + "\n";
    text += "SAK: " + spacedHex(&sak, 1) + "\n";
    text += "# Mifare Classic specific data\n";
    text += "Mifare Classic type: " + std::string(typeNameOf(layout)) + "\n";
    text += "Data format version: 2\n";
    text += "# Mifare Classic blocks, '?\?' means unknown data\n";
    for (std::size_t block = 0; block < layout.blockCount(); ++block) {
        text +=
            "Block " + std::to_string(block) + ": " + blockText(image, block, kUnknown, " ") + "\n";
    }
    return text;
}

constexpr std::string_view kNames[] = {"nfc"};

} // namespace

const DumpFormat& flipperFormat()
{
    static const DumpFormat row{
        .name = "nfc",
        .names = kNames,
        .quietNames = {},
        .description = "Flipper Zero",
        .saysUnknown = true,
        .holds = {.uid = true, .atqa = true, .sak = true, .sectorKeys = false},
        .parse = parseFlipper,
        .render = renderFlipper,
    };
    return row;
}

} // namespace jobs::formats
