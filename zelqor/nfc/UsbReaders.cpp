/*
 * Finds the known USB NFC readers by reading sysfs, opening no device, and for each builds a
 * FoundReader whose mapping is libnfc's connstring "driver:bus:device". devicesOfKnownModels reads
 * each device folder's ids and numbers, keeps those matching kModels and sorts them. foundReaderOf
 * then builds the device node path under roots.dev, and problemOf explains why libnfc could not
 * open it. It looks first at the driver bound to the device's interfaces: usbfs means a process
 * holds it, found through /proc; any other driver means a kernel module holds it; with no driver,
 * the node's permissions decide. usbReadersNamedBy splits a connstring at its colons and keeps the
 * readers whose mapping starts with the same parts.
 */
#include "zelqor/nfc/UsbReaders.h"

#include "reader/zelqor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <tuple>
#include <unistd.h>

namespace zelqor::nfc {
namespace {

namespace fs = std::filesystem;

// The driver names as they appear in a connstring: the first part of every mapping, and the only
// first parts usbReadersNamedBy accepts.
constexpr const char* kPn53xUsb = "pn53x_usb";
constexpr const char* kAcr122Usb = "acr122_usb";
// What sysfs calls the driver of an interface that a program claimed through /dev/bus/usb.
constexpr const char* kUserSpaceDriver = "usbfs";

// Matched on the exact vendor and product pair, and no pair occurs twice, so find_if finds at most
// one model. usbReaderModels hands out this same table.
constexpr std::array kModels{
    UsbReaderModel{0x04CC, 0x0531, kPn53xUsb, "Philips PN531"},
    UsbReaderModel{0x04CC, 0x2533, kPn53xUsb, "NXP PN533"},
    UsbReaderModel{0x04E6, 0x5591, kPn53xUsb, "SCM SCL3711"},
    UsbReaderModel{0x04E6, 0x5594, kPn53xUsb, "SCM SCL3712"},
    UsbReaderModel{0x054C, 0x0193, kPn53xUsb, "Sony PN531"},
    UsbReaderModel{0x1FD3, 0x0608, kPn53xUsb, "ASK LoGO"},
    UsbReaderModel{0x054C, 0x02E1, kPn53xUsb, "Sony RC-S360 (PaSoRi)"},
    UsbReaderModel{0x072F, 0x2200, kAcr122Usb, "ACS ACR122"},
    UsbReaderModel{0x072F, 0x90CC, kAcr122Usb, "Touchatag"},
    UsbReaderModel{0x072F, 0x2214, kAcr122Usb, "ACS ACR1222"},
};

// One sysfs device that matched a model; `model` points into the static kModels, so it never
// dangles.
struct UsbDevice
{
    std::string sysfsName; // "1-2"
    const UsbReaderModel* model;
    // Decimal busnum and devnum from sysfs, later printed as three digits for both the node path
    // and the mapping.
    unsigned bus;
    unsigned device;
};

// Gives nullopt when the file cannot be opened or holds no line at all, and strips trailing
// spaces, tabs and CRs. A line of only blanks becomes "": find_last_not_of gives npos, and npos +
// 1 wraps to 0, so everything is erased.
std::optional<std::string> firstLineOf(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    line.erase(line.find_last_not_of(" \t\r") + 1);
    return line;
}

// The whole trimmed line must parse. With base 16, "04cc" gives 1228; with base 10, "12a" gives
// nullopt because strtoul stops at 'a'. An empty or missing file also gives nullopt.
std::optional<unsigned> numberIn(const fs::path& file, int base)
{
    const std::optional<std::string> text = firstLineOf(file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, base);
    return *end == '\0' ? std::optional(unsigned(value)) : std::nullopt;
}

// libusb's names for a bus and a device: the folder and file under /dev/bus/usb.
std::string threeDigits(unsigned number)
{
    // The width is a minimum: 5 becomes "005" while 1234 stays "1234". Sixteen bytes hold any
    // unsigned.
    char text[16];
    std::snprintf(text, sizeof text, "%03u", number);
    return text;
}

// Lowercase, zero-padded, for the reader's display name: 0x072F gives "072f".
std::string hex4(std::uint16_t number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", number);
    return text;
}

// Collects every device folder whose ids match a known model. A folder missing any of the four
// files is skipped, not reported.
std::vector<UsbDevice> devicesOfKnownModels(const fs::path& sys)
{
    std::vector<UsbDevice> devices;
    for (const fs::path& folder : entriesOf(sys / "bus" / "usb" / "devices")) {
        // "1-2:1.0" is an interface of device "1-2", with no ids of its own.
        if (folder.filename().string().find(':') != std::string::npos) {
            continue;
        }
        // sysfs writes ids in hex and bus and device numbers in decimal, hence the two bases.
        const auto vendor = numberIn(folder / "idVendor", 16);
        const auto product = numberIn(folder / "idProduct", 16);
        const auto bus = numberIn(folder / "busnum", 10);
        const auto device = numberIn(folder / "devnum", 10);
        if (!vendor || !product || !bus || !device) {
            continue;
        }
        const auto* model = std::find_if(kModels.begin(), kModels.end(), [&](const auto& known) {
            return known.vendor == *vendor && known.product == *product;
        });
        if (model != kModels.end()) {
            // The folder name is kept so that boundDriver can find this device's interfaces later.
            devices.push_back({folder.filename().string(), &*model, *bus, *device});
        }
    }
    // Sorting by bus, then device, gives a stable order: 001:004 comes before 001:010, which comes
    // before 002:002.
    std::sort(devices.begin(), devices.end(), [](const UsbDevice& a, const UsbDevice& b) {
        return std::tie(a.bus, a.device) < std::tie(b.bus, b.device);
    });
    return devices;
}

// The driver bound to one of the device's interfaces, or empty when none is.
std::string boundDriver(const fs::path& sys, const std::string& sysfsName)
{
    // The colon in the prefix keeps device "1-2" from claiming interfaces of "1-20", such as
    // "1-20:1.0". The first interface whose driver link can be read decides, and the name is the
    // link target's last component.
    for (const fs::path& interface : entriesOf(sys / "bus" / "usb" / "devices")) {
        if (interface.filename().string().rfind(sysfsName + ":", 0) != 0) {
            continue;
        }
        std::error_code unbound;
        const fs::path driver = fs::read_symlink(interface / "driver", unbound);
        if (!unbound) {
            return driver.filename().string();
        }
    }
    return {};
}

// One process that has the node open: its pid and the first line of its comm file.
struct Holder
{
    long pid;
    std::string command;
};

// The processes with `node` open, as far as /proc lets us see; `hidden` tells that some could
// not be looked at.
std::vector<Holder> holdersOf(const fs::path& node, const fs::path& proc, bool& hidden)
{
    // Only all-digit entries are processes. Each process is listed at most once, by its first
    // descriptor whose link target equals `node` exactly. A link that cannot be read yields an
    // empty path and so never matches.
    std::vector<Holder> holders;
    for (const fs::path& process : entriesOf(proc)) {
        const std::string pid = process.filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        if (::access((process / "fd").c_str(), R_OK | X_OK) != 0) {
            // errno is read right after access. Only EACCES marks processes as hidden; other
            // failures, such as a process that has already exited, are just skipped.
            hidden = hidden || errno == EACCES;
            continue;
        }
        for (const fs::path& descriptor : entriesOf(process / "fd")) {
            std::error_code gone;
            if (fs::read_symlink(descriptor, gone) == node) {
                holders.push_back({std::stol(pid), firstLineOf(process / "comm").value_or("?")});
                break;
            }
        }
    }
    return holders;
}

// pcscd is reported wherever it appears in the list; otherwise the first holder is named. An empty
// result means usable. When no holder is visible, the fuser hint is added only if some processes
// could not be inspected.
std::string heldByProgram(const fs::path& node, const fs::path& proc)
{
    bool hidden = false;
    const std::vector<Holder> holders = holdersOf(node, proc, hidden);
    const auto pcscd = std::find_if(holders.begin(), holders.end(),
                                    [](const Holder& holder) { return holder.command == "pcscd"; });
    if (pcscd != holders.end()) {
        return "held by pcscd (pid " + std::to_string(pcscd->pid) +
               "), which drives it as a PC/SC reader: use ZELQOR_COM1=pcsc instead, or stop "
               "pcscd first (sudo systemctl stop pcscd.socket pcscd)";
    }
    if (!holders.empty()) {
        const Holder& holder = holders.front();
        // This program's own connection to it: usable, by this program.
        if (holder.pid == long(::getpid())) {
            return {};
        }
        return "held by " + holder.command + " (pid " + std::to_string(holder.pid) +
               "): close that program first";
    }
    return "held by another program" +
           std::string(hidden ? " (which one: sudo fuser -v " + node.string() + ")" : "") +
           "; if it is pcscd, use ZELQOR_COM1=pcsc instead";
}

// Names the module in both steps; for a driver "pn533_usb" the text says "sudo rmmod pn533_usb"
// and the blacklist file is named after the driver.
std::string heldByKernel(const std::string& driver)
{
    return "the kernel's " + driver + " driver holds it (free it: sudo rmmod " + driver +
           "; for good: echo 'blacklist " + driver + "' | sudo tee /etc/modprobe.d/ostrel-" +
           driver + ".conf)";
}

// Empty when libnfc can open the device, else why not and what to do.
std::string problemOf(const UsbDevice& device, const fs::path& node, const DeviceRoots& roots)
{
    // The order matters because a user-space claim also shows up as a bound driver, called usbfs.
    // So that case is checked before treating any other driver as a kernel module, and permissions
    // are checked only when no driver is bound.
    const std::string driver = boundDriver(roots.sys, device.sysfsName);
    if (driver == kUserSpaceDriver) {
        return heldByProgram(node, roots.proc);
    }
    if (!driver.empty()) {
        return heldByKernel(driver);
    }
    if (::access(node.c_str(), R_OK | W_OK) != 0) {
        if (errno == EACCES || errno == EPERM) {
            return "no permission on " + node.string() +
                   " (libnfc6's udev rule gives its readers to the group plugdev: add the user "
                   "to it and log in again)";
        }
        // Any other failure, for example a node that does not exist, is reported with the system's
        // text for errno.
        return node.string() + ": " + std::strerror(errno);
    }
    return {};
}

// For an ACR122 on bus 1, device 4, the node is dev/bus/usb/001/004, the mapping is
// "acr122_usb:001:004" and the name is "ACS ACR122 (USB 072f:2200)". The status is OK only when no
// problem was found.
FoundReader foundReaderOf(const UsbDevice& device, const DeviceRoots& roots)
{
    const std::string bus = threeDigits(device.bus);
    const std::string number = threeDigits(device.device);
    const fs::path node = roots.dev / "bus" / "usb" / bus / number;
    FoundReader reader;
    reader.backend = "libnfc";
    reader.mapping = std::string(device.model->driver) + ":" + bus + ":" + number;
    reader.name = std::string(device.model->name) + " (USB " + hex4(device.model->vendor) + ":" +
                  hex4(device.model->product) + ")";
    reader.problem = problemOf(device, node, roots);
    reader.status = reader.problem.empty() ? ZELQOR_OK : ZELQOR_ERR_NO_DEVICE;
    return reader;
}

// Splits at every colon and keeps empty parts: "pn53x_usb:001" gives {"pn53x_usb", "001"}, "a::b"
// gives {"a", "", "b"}, and "" gives {""}. There is always at least one part, so wanted[0] exists.
std::vector<std::string> partsOf(const std::string& connstring)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = connstring.find(':', start)) != std::string::npos;
         start = colon + 1) {
        parts.push_back(connstring.substr(start, colon - start));
    }
    parts.push_back(connstring.substr(start));
    return parts;
}

} // namespace

