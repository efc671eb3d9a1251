#include "ConditionWords.h"

#include "jobs/AccessRules.h"

namespace ostrel {
namespace {

using mifare::KeyType;

QString grantedTo(bool a, bool b)
{
    if (a && b) {
        return QStringLiteral("A|B");
    }
    if (a || b) {
        return a ? QStringLiteral("A") : QStringLiteral("B");
    }
    return ConditionWords::tr("从不");
}

QString dataGrant(mifare::AccessCondition condition, mifare::DataOperation operation)
{
    return grantedTo(mifare::dataAccessAllowed(condition, operation, KeyType::A),
                     mifare::dataAccessAllowed(condition, operation, KeyType::B));
}

QString fieldGrant(mifare::AccessCondition condition, mifare::TrailerField field, bool write)
{
    const auto allowed = write ? mifare::trailerWriteAllowed : mifare::trailerReadAllowed;
    return grantedTo(allowed(condition, field, KeyType::A), allowed(condition, field, KeyType::B));
}

} // namespace

QString ConditionWords::dataBlock(mifare::AccessCondition condition)
{
    using mifare::DataOperation;
    return tr("读 %1，写 %2，加值 %3，减值/传送/恢复 %4")
        .arg(dataGrant(condition, DataOperation::Read), dataGrant(condition, DataOperation::Write),
             dataGrant(condition, DataOperation::Increment),
             dataGrant(condition, DataOperation::Decrement));
}

QString ConditionWords::trailer(mifare::AccessCondition condition)
{
    using mifare::TrailerField;
    return tr("密钥A：读 %1，写 %2；控制位：读 %3，写 %4；密钥B：读 %5，写 %6")
        .arg(fieldGrant(condition, TrailerField::KeyA, false),
             fieldGrant(condition, TrailerField::KeyA, true),
             fieldGrant(condition, TrailerField::AccessBits, false),
             fieldGrant(condition, TrailerField::AccessBits, true),
             fieldGrant(condition, TrailerField::KeyB, false),
             fieldGrant(condition, TrailerField::KeyB, true));
}

QString ConditionWords::digits(mifare::AccessCondition condition)
{
    return QString::fromStdString(jobs::conditionDigits(condition));
}

} // namespace ostrel
