#include "zelqor/nfc/SerialLines.h"

#include "reader/zelqor.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>

namespace zelqor::nfc {
namespace {

namespace fs = std::filesystem;

// "ttyUSB10" after "ttyUSB2": the name's letters, then its number.
struct LineOrder
{
    static std::tuple<std::string, unsigned long, std::string> keyOf(const fs::path& path)
    {
        const std::string name = path.filename().string();
        std::size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) {
            --digits;
        }
        const unsigned long number = digits < name.size() ? std::stoul(name.substr(digits)) : 0;
        return {name.substr(0, digits), number, path.string()};
    }
    bool operator()(const fs::path& a, const fs::path& b) const { return keyOf(a) < keyOf(b); }
};

bool isUsbSerialName(const std::string& name)
{
    return name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
}

} // namespace

std::vector<FoundReader> serialLines(const DeviceRoots& roots)
{
    // Each device by the node it is, with the by-id name that names it, if any.
    std::map<fs::path, fs::path, LineOrder> lines;
    for (const fs::path& entry : entriesOf(roots.dev)) {
        std::error_code gone;
        if (isUsbSerialName(entry.filename().string())) {
            if (const fs::path node = fs::canonical(entry, gone); !gone) {
                lines.try_emplace(node);
            }
        }
    }
    for (const fs::path& link : entriesOf(roots.dev / "serial" / "by-id")) {
        std::error_code dangling;
        const fs::path node = fs::canonical(link, dangling);
        if (!dangling) {
            fs::path& name = lines[node];
            if (name.empty() || link < name) {
                name = link;
            }
        }
    }
    std::vector<FoundReader> found;
    for (const auto& [node, byId] : lines) {
        FoundReader line;
        line.backend = "libnfc";
        line.mapping = byId.empty() ? node.string() : byId.string();
        line.name = node.string();
        line.probed = false;
        if (::access(node.c_str(), R_OK | W_OK) == 0) {
            line.status = ZELQOR_OK;
            line.problem = "not probed (nothing is sent to a line nobody named): "
                           "ZELQOR_COMn=" +
                           line.mapping + " tries a PN532 on it";
        } else {
            line.status = ZELQOR_ERR_NO_DEVICE;
            line.problem = errno == EACCES || errno == EPERM
                               ? "permission denied (add the user to the dialout group and log "
                                 "in again)"
                               : std::strerror(errno);
        }
        found.push_back(std::move(line));
    }
    return found;
}

} // namespace zelqor::nfc
