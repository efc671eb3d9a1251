#include "nfc/SerialDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zelqor::nfc {
namespace {

// libnfc marks a line it holds with this termios input flag.
constexpr tcflag_t kClaimedByLibnfc = 0x80000000;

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

} // namespace

SerialDevice::~SerialDevice()
{
    release();
}

std::string SerialDevice::claim(const std::string& path)
{
    release();
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0) {
        return reasonOf(errno);
    }
    if (!S_ISCHR(status.st_mode)) {
        return "not a serial device";
    }
    // Non-blocking: a line whose modem signals are down would otherwise hang the open.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return reasonOf(errno);
    }
    termios settings{};
    if (::tcgetattr(descriptor, &settings) != 0) {
        ::close(descriptor);
        return "not a serial device";
    }
    if ((settings.c_iflag & kClaimedByLibnfc) != 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return reasonOf(EBUSY);
    }
    m_descriptor = descriptor;
    return {};
}

void SerialDevice::release()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

} // namespace zelqor::nfc
