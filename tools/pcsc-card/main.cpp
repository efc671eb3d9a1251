// pcsc-card: the reader firmware of ReaderFirmware.h on vpcd's socket, with the card's coming
// and going (signals, --remove-after), late answers and the APDU log around it.
#include "tools/common/ByteLog.h"
#include "tools/common/ToolCard.h"
#include "tools/common/ToolProcess.h"
#include "tools/pcsc-card/CardOptions.h"
#include "tools/pcsc-card/VpcdSession.h"
#include "tools/pn532-emulator/RawPath.h"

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

// The card on vpcd's socket: in the field while the socket is open, as vpcd reads a closed one
// as removal; taken out and put back by signals and --remove-after.
class CardOnVpcd
{
public:
    CardOnVpcd(const pcsccard::CardOptions& options, pcsccard::ReaderFirmware& firmware,
               tools::ByteLog& log, tools::ToolSignals& signals)
        : m_options(options), m_firmware(firmware), m_session(firmware), m_log(log),
          m_signals(signals)
    {}

    // Until SIGTERM or SIGINT: 0 then, 1 when poll fails.
    int run()
    {
        for (;;) {
            connectWhileInField();
            std::array<pollfd, 2> waiting{pollfd{m_signals.fd(), POLLIN, 0},
                                          pollfd{m_link, POLLIN, 0}};
            const int timeout = m_inField && m_link < 0 ? int(kRetryInterval.count()) : -1;
            if (::poll(waiting.data(), m_link >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) {
                std::fprintf(stderr, "pcsc-card: poll: %s\n", std::strerror(errno));
                return 1;
            }
            if ((waiting[0].revents & POLLIN) && !takeSignal()) {
                return 0;
            }
            if (m_link >= 0 && (waiting[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                answerMessage();
            }
        }
    }

private:
    void connectWhileInField()
    {
        if (!m_inField || m_link >= 0) {
            return;
        }
        m_link = connectToVpcd(m_options.port);
        if (m_link < 0) {
            return;
        }
        // A reader activates a card that enters its field by itself, before pcscd may even
        // have noticed it came.
        m_firmware.powerOn();
        if (!m_announced) {
            tools::announce("ready: port " + std::to_string(m_options.port));
            m_announced = true;
        }
    }

    // False for a signal that ends the program.
    bool takeSignal()
    {
        const int signal = m_signals.take();
        if (signal == SIGTERM || signal == SIGINT) {
            leaveField();
            return false;
        }
        if (signal == SIGUSR1 || signal == SIGUSR2) {
            m_inField = signal == SIGUSR1;
            if (!m_inField) {
                leaveField();
            }
        }
        return true;
    }

    void answerMessage()
    {
        const std::optional<Bytes> message = receiveMessage(m_link);
        if (!message) {
            // vpcd went away (pcscd stopped): the card stays in and connects again.
            leaveField();
            return;
        }
        const bool apdu = message->size() != 1;
        if (apdu) {
            m_log.write("in", *message);
        }
        const std::optional<Bytes> answer = m_session.answer(*message);
        if (!answer) {
            return;
        }
        if (apdu && m_options.late.count() > 0) {
            std::this_thread::sleep_for(m_options.late);
        }
        if (apdu) {
            m_log.write("out", *answer);
        }
        if (!sendAll(m_link, pcsccard::framed(*answer))) {
            leaveField();
            return;
        }
        if (apdu && m_options.removeAfter != 0 && !m_removedByCount &&
            m_session.apdusAnswered() >= m_options.removeAfter) {
            m_removedByCount = true;
            m_inField = false;
            leaveField();
        }
    }

    void leaveField()
    {
        if (m_link >= 0) {
            ::close(m_link);
            m_link = -1;
        }
        m_firmware.powerOff();
    }

    const pcsccard::CardOptions& m_options;
    pcsccard::ReaderFirmware& m_firmware;
    pcsccard::VpcdSession m_session;
    tools::ByteLog& m_log;
    tools::ToolSignals& m_signals;
    int m_link = -1;
    bool m_inField = true;
    bool m_announced = false;
    bool m_removedByCount = false;
};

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
    const simcard::CardContents card = tools::loadCard(
        pn532::startingUid(options.magic, options.uid, options.dumpPath.has_value()),
        options.dumpPath, pcsccard::layoutNamed(options.cardName));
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

    pcsccard::ReaderFirmware firmware(card.layout, card.memory, card.uidSize, options.dialect,
                                      options.cardName);
    firmware.setMagic(options.magic);
    return CardOnVpcd(options, firmware, log, signals).run();
}
