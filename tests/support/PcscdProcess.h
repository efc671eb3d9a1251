// A private pcscd with one virtual reader (vsmartcard's vpcd) and tools/pcsc-card behind it,
// for tests. pcscd's socket path is fixed at its build, so the daemon runs in a mount and
// network namespace of its own: its /run/pcscd is a folder of this test process, which
// libpcsclite finds through PCSCLITE_CSOCK_NAME, and vpcd's listening port is on a loopback
// that only this test's card reaches. A system pcscd and parallel tests are not disturbed.
// Needs root (namespaces), pcscd and vsmartcard-vpcd; available() says why not.
#pragma once

#include "ChildProcess.h"
#include "EmulatorProcess.h"
#include "ProcessEnvironment.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace ostrel::testing {

inline constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

class PcscdProcess
{
public:
    // `friendlyName` is what pcscd calls the reader, before its " 00 00"; the backend tells the
    // reader's family by it. The card gets `cardOptions` (its --port is added).
    explicit PcscdProcess(std::string friendlyName, std::vector<std::string> cardOptions = {},
                          unsigned port = 35963)
        : m_friendlyName(std::move(friendlyName)), m_cardOptions(std::move(cardOptions)),
          m_port(port)
    {
        if (!(m_problem = missingTools()).empty()) {
            return;
        }
        std::filesystem::create_directories(runDirectory());
        std::filesystem::create_directories(configDirectory());
        std::ofstream(configDirectory() / "vpcd")
            << "FRIENDLYNAME \"" << m_friendlyName << "\"\nDEVICENAME /dev/null:" << m_port
            << "\nLIBPATH " << kVpcdDriver << "\nCHANNELID " << m_port << "\n";
        // libpcsclite reads the variable once per process; every daemon of this process
        // uses the same folder.
        setVariable("PCSCLITE_CSOCK_NAME", socketPath());
        if (startDaemon() && startCard()) {
            waitForCard(true);
        }
    }
    ~PcscdProcess()
    {
        m_card.reset();
        stopDaemon();
        std::error_code ignored;
        std::filesystem::remove_all(directory(), ignored);
    }
    PcscdProcess(const PcscdProcess&) = delete;
    PcscdProcess& operator=(const PcscdProcess&) = delete;

    // Why no private pcscd can run on this machine, or empty.
    static std::string missingTools()
    {
        if (pcscdBinary().empty()) {
            return "pcscd is not installed (scripts/deps)";
        }
        if (::access(kVpcdDriver, R_OK) != 0) {
            return "vsmartcard-vpcd is not installed (scripts/deps)";
        }
        if (cardBinary().empty()) {
            return "no pcsc-card binary";
        }
        if (::geteuid() != 0) {
            return "a private pcscd needs root for its namespaces";
        }
        return {};
    }

    // Empty when the daemon runs and the card is in the reader; else why not.
    const std::string& problem() const { return m_problem; }
    bool started() const { return m_problem.empty(); }

