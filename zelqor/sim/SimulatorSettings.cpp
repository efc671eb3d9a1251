/*
 * Reads the simulator's card from the environment in a fixed order: the UID variable, then the
 * magic kind, then the contents built from the UID and the dump. The first bad value stops the
 * reading and leaves its one-line error, so later variables go unchecked. Memory and UID size are
 * set only when every step succeeds.
 */
#include "zelqor/sim/SimulatorSettings.h"

#include "simcard/CardContents.h"

#include <optional>

namespace zelqor::sim {

SimulatorSettings SimulatorSettings::fromEnvironment(const Environment& environment)
{
    SimulatorSettings settings;
    std::optional<mifare::CardUid> uid;
    // An unset UID variable leaves uid empty and is no error.
    if (const std::optional<std::string> text = environment(kUidVariable)) {
        uid = simcard::parseUid(*text);
        if (!uid) {
            settings.m_error = std::string(kUidVariable) + "=" + *text + ": not a UID, expected " +
                               simcard::kUidExpected;
            return settings;
        }
    }
    const std::optional<std::string> dumpPath = environment(kDumpVariable);
    if (const std::optional<std::string> text = environment(kMagicVariable)) {
        const std::optional<simcard::MagicKind> kind = simcard::magicKindOf(*text);
        if (!kind) {
            settings.m_error = std::string(kMagicVariable) + "=" + *text +
                               ": not a kind of card, expected " + simcard::kMagicKindsExpected;
            return settings;
        }
        settings.m_magic = *kind;
        // An FUID with neither a UID nor a dump gets mifare::kUnfusedUid; a UID or a dump given
        // takes its place.
        if (*kind == simcard::MagicKind::Fuid && !uid && !dumpPath) {
            uid = mifare::CardUid::of(mifare::kUnfusedUid);
        }
    }
    const simcard::CardContents contents = simcard::cardContentsOf(uid, dumpPath);
    // A contents failure is reported under the dump variable and its path.
    if (!contents.error.empty()) {
        settings.m_error = std::string(kDumpVariable) + "=" + *dumpPath + ": " + contents.error;
        return settings;
    }
    settings.m_memory = contents.memory;
    settings.m_uidSize = contents.uidSize;
    return settings;
}

} // namespace zelqor::sim
