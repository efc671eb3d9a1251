#include "zelqor/nfc/ReaderDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace zelqor::nfc {
namespace {

// libnfc marks a line it holds with this termios input flag.
constexpr tcflag_t kClaimedByLibnfc = 0x80000000;

// Devices without an entry in /sys/dev/char are known by their major numbers: pseudo-terminal
// slaves (136-143), the I2C character devices (89), and spidev's usual major (153).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;
constexpr unsigned kI2cMajor = 89;
constexpr unsigned kSpidevMajor = 153;

const char* const kNotSerial = "not a serial device";

std::string reasonOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "missing";
    case EACCES:
    case EPERM:
        return "permission denied (add the user to the dialout group and log in again)";
    case EBUSY:
    case EWOULDBLOCK:
        return "busy (another program holds it)";
    default:
        return std::strerror(error);
    }
}

// The kernel's class of a character device ("tty", "i2c-dev", "spidev", "misc", ...), or
// nullopt where sysfs has no entry for it, as for pseudo-terminals.
std::optional<std::string> classOf(dev_t device)
{
    std::error_code error;
    const std::filesystem::path link =
        std::filesystem::read_symlink("/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                          std::to_string(minor(device)) + "/subsystem",
                                      error);
    if (error) {
        return std::nullopt;
    }
    return link.filename().string();
}

bool ofBusClass(dev_t device, Bus bus)
{
    const std::optional<std::string> kind = classOf(device);
    const unsigned number = major(device);
    switch (bus) {
    case Bus::Serial:
        return kind ? *kind == "tty"
                    : number >= kFirstPtySlaveMajor && number <= kLastPtySlaveMajor;
    case Bus::I2c:
        return kind ? *kind == "i2c-dev" : number == kI2cMajor;
    case Bus::Spi:
        return kind ? *kind == "spidev" : number == kSpidevMajor;
    }
    return false;
}

// The controlling terminal's device number, field 7 (tty_nr) of /proc/self/stat; 0 for none.
dev_t controllingTerminal()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold blanks; the fields after it do not.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    char state = 0;
    int parent = 0, group = 0, session = 0;
    unsigned long terminal = 0;
    if (std::sscanf(line.c_str() + end + 1, " %c %d %d %d %lu", &state, &parent, &group, &session,
                    &terminal) != 5) {
        return 0;
    }
    // tty_nr packs the numbers as the kernel's new_encode_dev does.
    return makedev((terminal >> 8) & 0xFFF, (terminal & 0xFF) | ((terminal >> 12) & 0xFFF00));
}

bool isOwnTerminal(dev_t device)
{
    if (device == controllingTerminal()) {
        return true;
    }
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status
        {
        };
        if (::isatty(stream) && ::fstat(stream, &status) == 0 && status.st_rdev == device) {
            return true;
        }
    }
    return false;
}

// Empty, or why a serial device number is a terminal that must never get a frame.
std::string refusedTerminal(dev_t device)
{
    const unsigned number = major(device);
    const unsigned index = minor(device);
    if (number == kVirtualConsoleMajor && index <= kLastVirtualConsoleMinor) {
        return "a virtual console, never a reader";
    }
    if (number == kTerminalAliasMajor && index == kCurrentTerminalMinor) {
        return "the program's own terminal (/dev/tty), never a reader";
    }
    if (number == kTerminalAliasMajor && index == kConsoleMinor) {
        return "the system console, never a reader";
    }
    if (isOwnTerminal(device)) {
        return "the program's own terminal, never a reader";
    }
    return {};
}

std::string notOfBus(Bus bus)
{
    switch (bus) {
    case Bus::I2c:
        return "not an I2C bus device";
    case Bus::Spi:
        return "not an SPI device";
    case Bus::Serial:
        break;
    }
    return kNotSerial;
}

} // namespace

ReaderDevice::~ReaderDevice()
{
    release();
}

std::string ReaderDevice::claim(const std::string& path, Bus bus)
{
    release();
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0) {
        return reasonOf(errno);
    }
    // Opening a watchdog arms it and closing a tape rewinds it: nothing is opened before its
    // number says what it is.
    if (!S_ISCHR(status.st_mode) || !ofBusClass(status.st_rdev, bus)) {
        return notOfBus(bus);
    }
    if (bus == Bus::Serial) {
        if (std::string refusal = refusedTerminal(status.st_rdev); !refusal.empty()) {
            return refusal;
        }
    }
    // Read-only, since the lock needs no more; non-blocking, as a line whose modem signals are
    // down would otherwise hang the open.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return reasonOf(errno);
    }
    if (bus == Bus::Serial) {
        termios settings{};
        if (!::isatty(descriptor) || ::tcgetattr(descriptor, &settings) != 0) {
            ::close(descriptor);
            return kNotSerial;
        }
        if ((settings.c_iflag & kClaimedByLibnfc) != 0) {
            ::close(descriptor);
            return reasonOf(EBUSY);
        }
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return reasonOf(EBUSY);
    }
    m_descriptor = descriptor;
    return {};
}

void ReaderDevice::release()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

} // namespace zelqor::nfc
