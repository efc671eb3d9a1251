// pcsc-card: the reader firmware of ReaderFirmware.h on vpcd's socket, with the card's coming
// and going (signals, --remove-after), late answers and the APDU log around it.
#include "CardOptions.h"
#include "VpcdSession.h"
#include "tools/common/ByteLog.h"
#include "tools/common/ToolCard.h"
#include "tools/common/ToolProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using pcsccard::Bytes;

constexpr auto kRetryInterval = std::chrono::milliseconds(50);

int connectToVpcd(unsigned port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// vpcd writes a message's length and its payload in two sends; without an immediate ACK of
// the first, Nagle holds the second back for the peer's delayed-ACK time (about 40 ms). The
// kernel drops quick-ACK mode on its own, so it is asked for again after every receive.
bool receiveAll(int fd, std::uint8_t* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::recv(fd, buffer + done, size - done, 0);
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        done += std::size_t(count);
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
    }
    return true;
}

std::optional<Bytes> receiveMessage(int fd)
{
    std::array<std::uint8_t, 2> length{};
    if (!receiveAll(fd, length.data(), length.size())) {
        return std::nullopt;
    }
    Bytes payload(std::size_t(length[0] << 8 | length[1]));
    if (!receiveAll(fd, payload.data(), payload.size())) {
        return std::nullopt;
    }
    return payload;
}

bool sendAll(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += std::size_t(count);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    constexpr const char* kProgram = "pcsc-card";
    const pcsccard::ParsedCardOptions parsed = pcsccard::parseCardOptions(argc, argv);
    const pcsccard::CardOptions& options = parsed.options;
    if (const auto exit = tools::endsAtCommandLine(kProgram, parsed.error, options.help,
                                                   pcsccard::cardUsageText(kProgram))) {
        return *exit;
    }
    const zelqor::sim::CardImage card = tools::loadCard(options.uid, options.dumpPath);
    if (!card.error.empty()) {
        return tools::fail(kProgram, card.error);
    }
    tools::ByteLog log(options.logPath, tools::ByteLog::Stamp::None);
    if (!log.problem().empty()) {
        return tools::fail(kProgram, log.problem());
    }

    tools::ToolSignals signals;
    if (signals.fd() < 0) {
        return tools::fail(kProgram, std::string("signalfd: ") + std::strerror(errno),
                           tools::kNoResources);
    }

    pcsccard::ReaderFirmware firmware(card.memory, card.uidSize, options.dialect, options.cardName);
    pcsccard::VpcdSession session(firmware);
    // The card is in the field while the socket is open; vpcd reads a closed one as removal.
    bool inField = true;
    bool announced = false;
    bool removedByCount = false;
    int link = -1;
    const auto leaveField = [&] {
        if (link >= 0) {
            ::close(link);
            link = -1;
        }
        firmware.powerOff();
    };

    for (;;) {
        if (inField && link < 0) {
            link = connectToVpcd(options.port);
            // A reader activates a card that enters its field by itself, before pcscd may
            // even have noticed it came.
            if (link >= 0) {
                firmware.powerOn();
            }
            if (link >= 0 && !announced) {
                tools::announce("ready: port " + std::to_string(options.port));
                announced = true;
            }
        }
        std::array<pollfd, 2> waiting{pollfd{signals.fd(), POLLIN, 0}, pollfd{link, POLLIN, 0}};
        const int timeout = inField && link < 0 ? int(kRetryInterval.count()) : -1;
        if (::poll(waiting.data(), link >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) {
            std::fprintf(stderr, "pcsc-card: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (waiting[0].revents & POLLIN) {
            const int signal = signals.take();
            if (signal == SIGTERM || signal == SIGINT) {
                leaveField();
                return 0;
            }
            if (signal == SIGUSR1 || signal == SIGUSR2) {
                inField = signal == SIGUSR1;
                if (!inField) {
                    leaveField();
                }
            }
        }
        if (link < 0 || !(waiting[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        const std::optional<Bytes> message = receiveMessage(link);
        if (!message) {
            // vpcd went away (pcscd stopped): the card stays in and connects again.
            leaveField();
            continue;
        }
        const bool apdu = message->size() != 1;
        if (apdu) {
            log.write("in", *message);
        }
        const std::optional<Bytes> answer = session.answer(*message);
        if (!answer) {
            continue;
        }
        if (apdu && options.late.count() > 0) {
            std::this_thread::sleep_for(options.late);
        }
        if (apdu) {
            log.write("out", *answer);
        }
        if (!sendAll(link, pcsccard::framed(*answer))) {
            leaveField();
            continue;
        }
        if (apdu && options.removeAfter != 0 && !removedByCount &&
            session.apdusAnswered() >= options.removeAfter) {
            removedByCount = true;
            inField = false;
            leaveField();
        }
    }
}
