#include "ReaderAdvice.h"

#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <vector>

namespace cli {
namespace {

// libnfc 1.8's drivers, the first word of its connstrings.
constexpr std::array<std::string_view, 9> kLibnfcDrivers{"pn53x_usb",   "acr122_usb", "acr122s",
                                                         "acr122_pcsc", "arygon",     "pn532_uart",
                                                         "pn532_spi",   "pn532_i2c",  "pn71xx"};

// What the library says when pcscd does not answer its socket.
constexpr std::string_view kLibraryHint =
    "pcscd is not running (install pcscd, then: sudo systemctl start pcscd)";

bool present(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

bool anyExists(const std::filesystem::path& root, std::initializer_list<const char*> paths)
{
    return std::any_of(paths.begin(), paths.end(),
                       [&](const char* path) { return present(root / path); });
}

} // namespace

std::string readerValueProblem(const std::string& value)
{
    const std::string scheme = value.substr(0, value.find(':'));
    const bool driver =
        std::find(kLibnfcDrivers.begin(), kLibnfcDrivers.end(), scheme) != kLibnfcDrivers.end();
    if (value.empty() || value == "simulator" || scheme == "pcsc" || value.front() == '/' ||
        driver) {
        return {};
    }
    std::string nearest;
    if (value.find('/') == std::string::npos && present(std::filesystem::path("/dev") / value)) {
        nearest = "/dev/" + value;
    } else {
        std::vector<std::string> names{"simulator", "pcsc"};
        names.insert(names.end(), kLibnfcDrivers.begin(), kLibnfcDrivers.end());
        nearest = nearestName(scheme, names);
        if (!nearest.empty() && scheme.size() < value.size()) {
            nearest += value.substr(scheme.size());
        }
    }
    return "--reader '" + value +
           "' is neither a reader name (simulator, pcsc, pcsc:NAME), a libnfc connstring "
           "(pn532_uart:/dev/ttyUSB0, acr122_usb) nor a device path (/dev/ttyUSB0)" +
           (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") +
           " (ostrel-card readers lists them)";
}

std::string pcscdAdvice(const std::filesystem::path& root)
{
    const bool program = anyExists(root, {"usr/sbin/pcscd", "sbin/pcscd", "usr/bin/pcscd"});
    const bool socketUnit =
        anyExists(root, {"lib/systemd/system/pcscd.socket", "usr/lib/systemd/system/pcscd.socket",
                         "etc/systemd/system/pcscd.socket"});
    if (program && socketUnit) {
        return "pcscd is not running (it is installed: sudo systemctl start pcscd.socket)";
    }
    if (program) {
        return "pcscd is not running (it is installed: start it with sudo pcscd)";
    }
    return "pcscd is not running (it is not installed: sudo apt-get install pcscd, then sudo "
           "systemctl start pcscd.socket)";
}

std::string withPcscdAdvice(std::string line)
{
    if (const std::size_t at = line.find(kLibraryHint); at != std::string::npos) {
        line.replace(at, kLibraryHint.size(), pcscdAdvice());
    }
    return line;
}

} // namespace cli
