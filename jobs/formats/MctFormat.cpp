// MIFARE Classic Tool's dump: a "+Sector: n" line, then its four blocks as 32 hex digits with
// "--" for an unknown byte, or "*No keys found or dead sector" for a sector it could not open.
// Lines starting with '#' are comments, which MIFARE Classic Tool skips too.
#include "FormatText.h"
#include "Formats.h"

#include "mifare/Types.h"

#include <bitset>

namespace jobs::formats {
namespace {

constexpr std::string_view kSectorHeader = "+Sector: ";
constexpr std::string_view kDeadSector = "*No keys found or dead sector";
constexpr std::string_view kUnknown = "--";

class MctReader
{
public:
    explicit MctReader(const std::string& fileName) : m_fileName(fileName) {}

    void take(std::string_view line, std::size_t number)
    {
        if (line.substr(0, kSectorHeader.size()) == kSectorHeader) {
            startSector(trimmed(line.substr(kSectorHeader.size())), number);
        } else if (!m_sector) {
            fail(m_fileName, number, shown(line) + " comes before the first '+Sector:' line");
        } else if (line.front() == '*') {
            if (m_blocks != 0) {
                fail(m_fileName, number, "a dead-sector mark among the sector's blocks");
            }
            // The whole sector is unknown: MIFARE Classic Tool found no key for it.
            m_blocks = mifare::kBlocksPerSector;
        } else {
            takeBlock(line, number);
        }
    }

    CardImage finish(std::size_t lineCount)
    {
        closeSector(lineCount + 1);
        if (m_seen.none()) {
            failWhole(m_fileName, "holds no '+Sector:' line; not a MIFARE Classic Tool dump");
        }
        // MIFARE Classic Tool writes every sector of the card, its dead ones marked.
        if (m_seen.to_ulong() == (1UL << mifare::kClassicMini.sectorCount()) - 1) {
            failWhole(m_fileName, notSupported(mifare::kClassicMini));
        }
        refuseOtherBlock0(m_fileName, 0, m_image);
        return m_image;
    }

private:
    void startSector(std::string_view digits, std::size_t number)
    {
        closeSector(number);
        const auto sector = decimalOf(digits, 3);
        if (sector && *sector >= mifare::kSectorCount && *sector < mifare::kMostSectors) {
            fail(m_fileName, number, notSupported(mifare::kClassic4K));
        }
        if (!sector || *sector >= mifare::kSectorCount) {
            fail(m_fileName, number, shown(digits) + " is not a sector of a 1K card (0 to 15)");
        }
        if (m_seen[*sector]) {
            fail(m_fileName, number, "sector " + std::to_string(*sector) + " appears twice");
        }
        m_seen[*sector] = true;
        m_sector = *sector;
        m_blocks = 0;
        m_headerLine = number;
    }

    void takeBlock(std::string_view line, std::size_t number)
    {
        const std::string sectorName = "sector " + std::to_string(*m_sector);
        if (m_blocks == mifare::kBlocksPerSector) {
            fail(m_fileName, number, sectorName + " has more than 4 blocks");
        }
        const std::size_t block = *m_sector * mifare::kBlocksPerSector + m_blocks;
        if (!parseBlockText(line, kUnknown, m_image, block)) {
            fail(m_fileName, number,
                 "block " + std::to_string(m_blocks) + " of " + sectorName + " " +
                     hexProblem(line, 2 * mifare::kBlockSize, kUnknown));
        }
        ++m_blocks;
    }

    void closeSector(std::size_t nextLine) const
    {
        if (m_sector && m_blocks != 0 && m_blocks != mifare::kBlocksPerSector) {
            fail(m_fileName, m_headerLine,
                 "sector " + std::to_string(*m_sector) + " has " + std::to_string(m_blocks) +
                     " blocks, a 1K sector has 4 (next sector at line " + std::to_string(nextLine) +
                     ")");
        }
    }

    const std::string& m_fileName;
    CardImage m_image;
    std::optional<std::size_t> m_sector;
    std::size_t m_blocks = 0;
    std::size_t m_headerLine = 0;
    std::bitset<mifare::kSectorCount> m_seen;
};

CardImage parseMct(std::string_view content, const std::string& fileName)
{
    MctReader reader(fileName);
    const auto lines = linesOf(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = trimmed(lines[index]);
        if (!line.empty() && line.front() != '#') {
            reader.take(line, index + 1);
        }
    }
    return reader.finish(lines.size());
}

std::string renderMct(const CardImage& image)
{
    constexpr std::size_t kSectorBytes = mifare::kBlocksPerSector * mifare::kBlockSize;
    std::string text;
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        text += std::string(kSectorHeader) + std::to_string(sector) + "\n";
        bool any = false;
        for (std::size_t i = 0; i < kSectorBytes; ++i) {
            any = any || image.known(sector * kSectorBytes + i);
        }
        if (!any) {
            text += std::string(kDeadSector) + "\n";
            continue;
        }
        for (std::size_t b = 0; b < mifare::kBlocksPerSector; ++b) {
            text += blockText(image, sector * mifare::kBlocksPerSector + b, kUnknown, "") + "\n";
        }
    }
    return text;
}

constexpr std::string_view kNames[] = {"mct"};

} // namespace

const DumpFormat& mctFormat()
{
    static const DumpFormat row{
        .name = "mct",
        .names = kNames,
        .quietNames = {},
        .description = "MIFARE Classic Tool",
        .saysUnknown = true,
        .holds = {},
        .parse = parseMct,
        .render = renderMct,
    };
    return row;
}

} // namespace jobs::formats
