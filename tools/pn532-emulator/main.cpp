// pn532-emulator: the PN532 board of Emulator.h on a pseudo-terminal (or a given port), with the
// signals, the time-outs and the frame log around it.
#include "Emulator.h"
#include "Options.h"
#include "tools/common/ByteLog.h"
#include "tools/common/ToolProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using pn532::Clock;

struct Port
{
    int fd = -1;
    // The pty's slave, held open so that reads on the master never fail between clients.
    int slave = -1;
    std::string path;
};

void makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

bool openPort(const pn532::Options& options, Port& port)
{
    if (options.devicePath) {
        port.fd = ::open(options.devicePath->c_str(), O_RDWR | O_NOCTTY);
        if (port.fd < 0) {
            std::fprintf(stderr, "pn532-emulator: %s: %s\n", options.devicePath->c_str(),
                         std::strerror(errno));
            return false;
        }
        makeRaw(port.fd);
        port.path = *options.devicePath;
        return true;
    }
    port.fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (port.fd < 0 || ::grantpt(port.fd) != 0 || ::unlockpt(port.fd) != 0) {
        std::fprintf(stderr, "pn532-emulator: no pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(port.fd);
    port.slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (port.slave < 0) {
        std::fprintf(stderr, "pn532-emulator: cannot open the pty's slave: %s\n",
                     std::strerror(errno));
        return false;
    }
    // No echo and no line editing, whatever a client leaves behind when it restores its own.
    makeRaw(port.slave);
    port.path = name;
    return true;
}

// Sends the transmissions one after the other on one timeline from `from` (when the bytes they
// answer came in): each byte goes out when its last bit would have arrived, so the overshoot of
// the sleeps does not add up over a frame, nor over the ACK and the answer of one command.
void send(int fd, const std::vector<pn532::Transmission>& transmissions, Clock::time_point from,
          tools::ByteLog& log)
{
    Clock::time_point cursor = from;
    for (const pn532::Transmission& transmission : transmissions) {
        cursor += std::chrono::duration_cast<Clock::duration>(transmission.delay);
        std::this_thread::sleep_until(cursor);
        // Start bit, eight data bits and a stop bit for every byte.
        const unsigned baud = transmission.baud;
        const auto perByte = baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud)
                                      : std::chrono::nanoseconds(0);
        const std::size_t chunk = baud > 0 ? 1 : transmission.bytes.size();
        const Clock::time_point lineStart = cursor;
        cursor += perByte * long(transmission.bytes.size());
        for (std::size_t offset = 0; offset < transmission.bytes.size(); offset += chunk) {
            if (perByte.count() > 0) {
                std::this_thread::sleep_until(lineStart + perByte * long(offset + 1));
            }
            std::size_t done = 0;
            const std::size_t size = std::min(chunk, transmission.bytes.size() - offset);
            while (done < size) {
                const ssize_t written =
                    ::write(fd, transmission.bytes.data() + offset + done, size - done);
                if (written < 0 && errno != EINTR && errno != EAGAIN) {
                    return;
                }
                done += written > 0 ? std::size_t(written) : 0;
            }
        }
        log.write("out", transmission.bytes);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    constexpr const char* kProgram = "pn532-emulator";
    const pn532::ParsedOptions parsed = pn532::parseOptions(argc, argv);
    const pn532::Options& options = parsed.options;
    if (const auto exit = tools::endsAtCommandLine(kProgram, parsed.error, options.help,
                                                   pn532::usageText(kProgram))) {
        return *exit;
    }
    const pn532::LoadedCard loaded = pn532::loadCard(options);
    if (!loaded.error.empty()) {
        return tools::fail(kProgram, loaded.error);
    }
    tools::ByteLog log(options.logPath, tools::ByteLog::Stamp::SecondsSinceStart);
    if (!log.problem().empty()) {
        return tools::fail(kProgram, log.problem());
    }

    tools::ToolSignals signals;
    Port port;
    if (signals.fd() < 0 || !openPort(options, port)) {
        return tools::kNoResources;
    }
    tools::announce(port.path);
    pn532::CardInField card(loaded.layout, loaded.memory, loaded.identity, loaded.uidSize);
    card.setMagic(options.magic);
    pn532::Emulator emulator(card, options.faults,
                             pn532::LinkSettings{options.baud, options.radioTime});
    emulator.onHostFrame([&log](const pn532::HostFrame& frame) {
        if (frame.kind != pn532::HostFrame::Kind::WakeUp) {
            log.write("in", frame.raw);
        }
    });

    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        int timeout = -1;
        if (const auto deadline = emulator.nextDeadline()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = int(std::max<long>(0, left.count()));
        }
        std::array<pollfd, 2> waiting{pollfd{port.fd, POLLIN, 0}, pollfd{signals.fd(), POLLIN, 0}};
        const int ready = ::poll(waiting.data(), waiting.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "pn532-emulator: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (waiting[1].revents & POLLIN) {
            const int signal = signals.take();
            if (signal == SIGTERM || signal == SIGINT) {
                return 0;
            }
            if (signal == SIGUSR1) {
                const Clock::time_point now = Clock::now();
                send(port.fd, emulator.putCardBack(now), now, log);
            } else if (signal == SIGUSR2) {
                emulator.takeCardOut();
            }
        }
        if (waiting[0].revents & POLLIN) {
            const ssize_t count = ::read(port.fd, buffer.data(), buffer.size());
            if (count > 0) {
                const Clock::time_point now = Clock::now();
                send(port.fd, emulator.receive(std::span(buffer).first(std::size_t(count)), now),
                     now, log);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EIO)) {
                std::fprintf(stderr, "pn532-emulator: the port closed\n");
                return 1;
            }
        } else if (waiting[0].revents & (POLLHUP | POLLERR)) {
            // No client on a device given with --device; wait for one.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const Clock::time_point now = Clock::now();
        send(port.fd, emulator.tick(now), now, log);
    }
}
