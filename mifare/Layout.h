// How a MIFARE Classic card's blocks fall into sectors. A card has a run of small sectors of 4
// blocks, then (a 4K only) a run of large sectors of 16; the last block of every sector is its
// trailer. 1K, 4K and Mini are three values of this one type (NXP MF1S50, MF1S70, MF1S20).
#pragma once

#include <cstddef>
#include <string_view>

namespace mifare {

inline constexpr std::size_t kSmallSectorBlocks = 4;
inline constexpr std::size_t kLargeSectorBlocks = 16;
// In a large sector one group of the access bits covers 5 blocks (0-4, 5-9, 10-14).
inline constexpr std::size_t kLargeSectorBlocksPerGroup = 5;

class Layout
{
public:
    constexpr Layout(std::string_view name, std::size_t smallSectors, std::size_t largeSectors)
        : m_name(name), m_smallSectors(smallSectors), m_largeSectors(largeSectors)
    {}

    // The card's name as NXP gives it: "MIFARE Classic 1K".
    constexpr std::string_view name() const { return m_name; }
    constexpr std::size_t sectorCount() const { return m_smallSectors + m_largeSectors; }
    constexpr std::size_t blockCount() const
    {
        return m_smallSectors * kSmallSectorBlocks + m_largeSectors * kLargeSectorBlocks;
    }

    constexpr std::size_t blocksInSector(std::size_t sector) const
    {
        return sector < m_smallSectors ? kSmallSectorBlocks : kLargeSectorBlocks;
    }
    constexpr std::size_t firstBlockOf(std::size_t sector) const
    {
        return sector < m_smallSectors ? sector * kSmallSectorBlocks
                                       : m_smallSectors * kSmallSectorBlocks +
                                             (sector - m_smallSectors) * kLargeSectorBlocks;
    }
    constexpr std::size_t trailerOf(std::size_t sector) const
    {
        return firstBlockOf(sector) + blocksInSector(sector) - 1;
    }
    constexpr std::size_t sectorOf(std::size_t block) const
    {
        const std::size_t smallBlocks = m_smallSectors * kSmallSectorBlocks;
        return block < smallBlocks ? block / kSmallSectorBlocks
                                   : m_smallSectors + (block - smallBlocks) / kLargeSectorBlocks;
    }
    constexpr bool isTrailer(std::size_t block) const
    {
        return block == trailerOf(sectorOf(block));
    }
    constexpr bool holdsBlock(std::size_t block) const { return block < blockCount(); }

    // Which of the trailer's four access-bit groups (0..3; 3 is the trailer's own) rules a
    // block of a sector, counted from the sector's first block.
    constexpr std::size_t accessGroupOf(std::size_t sector, std::size_t blockInSector) const
    {
        if (blocksInSector(sector) == kSmallSectorBlocks) {
            return blockInSector;
        }
        return blockInSector == kLargeSectorBlocks - 1 ? 3
                                                       : blockInSector / kLargeSectorBlocksPerGroup;
    }

    friend constexpr bool operator==(const Layout& a, const Layout& b)
    {
        return a.m_smallSectors == b.m_smallSectors && a.m_largeSectors == b.m_largeSectors;
    }

private:
    std::string_view m_name;
    std::size_t m_smallSectors;
    std::size_t m_largeSectors;
};

inline constexpr Layout kClassic1K{"MIFARE Classic 1K", 16, 0};
inline constexpr Layout kClassic4K{"MIFARE Classic 4K", 32, 8};
inline constexpr Layout kClassicMini{"MIFARE Mini", 5, 0};

// The most any layout holds, for fixed-size storage.
inline constexpr std::size_t kMostBlocks = kClassic4K.blockCount();
inline constexpr std::size_t kMostSectors = kClassic4K.sectorCount();

} // namespace mifare
