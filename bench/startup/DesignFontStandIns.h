// The stand-ins the program gives its design font where MS Sans Serif is missing, so that the
// probes built without the program's code draw their texts in the same faces.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

inline QString designFontFamilyWithStandIns()
{
    const QString family = QStringLiteral("MS Sans Serif");
    if (QFont::substitutes(family).isEmpty())
        QFont::insertSubstitutions(family, {QStringLiteral("DejaVu Sans Condensed"),
                                            QStringLiteral("Liberation Sans Narrow")});
    return family;
}
