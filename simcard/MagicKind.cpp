/*
 * Converts between MagicKind values and their lowercase names. magicKindOf lowercases its input
 * and then compares it with nameOf for each entry of kMagicKinds, so the two functions stay in
 * step.
 */
#include "simcard/MagicKind.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace simcard {

std::string_view nameOf(MagicKind kind)
{
    switch (kind) {
    case MagicKind::Genuine:
        return "genuine";
    case MagicKind::Gen1a:
        return "gen1a";
    case MagicKind::Gen1b:
        return "gen1b";
    case MagicKind::Gen2:
        return "gen2";
    case MagicKind::Fuid:
        return "fuid";
    case MagicKind::Ufuid:
        return "ufuid";
    }
    // Reached only by a value outside the six enumerators.
    return "genuine";
}

std::optional<MagicKind> magicKindOf(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The alias is matched before the loop.
    if (lower == "cuid") {
        return MagicKind::Gen2;
    }
    for (const MagicKind kind : kMagicKinds) {
        if (lower == nameOf(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace simcard
