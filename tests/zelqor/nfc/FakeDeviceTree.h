// A /sys, /dev and /proc of a test's own in a temporary folder, holding what discovery reads:
// USB devices with their ids, numbers and interface drivers, their nodes under /dev/bus/usb,
// serial lines, and processes with a file open. Discovery runs as an unprivileged user, as on a
// desktop: where the test runs as root, in a child that gives its rights up first.
#pragma once

#include "zelqor/ReaderList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelqor::testing {

class FakeDeviceTree
{
public:
    FakeDeviceTree()
        : m_root(std::filesystem::path(::testing::TempDir()) /
                 ("ostrel-devices-" + std::to_string(::getpid()) + "-" + std::to_string(s_trees++)))
    {
        std::filesystem::remove_all(m_root);
        for (const char* top : {"sys/bus/usb/devices", "dev", "proc"}) {
            std::filesystem::create_directories(m_root / top);
        }
        // An unprivileged child must be able to walk it all.
        std::filesystem::permissions(m_root, std::filesystem::perms(0755));
    }
    ~FakeDeviceTree() { std::filesystem::remove_all(m_root); }
    FakeDeviceTree(const FakeDeviceTree&) = delete;
    FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

    DeviceRoots roots() const { return {m_root / "sys", m_root / "dev", m_root / "proc"}; }

    // A USB device "1-2" with its ids and numbers, its node under /dev/bus/usb (mode `mode`),
    // and its interface 1-2:1.0 bound to `driver` (none when empty).
    std::filesystem::path addUsbDevice(const std::string& sysfsName, const char* vendor,
                                       const char* product, unsigned bus, unsigned device,
                                       const std::string& driver = {},
                                       std::filesystem::perms mode = std::filesystem::perms(0666))
    {
        const std::filesystem::path devices = m_root / "sys/bus/usb/devices";
        write(devices / sysfsName / "idVendor", vendor);
        write(devices / sysfsName / "idProduct", product);
        write(devices / sysfsName / "busnum", std::to_string(bus));
        write(devices / sysfsName / "devnum", std::to_string(device));
        const std::filesystem::path interface = devices / (sysfsName + ":1.0");
        write(interface / "bInterfaceNumber", "00");
        if (!driver.empty()) {
            std::filesystem::create_directory_symlink("../../../../bus/usb/drivers/" + driver,
                                                      interface / "driver");
        }
        char node[32];
        std::snprintf(node, sizeof node, "bus/usb/%03u/%03u", bus, device);
        const std::filesystem::path path = m_root / "dev" / node;
        write(path, "");
        std::filesystem::permissions(path, mode);
        return path;
    }

    // A process `command` with `opened` open on descriptor 3 (none when empty).
    void addProcess(long pid, const std::string& command, const std::filesystem::path& opened)
    {
        const std::filesystem::path process = m_root / "proc" / std::to_string(pid);
        write(process / "comm", command + "\n");
        std::filesystem::create_directories(process / "fd");
        if (!opened.empty()) {
            std::filesystem::create_symlink(opened, process / "fd" / "3");
        }
    }

    // A file under /dev, `mode` as given.
    std::filesystem::path addNode(const std::string& name,
                                  std::filesystem::perms mode = std::filesystem::perms(0666))
    {
        const std::filesystem::path path = m_root / "dev" / name;
        write(path, "");
        std::filesystem::permissions(path, mode);
        return path;
    }

    // A link under /dev to `target`, as udev makes /dev/serial/by-id/.
    void addLink(const std::string& name, const std::string& target)
    {
        const std::filesystem::path path = m_root / "dev" / name;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(target, path);
    }

    std::filesystem::path dev() const { return m_root / "dev"; }

private:
    static void write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    }

    static inline int s_trees = 0;
    std::filesystem::path m_root;
};

// What `list` finds, run as the unprivileged user nobody when the test runs as root, so that a
// node's mode means what it means to an operator. The readers come back over a pipe.
inline std::vector<FoundReader> listedAsUser(const std::function<std::vector<FoundReader>()>& list)
{
    if (::geteuid() != 0) {
        return list();
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        std::ostringstream out;
        for (const FoundReader& reader : list()) {
            out << reader.backend << '\t' << reader.mapping << '\t' << reader.name << '\t'
                << reader.status << '\t' << reader.probed << '\t' << reader.problem << '\n';
        }
        const std::string text = out.str();
        const bool written = ::write(channel[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    std::vector<FoundReader> readers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        FoundReader reader;
        std::string status, probed;
        std::getline(fields, reader.backend, '\t');
        std::getline(fields, reader.mapping, '\t');
        std::getline(fields, reader.name, '\t');
        std::getline(fields, status, '\t');
        std::getline(fields, probed, '\t');
        std::getline(fields, reader.problem);
        reader.status = std::int16_t(std::stoi(status));
        reader.probed = probed == "1";
        readers.push_back(reader);
    }
    return readers;
}

} // namespace zelqor::testing
