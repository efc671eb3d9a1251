#include "zelqor/nfc/Pn532Probe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zelqor::nfc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 55 55 and zeros wake the serial unit; then the frame 00 00 FF LEN LCS D4 14 01 DCS 00.
constexpr std::array<std::uint8_t, 26> kWakeUpAndSamConfiguration{
    0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x03, 0xFD, 0xD4, 0x14, 0x01, 0x17, 0x00};
constexpr std::array<std::uint8_t, 6> kAck{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
constexpr std::array<std::uint8_t, 3> kStart{0x00, 0x00, 0xFF};
// The frame's length and its checksum, the data, the data's checksum.
constexpr std::size_t kLengthBytes = 2;
constexpr std::size_t kChecksumBytes = 1;
constexpr std::size_t kNowhere = std::size_t(-1);

std::optional<speed_t> speedOf(unsigned baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return std::nullopt;
    }
}

// Where `pattern` starts in `bytes` from `from`, or npos.
template <std::size_t N>
std::size_t find(const Bytes& bytes, const std::array<std::uint8_t, N>& pattern, std::size_t from)
{
    const auto at = std::search(bytes.begin() + long(std::min(from, bytes.size())), bytes.end(),
                                pattern.begin(), pattern.end());
    return at == bytes.end() ? kNowhere : std::size_t(at - bytes.begin());
}

// Whether `bytes` hold a whole frame after the ACK that ends at `afterAck`.
bool answerComplete(const Bytes& bytes, std::size_t afterAck)
{
    const std::size_t start = find(bytes, kStart, afterAck);
    if (start == kNowhere || bytes.size() < start + kStart.size() + kLengthBytes) {
        return false;
    }
    const std::size_t length = bytes[start + kStart.size()];
    return bytes.size() >= start + kStart.size() + kLengthBytes + length + kChecksumBytes;
}

int millisecondsUntil(Deadline until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

bool sendAll(int line, Deadline until)
{
    std::size_t sent = 0;
    while (sent < kWakeUpAndSamConfiguration.size()) {
        const ssize_t count = ::write(line, kWakeUpAndSamConfiguration.data() + sent,
                                      kWakeUpAndSamConfiguration.size() - sent);
        if (count > 0) {
            sent += std::size_t(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        pollfd writable{line, POLLOUT, 0};
        if (Clock::now() >= until || ::poll(&writable, 1, millisecondsUntil(until)) < 0) {
            return false;
        }
    }
    return true;
}

void exchange(int line, Deadline until, Pn532Answer& answer)
{
    const auto sentAt = Clock::now();
    if (!sendAll(line, until)) {
        return;
    }
    answer.asked = true;
    Bytes heard;
    for (;;) {
        if (Clock::now() >= until) {
            return;
        }
        pollfd readable{line, POLLIN, 0};
        if (::poll(&readable, 1, millisecondsUntil(until)) <= 0) {
            continue;
        }
        std::array<std::uint8_t, 64> chunk{};
        const ssize_t count = ::read(line, chunk.data(), chunk.size());
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (count <= 0) {
            // The line hung up.
            return;
        }
        heard.insert(heard.end(), chunk.begin(), chunk.begin() + count);
        const std::size_t ack = find(heard, kAck, 0);
        answer.acknowledged = ack != kNowhere;
        if (answer.acknowledged && answerComplete(heard, ack + kAck.size())) {
            answer.took = Clock::now() - sentAt;
            return;
        }
    }
}

} // namespace

Pn532Answer probePn532(const std::string& path, unsigned baud, Deadline until)
{
    Pn532Answer answer;
    const std::optional<speed_t> speed = speedOf(baud);
    if (!speed) {
        return answer;
    }
    const int line = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) {
        return answer;
    }
    termios saved{};
    if (::tcgetattr(line, &saved) == 0) {
        termios raw = saved;
        ::cfmakeraw(&raw);
        raw.c_cflag |= CLOCAL | CREAD;
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (::cfsetispeed(&raw, *speed) == 0 && ::cfsetospeed(&raw, *speed) == 0 &&
            ::tcsetattr(line, TCSANOW, &raw) == 0) {
            ::tcflush(line, TCIOFLUSH);
            exchange(line, until, answer);
            ::tcflush(line, TCIOFLUSH);
        }
        ::tcsetattr(line, TCSANOW, &saved);
    }
    ::close(line);
    return answer;
}

} // namespace zelqor::nfc