    // What pcscd calls the reader that holds the card.
    std::string readerName() const { return m_friendlyName + " 00 00"; }
    std::filesystem::path apduLogPath() const { return directory() / "apdu.log"; }
    std::filesystem::path daemonLogPath() const { return directory() / "pcscd.log"; }
    std::string daemonLog() const { return readFile(daemonLogPath()); }
    // The APDUs the card received since it started, one hex line each.
    std::vector<std::string> apdusReceived() const
    {
        std::vector<std::string> apdus;
        std::istringstream lines(readFile(apduLogPath()));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("in ", 0) == 0) {
                apdus.push_back(line.substr(3));
            }
        }
        return apdus;
    }

    // SIGUSR1 puts the card back, SIGUSR2 takes it out; waits until pcscd has seen it. vpcd
    // takes a returning card only at its next presence poll, and only if that poll found the
    // reader empty first (a card gone by --remove-after included).
    bool putCardBack()
    {
        if (!waitForCard(false)) {
            return false;
        }
        m_card->signal(SIGUSR1);
        return waitForCard(true);
    }
    bool takeCardOut()
    {
        m_card->signal(SIGUSR2);
        return waitForCard(false);
    }
    // A card with other options (a fresh card: its memory starts anew).
    bool restartCard(std::vector<std::string> cardOptions)
    {
        m_card.reset();
        waitForCard(false);
        m_cardOptions = std::move(cardOptions);
        return startCard() && waitForCard(true);
    }

    void stopDaemon()
    {
        if (m_unshare <= 0) {
            return;
        }
        if (const pid_t daemon = daemonPid(); daemon > 0) {
            ::kill(daemon, SIGTERM);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(m_unshare, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_unshare, SIGKILL);
                ::waitpid(m_unshare, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_unshare = -1;
    }
    // A new daemon in a new namespace; the card connects to it again by itself only if it
    // was started in the old one's network, so it is started anew too.
    bool restartDaemon()
    {
        m_card.reset();
        stopDaemon();
        return startDaemon() && startCard() && waitForCard(true);
    }

private:
    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    static std::filesystem::path directory()
    {
        return std::filesystem::temp_directory_path() /
               ("ostrel-pcscd-" + std::to_string(::getpid()));
    }
    static std::filesystem::path runDirectory() { return directory() / "run"; }
    static std::filesystem::path configDirectory() { return directory() / "reader.conf.d"; }
    static std::string socketPath() { return (runDirectory() / "pcscd.comm").string(); }

    static std::string pcscdBinary()
    {
        for (const char* candidate : {"/usr/sbin/pcscd", "/sbin/pcscd"}) {
            if (::access(candidate, X_OK) == 0) {
                return candidate;
            }
        }
        return {};
    }

    static std::string cardBinary()
    {
        if (const char* fromEnvironment = std::getenv("PCSC_CARD")) {
            return fromEnvironment;
        }
#ifdef PCSC_CARD_PATH
        return PCSC_CARD_PATH;
#else
        return {};
#endif
    }

    pid_t daemonPid() const
    {
        std::ifstream file(runDirectory() / "pcscd.pid");
        pid_t pid = -1;
        file >> pid;
        return file ? pid : -1;
    }

    bool startDaemon()
    {
        std::filesystem::remove(runDirectory() / "pcscd.pid");
        const int log =
            ::open(daemonLogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string script = "ip link set lo up && mkdir -p /run/pcscd && mount --bind '" +
                                   runDirectory().string() + "' /run/pcscd && exec " +
                                   pcscdBinary() + " -f -a -c '" + configDirectory().string() + "'";
        m_unshare = ::fork();
        if (m_unshare == 0) {
            ::setsid();
            detail::execChild(
                {"unshare", "--mount", "--net", "--fork", "--kill-child", "--", "sh", "-c", script},
                {}, -1, log, log);
        }
        ::close(log);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (daemonPid() > 0 && std::filesystem::exists(socketPath())) {
                return true;
            }
            int status = 0;
            if (::waitpid(m_unshare, &status, WNOHANG) == m_unshare) {
                m_unshare = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_problem = "pcscd did not start: " + daemonLog();
        return false;
    }

    bool startCard()
    {
        std::vector<std::string> arguments{"--net=/proc/" + std::to_string(daemonPid()) + "/ns/net",
                                           "--",
                                           cardBinary(),
                                           "--port",
                                           std::to_string(m_port),
                                           "--log",
                                           apduLogPath().string()};
        arguments.insert(arguments.end(), m_cardOptions.begin(), m_cardOptions.end());
        m_card = std::make_unique<EmulatorProcess>(arguments, "nsenter");
        if (!m_card->started()) {
            m_problem = "pcsc-card did not start";
            return false;
        }
        return true;
    }

    // Until pcscd reports the reader's card present (or gone), at most 3 s.
    bool waitForCard(bool present)
    {
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) !=
            SCARD_S_SUCCESS) {
            m_problem = "no pcscd to ask for the card";
            return false;
        }
        const std::string reader = readerName();
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        bool reached = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!reached && std::chrono::steady_clock::now() < deadline) {
            if (SCardGetStatusChange(context, 200, &state, 1) == SCARD_S_SUCCESS) {
                reached = ((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present;
                state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        SCardReleaseContext(context);
        if (!reached) {
            m_problem = present ? "pcscd never saw the card" : "pcscd never saw the card go";
        }
        return reached;
    }

    std::string m_friendlyName;
    std::vector<std::string> m_cardOptions;
    unsigned m_port;
    std::string m_problem;
    pid_t m_unshare = -1;
    std::unique_ptr<EmulatorProcess> m_card;
};

} // namespace ostrel::testing
