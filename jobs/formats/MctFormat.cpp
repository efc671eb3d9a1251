// MIFARE Classic Tool's dump: a "+Sector: n" line, then its blocks (4, or 16 in sectors 32 to 39
// of a 4K) as 32 hex digits with "--" for an unknown byte, or "*No keys found or dead sector" for
// a sector it could not open. Lines starting with '#' are comments, which MIFARE Classic Tool
// skips too. It writes every sector of the card, so the sector numbers tell the layout.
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
            m_blocks = kWide.blocksInSector(*m_sector);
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
        CardImage image = withLayout(m_image, layoutOfSectors());
        checkBlock0(m_fileName, 0, image);
        return image;
    }

private:
    // Read as the largest card, whose first 32 sectors are those of the others.
    static constexpr mifare::Layout kWide = mifare::kClassic4K;

    // MIFARE Classic Tool writes every sector of the card, its dead ones marked: sectors past 15
    // are a 4K's, sectors 0 to 4 alone a Mini's.
    mifare::Layout layoutOfSectors() const
    {
        std::size_t last = 0;
        for (std::size_t sector = 0; sector < m_seen.size(); ++sector) {
            last = m_seen[sector] ? sector : last;
        }
        if (last >= mifare::kClassic1K.sectorCount()) {
            return mifare::kClassic4K;
        }
        return m_seen.count() == mifare::kClassicMini.sectorCount() &&
                       last + 1 == mifare::kClassicMini.sectorCount()
                   ? mifare::kClassicMini
                   : mifare::kClassic1K;
    }

    void startSector(std::string_view digits, std::size_t number)
    {
        closeSector(number);
        const auto sector = decimalOf(digits, 3);
        if (!sector || *sector >= kWide.sectorCount()) {
            fail(m_fileName, number,
                 shown(digits) + " is not a sector of any MIFARE Classic (0 to 39)");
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
        const std::size_t blocks = kWide.blocksInSector(*m_sector);
        if (m_blocks == blocks) {
            fail(m_fileName, number,
                 sectorName + " has more than " + std::to_string(blocks) + " blocks");
        }
        const std::size_t block = kWide.firstBlockOf(*m_sector) + m_blocks;
        if (!parseBlockText(line, kUnknown, m_image, block)) {
            fail(m_fileName, number,
                 "block " + std::to_string(m_blocks) + " of " + sectorName + " " +
                     hexProblem(line, mifare::kBlockHexDigits, kUnknown));
        }
        ++m_blocks;
    }

    void closeSector(std::size_t nextLine) const
    {
        if (!m_sector || m_blocks == 0) {
            return;
        }
        const std::size_t blocks = kWide.blocksInSector(*m_sector);
        if (m_blocks != blocks) {
            fail(m_fileName, m_headerLine,
                 "sector " + std::to_string(*m_sector) + " has " + std::to_string(m_blocks) +
                     " blocks, it has " + std::to_string(blocks) + " (next sector at line " +
                     std::to_string(nextLine) + ")");
        }
    }

    const std::string& m_fileName;
    CardImage m_image{kWide};
    std::optional<std::size_t> m_sector;
    std::size_t m_blocks = 0;
    std::size_t m_headerLine = 0;
    std::bitset<mifare::kMostSectors> m_seen;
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
    const mifare::Layout& layout = image.layout();
    std::string text;
    for (std::size_t sector = 0; sector < layout.sectorCount(); ++sector) {
        text += std::string(kSectorHeader) + std::to_string(sector) + "\n";
        const std::size_t first = layout.firstBlockOf(sector);
        const std::size_t end = first + layout.blocksInSector(sector);
        bool any = false;
        for (std::size_t i = first * mifare::kBlockSize; i < end * mifare::kBlockSize; ++i) {
            any = any || image.known(i);
        }
        if (!any) {
            text += std::string(kDeadSector) + "\n";
            continue;
        }
        for (std::size_t block = first; block < end; ++block) {
            text += blockText(image, block, kUnknown, "") + "\n";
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
