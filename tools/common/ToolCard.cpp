/*
 * Adapts simcard's UID parsing and card loading to the tools' options. takeUid stores the parsed
 * UID, left empty on failure, and returns a --uid error line; loadCard puts "--dump" and the path
 * before any loading error.
 */
#include "tools/common/ToolCard.h"

#include "tools/common/CommandLine.h"

namespace tools {

std::string takeUid(std::optional<mifare::CardUid>& uid, std::string_view value)
{
    uid = simcard::parseUid(value);
    return uid ? "" : badValue("--uid", value, simcard::kUidExpected);
}

simcard::CardContents loadCard(const std::optional<mifare::CardUid>& uid,
                               const std::optional<std::string>& dumpPath,
                               const std::optional<mifare::Layout>& layout)
{
    simcard::CardContents contents = simcard::cardContentsOf(uid, dumpPath, layout);
    if (!contents.error.empty()) {
        contents.error = "--dump " + *dumpPath + ": " + contents.error;
    }
    return contents;
}

} // namespace tools
