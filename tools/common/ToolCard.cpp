#include "ToolCard.h"

#include "CommandLine.h"

namespace tools {

std::string takeUid(std::optional<mifare::CardUid>& uid, std::string_view value)
{
    uid = zelqor::sim::parseUid(value);
    return uid ? "" : badValue("--uid", value, kUidExpected);
}

zelqor::sim::CardImage loadCard(const std::optional<mifare::CardUid>& uid,
                                const std::optional<std::string>& dumpPath)
{
    zelqor::sim::CardImage image = zelqor::sim::cardImageOf(uid, dumpPath);
    if (!image.error.empty()) {
        image.error = "--dump " + *dumpPath + ": " + image.error;
    }
    return image;
}

} // namespace tools
