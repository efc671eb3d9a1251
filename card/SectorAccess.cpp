/*
 * Opens a card sector through the reader library, either with a key kept in the reader
 * (rc_authentication) or with a key typed as hexadecimal text (rc_load_key). The typed key's bytes
 * pass through the shared HexBuffer, which is wiped right after the library call.
 */
#include "SectorAccess.h"

#include "HexCodec.h"
#include "reader/zelqor.h"

#include <cstdint>

namespace ostrel::card {

namespace {

std::string trimControlsAndBlanks(const std::string& text)
{
    // Compared as unsigned, so code page 936 lead bytes of 0x80 and above are never trimmed;
    // spaces, tabs and line ends are.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) {
        ++first;
    }
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

} // namespace

bool VerifySector(int sector, int mode, const std::string& passwordText)
{
    const auto sectorByte = static_cast<std::uint8_t>(sector);
    const auto modeByte = static_cast<std::uint8_t>(mode);
    if (mode == kVerifyTypedKeyA || mode == kVerifyTypedKeyB) {
        const std::string key = trimControlsAndBlanks(passwordText);
        if (key.empty()) {
            // An empty typed key counts as success without any library call.
            return true;
        }
        const bool opened = rc_load_key(modeByte, sectorByte, HexStringToBytes(key)) == ZELQOR_OK;
        // Wiped whether or not the key was accepted.
        ClearHexBuffer();
        return opened;
    }
    return rc_authentication(modeByte, sectorByte) == ZELQOR_OK;
}

} // namespace ostrel::card
