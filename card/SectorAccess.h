#pragma once

// Opening a sector of the card, and the addressing every memory command shares.

#include <string>

constexpr int kSectorCount = 16;
constexpr int kBlocksPerSector = 4;

// Block `block` (0..3) of `sector` (0..15); block 3 is the sector trailer.
constexpr int blockAddress(int sector, int block)
{
    return sector * kBlocksPerSector + block;
}

constexpr int sectorTrailerAddress(int sector)
{
    return blockAddress(sector, kBlocksPerSector - 1);
}

// Verification modes, the rows of every "校验方式：" list.
enum VerifyMode : int
{
    kVerifyStoredKeyA = 0, // rc_authentication(0, sector)
    kVerifyStoredKeyB = 1, // rc_authentication(1, sector)
    kVerifyTypedKeyA = 2,  // rc_load_key(2, sector, typed key)
    kVerifyTypedKeyB = 3,  // rc_load_key(3, sector, typed key)
};

// Opens `sector` in `mode`. In the typed-key modes the password (code page 936 bytes) is
// trimmed of characters with codes up to 32; an empty result makes no call at all.
// Returns false only when the library call was made and failed. A malformed typed key throws
// ConversionError before any call.
bool VerifySector(int sector, int mode, const std::string& passwordText);
