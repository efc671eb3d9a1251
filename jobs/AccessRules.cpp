#include "AccessRules.h"

#include "AccessConditions.h"

namespace jobs {
namespace {

zelqor::AccessBytes accessBytes(const AccessField& field)
{
    return {field[0], field[1], field[2]};
}

zelqor::KeyType libraryKey(KeyType key)
{
    return key == KeyType::A ? zelqor::KeyType::A : zelqor::KeyType::B;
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

std::string dataGrant(Condition condition, zelqor::DataOperation operation)
{
    return grantedTo(zelqor::dataAccessAllowed(condition, operation, zelqor::KeyType::A),
                     zelqor::dataAccessAllowed(condition, operation, zelqor::KeyType::B));
}

std::string trailerGrant(Condition condition, zelqor::TrailerField field, bool write)
{
    const auto allowed = write ? zelqor::trailerWriteAllowed : zelqor::trailerReadAllowed;
    return grantedTo(allowed(condition, field, zelqor::KeyType::A),
                     allowed(condition, field, zelqor::KeyType::B));
}

} // namespace

bool accessConsistent(const AccessField& field)
{
    return zelqor::AccessConditions::isConsistent(accessBytes(field));
}

Conditions conditionsOf(const AccessField& field)
{
    const auto decoded = zelqor::AccessConditions::decode(accessBytes(field));
    Conditions conditions{};
    for (std::size_t block = 0; block < kBlocksPerSector; ++block) {
        conditions[block] = decoded.ofBlock(block);
    }
    return conditions;
}

AccessField accessFieldOf(const Conditions& conditions, std::uint8_t generalPurposeByte)
{
    const zelqor::AccessBytes bytes = zelqor::AccessConditions::encode(conditions);
    return {bytes[0], bytes[1], bytes[2], generalPurposeByte};
}

std::string dataConditionText(Condition condition)
{
    return "read " + dataGrant(condition, zelqor::DataOperation::Read) + ", write " +
           dataGrant(condition, zelqor::DataOperation::Write) + ", increment " +
           dataGrant(condition, zelqor::DataOperation::Increment) +
           ", decrement/transfer/restore " + dataGrant(condition, zelqor::DataOperation::Decrement);
}

std::string trailerConditionText(Condition condition)
{
    using zelqor::TrailerField;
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
    return zelqor::keyBReadable(trailer);
}

bool canReadData(Condition data, KeyType key)
{
    return zelqor::dataAccessAllowed(data, zelqor::DataOperation::Read, libraryKey(key));
}

bool canWriteData(Condition data, KeyType key)
{
    return zelqor::dataAccessAllowed(data, zelqor::DataOperation::Write, libraryKey(key));
}

bool canReadTrailerKeyB(Condition trailer, KeyType key)
{
    return zelqor::trailerReadAllowed(trailer, zelqor::TrailerField::KeyB, libraryKey(key));
}

bool canWriteKey(Condition trailer, KeyType which, KeyType with)
{
    return zelqor::trailerWriteAllowed(
        trailer, which == KeyType::A ? zelqor::TrailerField::KeyA : zelqor::TrailerField::KeyB,
        libraryKey(with));
}

bool canWriteAccess(Condition trailer, KeyType with)
{
    return zelqor::trailerWriteAllowed(trailer, zelqor::TrailerField::AccessBits, libraryKey(with));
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
