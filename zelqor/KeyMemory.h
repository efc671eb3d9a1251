// The reader's key memory as rc_download_key and rc_authentication see it. A PN532 has none,
// so the library keeps it, in memory only, for every backend alike.
#pragma once

#include "MifareTypes.h"

#include <array>

namespace zelqor {

class KeyMemory
{
public:
    static constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    KeyMemory() { clear(); }

    void clear()
    {
        for (auto& sectorKeys : m_keys) {
            sectorKeys.fill(kFactoryKey);
        }
    }
    const Key& key(KeyType type, std::size_t sector) const { return m_keys[sector][indexOf(type)]; }
    void store(KeyType type, std::size_t sector, const Key& key)
    {
        m_keys[sector][indexOf(type)] = key;
    }

private:
    static std::size_t indexOf(KeyType type) { return type == KeyType::A ? 0 : 1; }

    std::array<std::array<Key, 2>, kSectorCount> m_keys{};
};

} // namespace zelqor
