/*
 * Translates a trailer's access field, the access bytes plus the general-purpose byte after them,
 * to and from the per-block conditions that the mifare module decodes and encodes. Renders those
 * conditions as text and as C1C2C3 digits, and judges how lastingly a new field would lock its
 * sector. Every grant comes from asking the mifare rules once for Key A and once for Key B and
 * naming the pair. The risk check looks only at the trailer's own condition, the last group.
 */
#include "AccessRules.h"

#include <algorithm>

namespace jobs {
namespace {

mifare::AccessBytes accessBytes(const AccessField& field)
{
    // Only the first three bytes are access bytes; the general-purpose byte after them takes no
    // part in consistency or decoding.
    return {field[0], field[1], field[2]};
}

// Who an operation is granted to, in words.
std::string grantedTo(bool a, bool b)
{
    if (a && b) {
        return "A|B";
    }
    if (a) {
        return "A";
    }
    // With neither key granted the text reads "never", as in the examples in the header.
    return b ? "B" : "never";
}

std::string dataGrant(mifare::AccessCondition condition, mifare::DataOperation operation)
{
    return grantedTo(mifare::dataAccessAllowed(condition, operation, mifare::KeyType::A),
                     mifare::dataAccessAllowed(condition, operation, mifare::KeyType::B));
}

std::string trailerGrant(mifare::AccessCondition condition, mifare::TrailerField field, bool write)
{
    // Both rule functions share one signature, so a single pointer serves reads and writes.
    const auto allowed = write ? mifare::trailerWriteAllowed : mifare::trailerReadAllowed;
    return grantedTo(allowed(condition, field, mifare::KeyType::A),
                     allowed(condition, field, mifare::KeyType::B));
}

// Whether either key may write `field` under the trailer's condition.
bool anyKeyWrites(mifare::AccessCondition trailer, mifare::TrailerField field)
{
    return mifare::trailerWriteAllowed(trailer, field, KeyType::A) ||
           mifare::trailerWriteAllowed(trailer, field, KeyType::B);
}

} // namespace

AccessField accessFieldIn(const Block& trailer)
{
    AccessField field{};
    // Copies the access bytes and the general-purpose byte that follows them, all starting at
    // kAccessBitsOffset within the trailer.
    std::copy_n(trailer.begin() + mifare::kAccessBitsOffset, field.size(), field.begin());
    return field;
}

bool accessConsistent(const AccessField& field)
{
    return mifare::AccessConditions::isConsistent(accessBytes(field));
}

Conditions conditionsOf(const AccessField& field)
{
    const auto decoded = mifare::AccessConditions::decode(accessBytes(field));
    Conditions conditions{};
    // The result is indexed by block within the sector with the trailer last, so ofBlock is asked
    // for each index in turn.
    for (std::size_t block = 0; block < conditions.size(); ++block) {
        conditions[block] = decoded.ofBlock(block);
    }
    return conditions;
}

AccessField accessFieldOf(const Conditions& conditions, std::uint8_t generalPurposeByte)
{
    // The general-purpose byte passes through unchanged; only the conditions are encoded.
    const mifare::AccessBytes bytes = mifare::AccessConditions::encode(conditions);
    return {bytes[0], bytes[1], bytes[2], generalPurposeByte};
}

std::string dataConditionText(mifare::AccessCondition condition)
{
    return "read " + dataGrant(condition, mifare::DataOperation::Read) + ", write " +
           dataGrant(condition, mifare::DataOperation::Write) + ", increment " +
           dataGrant(condition, mifare::DataOperation::Increment) +
           ", decrement/transfer/restore " + dataGrant(condition, mifare::DataOperation::Decrement);
}

std::string trailerConditionText(mifare::AccessCondition condition)
{
    using mifare::TrailerField;
    const auto field = [condition](TrailerField which) {
        return "read " + trailerGrant(condition, which, false) + ", write " +
               trailerGrant(condition, which, true);
    };
    std::string text = "Key A: " + field(TrailerField::KeyA) +
                       "; access bits: " + field(TrailerField::AccessBits) +
                       "; Key B: " + field(TrailerField::KeyB);
    if (mifare::keyBReadable(condition)) {
        text += " (readable, so Key B is data, not a key)";
    }
    return text;
}

std::string conditionDigits(mifare::AccessCondition condition)
{
    // C1 is bit 2, C2 is bit 1 and C3 is bit 0, so condition 3 (binary 011) gives "011".
    return {char('0' + ((condition >> 2) & 1)), char('0' + ((condition >> 1) & 1)),
            char('0' + (condition & 1))};
}

std::optional<mifare::AccessCondition> conditionOfDigits(std::string_view digits)
{
    if (digits.size() != 3) {
        return std::nullopt;
    }
    mifare::AccessCondition condition = 0;
    for (char digit : digits) {
        if (digit != '0' && digit != '1') {
            return std::nullopt;
        }
        // Digits are read most significant first: "101" builds 1, then 2, then 5. Any character
        // other than 0 or 1 gives nullopt.
        condition = mifare::AccessCondition(condition << 1 | (digit - '0'));
    }
    return condition;
}

TrailerRisk assessTrailer(const AccessField& field)
{
    TrailerRisk risk;
    // An inconsistent field is reported on its own; the freeze flags are not worked out and stay
    // false.
    if (!accessConsistent(field)) {
        risk.inconsistent = true;
        return risk;
    }
    using mifare::TrailerField;
    const mifare::AccessCondition trailer = conditionsOf(field).back();
    // While some key may still rewrite the access bits, every other lock can be undone.
    risk.accessFrozen = !anyKeyWrites(trailer, TrailerField::AccessBits);
    if (risk.accessFrozen) {
        // The key flags are filled in only once the access bits are frozen; otherwise both stay
        // false, even if neither key is writable now.
        risk.keyAFrozen = !anyKeyWrites(trailer, TrailerField::KeyA);
        risk.keyBFrozen = !anyKeyWrites(trailer, TrailerField::KeyB);
    }
    return risk;
}

std::string TrailerRisk::describe() const
{
    if (inconsistent) {
        return "inconsistent access bits: the sector would be blocked for good";
    }
    if (!accessFrozen) {
        return {};
    }
    std::string text = "the access bits could never be changed again";
    // Each frozen key adds its own clause; with neither frozen, the text ends after the access
    // bits.
    if (keyAFrozen && keyBFrozen) {
        text += ", nor either key";
    } else if (keyAFrozen) {
        text += ", nor Key A";
    } else if (keyBFrozen) {
        text += ", nor Key B";
    }
    return text;
}

} // namespace jobs
