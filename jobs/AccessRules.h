// The access conditions of a sector trailer in words and back, and the rules that keep a job
// from writing a trailer that locks a sector by accident. Written once here, for every job.
#pragma once

#include "CardImage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jobs {

// C1 C2 C3 of one block read as a binary number: 0b001 is the factory trailer's.
using Condition = std::uint8_t;
using Conditions = std::array<Condition, kBlocksPerSector>;

inline constexpr AccessField kFactoryAccess{0xFF, 0x07, 0x80, 0x69};
inline constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool accessConsistent(const AccessField& field);
// Reads the plain copies only, so it answers for inconsistent bytes too.
Conditions conditionsOf(const AccessField& field);
AccessField accessFieldOf(const Conditions& conditions, std::uint8_t generalPurposeByte);

// "read A|B, write B, increment never, decrement/transfer/restore never".
std::string dataConditionText(Condition condition);
// "Key A: read never, write A; access bits: read A|B, write B; Key B: read never, write B".
std::string trailerConditionText(Condition condition);
// "C1C2C3" digits of a condition, e.g. "001".
std::string conditionDigits(Condition condition);
// Three binary digits, or nullopt.
std::optional<Condition> conditionOfDigits(std::string_view digits);

// Which key the card lets do what; a Key B that the trailer lets be read is no key at all.
bool keyBIsData(Condition trailer);
bool canReadData(Condition data, KeyType key);
bool canWriteData(Condition data, KeyType key);
bool canReadTrailerKeyB(Condition trailer, KeyType key);
bool canWriteKey(Condition trailer, KeyType which, KeyType with);
bool canWriteAccess(Condition trailer, KeyType with);

// What a new trailer's access bytes would do to the sector for good.
struct TrailerRisk
{
    bool inconsistent = false; // blocks the sector at once, for ever
    bool accessFrozen = false; // no key may change the access bits again
    bool keyAFrozen = false;   // ... nor Key A
    bool keyBFrozen = false;   // ... nor Key B

    bool permanent() const { return accessFrozen; }
    bool safe() const { return !inconsistent && !accessFrozen; }
    // One line naming each danger; empty when safe.
    std::string describe() const;
};

TrailerRisk assessTrailer(const AccessField& field);

} // namespace jobs
