// The reader's key memory as rc_download_key and rc_authentication see it, and the zelqor_
// calls for the 40 sectors of a 4K. A PN532 has none, so the library keeps it, in memory only,
// for every backend alike. The keys live on pages of their own that a core dump leaves out, and
// are cleared when the library goes.
#pragma once

#include "MifareTypes.h"

#include <array>

namespace zelqor {

class KeyMemory
{
public:
    static constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    KeyMemory();
    ~KeyMemory();
    KeyMemory(const KeyMemory&) = delete;
    KeyMemory& operator=(const KeyMemory&) = delete;

    void clear();
    const Key& key(KeyType type, std::size_t sector) const
    {
        return (*m_keys)[sector][indexOf(type)];
    }
    void store(KeyType type, std::size_t sector, const Key& key)
    {
        (*m_keys)[sector][indexOf(type)] = key;
    }
    // Where the keys are, to show that their pages are kept out of a core dump.
    const void* storage() const { return m_keys; }

private:
    using Keys = std::array<std::array<Key, 2>, mifare::kMostSectors>;

    static std::size_t indexOf(KeyType type) { return type == KeyType::A ? 0 : 1; }

    std::size_t m_size = 0;
    Keys* m_keys = nullptr;
};

} // namespace zelqor
