// The access conditions in the window's language: who may do what, from mifare/'s rules.
#pragma once

#include "mifare/AccessConditions.h"

#include <QCoreApplication>
#include <QString>

namespace ostrel {

class ConditionWords
{
    Q_DECLARE_TR_FUNCTIONS(ostrel::ConditionWords)

public:
    // "读 A|B，写 B，加值 从不，减值/传送/恢复 从不".
    static QString dataBlock(mifare::AccessCondition condition);
    // Who reads and writes Key A, the access bits and Key B.
    static QString trailer(mifare::AccessCondition condition);
    // "001".
    static QString digits(mifare::AccessCondition condition);
};

} // namespace ostrel
