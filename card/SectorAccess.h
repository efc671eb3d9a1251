#pragma once

// Opening a sector of the card. Its blocks and trailer are numbered as mifare/Types.h has them.

#include <string>

namespace ostrel::card {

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

} // namespace ostrel::card
