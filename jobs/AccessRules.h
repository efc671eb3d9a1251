// The access conditions of a sector trailer in words and back, and the rules that keep a job
// from writing a trailer that locks a sector by accident. Written once here, for every job.
#pragma once

#include "CardImage.h"

#include "mifare/AccessConditions.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jobs {

// The condition of each access group, the trailer's last.
using Conditions = std::array<mifare::AccessCondition, mifare::kBlocksPerSector>;

// The access field as a trailer holds it.
AccessField accessFieldIn(const Block& trailer);
bool accessConsistent(const AccessField& field);
// Reads the plain copies only, so it answers for inconsistent bytes too.
Conditions conditionsOf(const AccessField& field);
AccessField accessFieldOf(const Conditions& conditions, std::uint8_t generalPurposeByte);

// "read A|B, write B, increment never, decrement/transfer/restore never".
std::string dataConditionText(mifare::AccessCondition condition);
// "Key A: read never, write A; access bits: read A|B, write B; Key B: read never, write B".
std::string trailerConditionText(mifare::AccessCondition condition);
// "C1C2C3" digits of a condition, e.g. "001".
std::string conditionDigits(mifare::AccessCondition condition);
// Three binary digits, or nullopt.
std::optional<mifare::AccessCondition> conditionOfDigits(std::string_view digits);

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
