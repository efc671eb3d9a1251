#include "zelqor/sim/SimulatorSettings.h"

#include "zelqor/sim/MifareClassicCard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelqor::sim {
namespace {

std::optional<std::uint8_t> hexDigit(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return std::uint8_t(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return std::uint8_t(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return std::uint8_t(digit - 'A' + 10);
    }
    return std::nullopt;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Why `status` is not a dump: only a regular file has an end that a read reaches at once; a
// FIFO or a terminal would block the caller until someone writes to it.
std::string notRegularFile(const struct stat& status)
{
    if (S_ISREG(status.st_mode)) {
        return {};
    }
    const char* kind = S_ISDIR(status.st_mode)                              ? "a directory"
                       : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                            : "no regular file";
    return std::string("is ") + kind + ", a dump is a regular file";
}

// Opens `path` for reading without ever waiting: refused before opening if it is no regular
// file, and opened non-blocking so that one swapped in meanwhile cannot hold the caller either.
std::unique_ptr<std::FILE, FileCloser> openDump(const std::string& path, std::string& problem)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        problem = std::strerror(errno);
        return nullptr;
    }
    if (problem = notRegularFile(status); !problem.empty()) {
        return nullptr;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        problem = std::strerror(errno);
        return nullptr;
    }
    if (::fstat(descriptor, &status) != 0) {
        problem = std::strerror(errno);
    } else {
        problem = notRegularFile(status);
    }
    if (!problem.empty()) {
        ::close(descriptor);
        return nullptr;
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(descriptor, "rb"));
    if (!file) {
        problem = std::strerror(errno);
        ::close(descriptor);
    }
    return file;
}

} // namespace

std::string loadDump(const std::string& path, CardMemory& memory)
{
    std::string problem;
    const std::unique_ptr<std::FILE, FileCloser> file = openDump(path, problem);
    if (!file) {
        return problem;
    }
    std::array<std::uint8_t, kDumpSize + 1> bytes{};
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()) != 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (size != kDumpSize) {
        const std::string found =
            size > kDumpSize ? "more than " + std::to_string(kDumpSize) : std::to_string(size);
        return "holds " + found + " bytes, a dump of a 1K card holds exactly " +
               std::to_string(kDumpSize);
    }
    for (std::size_t block = 0; block < kBlockCount; ++block) {
        std::memcpy(memory[block].data(), bytes.data() + block * kBlockSize, kBlockSize);
    }
    return {};
}

std::optional<CardUid> parseUid(std::string_view text)
{
    if (text.size() != 2 * kUidSize && text.size() != 2 * kDoubleUidSize) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kDoubleUidSize> bytes{};
    const std::size_t size = text.size() / 2;
    for (std::size_t i = 0; i < size; ++i) {
        const std::optional<std::uint8_t> high = hexDigit(text[2 * i]);
        const std::optional<std::uint8_t> low = hexDigit(text[2 * i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        bytes[i] = std::uint8_t(*high << 4 | *low);
    }
    return CardUid::of(std::span(bytes).first(size));
}

CardImage cardImageOf(const std::optional<CardUid>& uid, const std::optional<std::string>& dumpPath)
{
    CardImage image;
    if (!dumpPath) {
        const CardUid chosen = uid.value_or(kDefaultUid);
        image.memory = MifareClassicCard::deliveryState(chosen);
        image.uidSize = chosen.size();
        return image;
    }
    if (image.error = loadDump(*dumpPath, image.memory); !image.error.empty()) {
        return image;
    }
    image.uidSize = uidSizeOf(image.memory[0]);
    if (uid) {
        MifareClassicCard::imprintUid(image.memory, *uid);
        image.uidSize = uid->size();
    }
    return image;
}

SimulatorSettings SimulatorSettings::fromEnvironment(const Environment& environment)
{
    SimulatorSettings settings;
    std::optional<CardUid> uid;
    if (const std::optional<std::string> text = environment(kUidVariable)) {
        uid = parseUid(*text);
        if (!uid) {
            settings.m_error = std::string(kUidVariable) + "=" + *text + ": " + kUidProblem;
            return settings;
        }
    }
    const std::optional<std::string> dumpPath = environment(kDumpVariable);
    CardImage image = cardImageOf(uid, dumpPath);
    if (!image.error.empty()) {
        settings.m_error = std::string(kDumpVariable) + "=" + *dumpPath + ": " + image.error;
        return settings;
    }
    settings.m_memory = image.memory;
    settings.m_uidSize = image.uidSize;
    return settings;
}

} // namespace zelqor::sim
