#include "AccessRules.h"

#include "mifare/AccessConditions.h"

namespace jobs {
namespace {

mifare::AccessBytes accessBytes(const AccessField& field)
{
    return {field[0], field[1], field[2]};
}

mifare::KeyType libraryKey(KeyType key)
{
    return key == KeyType::A ? mifare::KeyType::A : mifare::KeyType::B;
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
    return b ? "B" : "never";
}

std::string dataGrant(Condition condition, mifare::DataOperation operation)
{
    return grantedTo(mifare::dataAccessAllowed(condition, operation, mifare::KeyType::A),
                     mifare::dataAccessAllowed(condition, operation, mifare::KeyType::B));
}

std::string trailerGrant(Condition condition, mifare::TrailerField field, bool write)
{
    const auto allowed = write ? mifare::trailerWriteAllowed : mifare::trailerReadAllowed;
    return grantedTo(allowed(condition, field, mifare::KeyType::A),
                     allowed(condition, field, mifare::KeyType::B));
}

} // namespace

bool accessConsistent(const AccessField& field)
{
    return mifare::AccessConditions::isConsistent(accessBytes(field));
}

Conditions conditionsOf(const AccessField& field)
{
    const auto decoded = mifare::AccessConditions::decode(accessBytes(field));
    Conditions conditions{};
    for (std::size_t block = 0; block < kBlocksPerSector; ++block) {
        conditions[block] = decoded.ofBlock(block);
    }
    return conditions;
}

AccessField accessFieldOf(const Conditions& conditions, std::uint8_t generalPurposeByte)
{
    const mifare::AccessBytes bytes = mifare::AccessConditions::encode(conditions);
    return {bytes[0], bytes[1], bytes[2], generalPurposeByte};
}

std::string dataConditionText(Condition condition)
{
    return "read " + dataGrant(condition, mifare::DataOperation::Read) + ", write " +
           dataGrant(condition, mifare::DataOperation::Write) + ", increment " +
           dataGrant(condition, mifare::DataOperation::Increment) +
           ", decrement/transfer/restore " + dataGrant(condition, mifare::DataOperation::Decrement);
}

std::string trailerConditionText(Condition condition)
{
    using mifare::TrailerField;
    const auto field = [condition](TrailerField which) {
        return "read " + trailerGrant(condition, which, false) + ", write " +
               trailerGrant(condition, which, true);
    };
    std::string text = "Key A: " + field(TrailerField::KeyA) +
                       "; access bits: " + field(TrailerField::AccessBits) +
                       "; Key B: " + field(TrailerField::KeyB);
    if (keyBIsData(condition)) {
        text += " (readable, so Key B is data, not a key)";
    }
    return text;
}

std::string conditionDigits(Condition condition)
{
    return {char('0' + ((condition >> 2) & 1)), char('0' + ((condition >> 1) & 1)),
            char('0' + (condition & 1))};
}

std::optional<Condition> conditionOfDigits(std::string_view digits)
{
    if (digits.size() != 3) {
        return std::nullopt;
    }
    Condition condition = 0;
    for (char digit : digits) {
        if (digit != '0' && digit != '1') {
            return std::nullopt;
        }
        condition = Condition(condition << 1 | (digit - '0'));
    }
    return condition;
}

bool keyBIsData(Condition trailer)
{
    return mifare::keyBReadable(trailer);
}

bool canReadData(Condition data, KeyType key)
{
    return mifare::dataAccessAllowed(data, mifare::DataOperation::Read, libraryKey(key));
}

bool canWriteData(Condition data, KeyType key)
{
    return mifare::dataAccessAllowed(data, mifare::DataOperation::Write, libraryKey(key));
}

bool canReadTrailerKeyB(Condition trailer, KeyType key)
{
    return mifare::trailerReadAllowed(trailer, mifare::TrailerField::KeyB, libraryKey(key));
}

bool canWriteKey(Condition trailer, KeyType which, KeyType with)
{
    return mifare::trailerWriteAllowed(
        trailer, which == KeyType::A ? mifare::TrailerField::KeyA : mifare::TrailerField::KeyB,
        libraryKey(with));
}

bool canWriteAccess(Condition trailer, KeyType with)
{
    return mifare::trailerWriteAllowed(trailer, mifare::TrailerField::AccessBits, libraryKey(with));
}

TrailerRisk assessTrailer(const AccessField& field)
{
    TrailerRisk risk;
    if (!accessConsistent(field)) {
        risk.inconsistent = true;
        return risk;
    }
    const Condition trailer = conditionsOf(field)[kBlocksPerSector - 1];
    const auto byAnyKey = [](auto allowed) { return allowed(KeyType::A) || allowed(KeyType::B); };
    // While some key may still rewrite the access bits, every other lock can be undone.
    risk.accessFrozen = !byAnyKey([&](KeyType with) { return canWriteAccess(trailer, with); });
    if (risk.accessFrozen) {
        risk.keyAFrozen =
            !byAnyKey([&](KeyType with) { return canWriteKey(trailer, KeyType::A, with); });
        risk.keyBFrozen =
            !byAnyKey([&](KeyType with) { return canWriteKey(trailer, KeyType::B, with); });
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
