// Flipper Zero's .nfc file of a MIFARE Classic: "Name: value" lines, then "Block n:" lines of
// spaced hex with "??" for an unknown byte. Data format version 1 marked no byte unknown; it
// had a "Key A map" and a "Key B map" instead, a bit a sector (bit 0 sector 0, written as one
// 64-bit hex number), clear where the key was not found.
#include "FormatText.h"
#include "Formats.h"

#include "mifare/Trailer.h"
#include "mifare/Types.h"

#include <bitset>
#include <map>

namespace jobs::formats {
namespace {

constexpr std::string_view kFileType = "Flipper NFC device";
constexpr std::string_view kUnknown = "??";
constexpr std::string_view kBlockPrefix = "Block ";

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
        checkHeader();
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
            refuseOtherSak(m_fileName, sak->second.line, *m_image.identity.sak);
        }
        refuseOtherBlock0(m_fileName, uidField.line, m_image);
        checkEveryBlock();
        applyKeyMaps();
        return m_image;
    }

private:
    // A file cut short at a line's end is refused as Flipper refuses it.
    void checkEveryBlock() const
    {
        if (m_seen.all()) {
            return;
        }
        std::size_t first = 0;
        while (m_seen[first]) {
            ++first;
        }
        failWhole(m_fileName, "holds no 'Block " + std::to_string(first) + ":' line (" +
                                  std::to_string(m_seen.size() - m_seen.count()) +
                                  " blocks missing); a 1K card's file holds blocks 0 to 63");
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
        for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
            if ((bits >> sector & 1U) != 0) {
                continue;
            }
            for (std::size_t i = 0; i < mifare::kKeySize; ++i) {
                m_image.forgetByte(mifare::trailerOf(sector) * mifare::kBlockSize + offset + i);
            }
        }
    }

    void takeBlock(const std::string& name, std::string_view value, std::size_t number)
    {
        const auto block = decimalOf(std::string_view(name).substr(kBlockPrefix.size()), 3);
        if (block && *block >= mifare::kBlockCount && *block < mifare::kMostBlocks) {
            fail(m_fileName, number, notSupported(mifare::kClassic4K));
        }
        if (!block || *block >= mifare::kBlockCount) {
            fail(m_fileName, number, shown(name) + " is not a block of a 1K card (0 to 63)");
        }
        if (m_seen[*block]) {
            fail(m_fileName, number, "block " + std::to_string(*block) + " appears twice");
        }
        m_seen[*block] = true;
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

    void checkHeader() const
    {
        expect("Filetype", kFileType, "a Flipper NFC device");
        versionOf(field("Version"));
        expect("Device type", "Mifare Classic", "Mifare Classic");
        const Field& type = field("Mifare Classic type");
        if (type.value == "MINI") {
            fail(m_fileName, type.line, notSupported(mifare::kClassicMini));
        }
        if (type.value == "4K") {
            fail(m_fileName, type.line, notSupported(mifare::kClassic4K));
        }
        expect("Mifare Classic type", "1K", "1K");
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
    CardImage m_image;
    std::map<std::string, Field> m_fields;
    std::bitset<mifare::kBlockCount> m_seen;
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
    const std::array<std::uint8_t, 2> atqa =
        identity.atqa.value_or(std::array<std::uint8_t, 2>{0x00, 0x04});
    const std::uint8_t sak = identity.sak.value_or(0x08);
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
    text += "Mifare Classic type: 1K\n";
    text += "Data format version: 2\n";
    text += "# Mifare Classic blocks, '?\?' means unknown data\n";
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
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