std::span<const UsbReaderModel> usbReaderModels()
{
    return kModels;
}

std::vector<FoundReader> usbReaders(const DeviceRoots& roots)
{
    std::vector<FoundReader> readers;
    for (const UsbDevice& device : devicesOfKnownModels(roots.sys)) {
        readers.push_back(foundReaderOf(device, roots));
    }
    return readers;
}

// Compares part by part with the four-iterator std::equal, which fails when the counts differ.
// "pn53x_usb:001" matches "pn53x_usb:001:004", and "acr122_usb" matches every ACR122, but four
// parts never match a three-part mapping. A known driver with no match gives an empty list, not
// nullopt.
std::optional<std::vector<FoundReader>> usbReadersNamedBy(const std::string& connstring,
                                                          const DeviceRoots& roots)
{
    const std::vector<std::string> wanted = partsOf(connstring);
    if (wanted[0] != kPn53xUsb && wanted[0] != kAcr122Usb) {
        return std::nullopt;
    }
    std::vector<FoundReader> named;
    // A fresh scan each time; its readers are moved out because the vector is a temporary.
    for (FoundReader& reader : usbReaders(roots)) {
        const std::vector<std::string> parts = partsOf(reader.mapping);
        if (std::equal(wanted.begin(), wanted.end(), parts.begin(),
                       parts.begin() + std::min(wanted.size(), parts.size()))) {
            named.push_back(std::move(reader));
        }
    }
    return named;
}

} // namespace zelqor::nfc
