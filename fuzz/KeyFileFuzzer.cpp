// Key dictionaries and key maps, the first input byte choosing which and how the file is named:
// refused with a FileError or read; what is read, written again, reads back the same.
#include "FuzzInput.h"
#include "jobs/FileAccess.h"
#include "jobs/KeyFiles.h"
#include "mifare/HexText.h"
#include "mifare/Layout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzz::require;

void checkDictionary(std::string_view content)
{
    std::vector<jobs::Key> keys;
    try {
        keys = jobs::parseDictionary(content, "keys.dic");
    } catch (const jobs::FileError& error) {
        require(std::string(error.what()).rfind("keys.dic:", 0) == 0);
        return;
    }
    std::string text;
    for (const jobs::Key& key : keys) {
        text += mifare::hexOf(key) + "\n";
    }
    require(jobs::parseDictionary(text, "again.dic") == keys);
}

// The smallest layout that holds every sector the map has a key for: a map read from a 4K's file
// is written again as a 4K's.
const mifare::Layout& layoutHolding(const jobs::KeyMap& map)
{
    for (std::size_t sector = mifare::kClassic1K.sectorCount(); sector < mifare::kMostSectors;
         ++sector) {
        if (map.a[sector] || map.b[sector]) {
            return mifare::kClassic4K;
        }
    }
    return mifare::kClassic1K;
}

void checkKeyMap(std::string_view content, const std::string& name)
{
    jobs::KeyMap map;
    try {
        map = jobs::parseKeyMap(content, name);
    } catch (const jobs::FileError& error) {
        require(std::string(error.what()).rfind(name + ":", 0) == 0);
        return;
    }
    const mifare::Layout& layout = layoutHolding(map);
    require(jobs::parseKeyMap(jobs::renderKeyMapText(map, layout), "again.txt") == map);
    if (map.complete(layout)) {
        require(jobs::parseKeyMap(jobs::renderKeyMapBinary(map, layout), "again.bin") == map);
    } else {
        try {
            jobs::renderKeyMapBinary(map, layout);
            require(false);
        } catch (const jobs::FileError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        checkDictionary(content);
        break;
    case 1:
        checkKeyMap(content, "map.txt");
        break;
    default:
        checkKeyMap(content, "map.bin");
        break;
    }
    return 0;
}
