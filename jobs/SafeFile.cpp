#include "SafeFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace jobs {
namespace {

// As many as the kernel itself follows before it says ELOOP.
constexpr int kMostLinks = 40;
// Room for the temporary's own part of the name within NAME_MAX.
constexpr std::size_t kMostNameKept = 200;
constexpr int kTemporaryAttempts = 100;

// Callers keep errno first: building the path's text may change it.
[[noreturn]] void failWith(const std::string& path, const std::string& what, int error)
{
    throw FileAccessError(path + ": " + what + ": " + std::generic_category().message(error));
}

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw FileAccessError(path + ": " + why);
}

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    return "of an unknown kind";
}

std::string notRegular(mode_t mode)
{
    return "is " + kindOf(mode) + ", not a regular file";
}

class Descriptor
{
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }

    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

std::filesystem::path directoryOf(const std::filesystem::path& path)
{
    const std::filesystem::path directory = path.parent_path();
    return directory.empty() ? std::filesystem::path(".") : directory;
}

bool namesNoFile(const std::filesystem::path& path)
{
    const std::filesystem::path name = path.filename();
    return name.empty() || name == "." || name == "..";
}

// The file a write replaces, found once: its directory held open, so every later step is on the
// same directory even if a path above it changes.
struct Target
{
    std::filesystem::path given;
    std::filesystem::path path; // after the target's own symlinks, when they are followed
    Descriptor directory;
    std::string name;
    bool exists = false;
    mode_t mode = 0;

    std::string named() const
    {
        return path == given ? given.string() : given.string() + " -> " + path.string();
    }
};

std::filesystem::path followedLinks(const std::filesystem::path& target, bool follow)
{
    std::filesystem::path current = target;
    for (int links = 0;; ++links) {
        struct stat status = {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current; // what is wrong with it, the checks that follow say
        }
        if (!follow) {
            refuse(target.string(), notRegular(status.st_mode));
        }
        if (links == kMostLinks) {
            failWith(target.string(), "cannot be written", ELOOP);
        }
        std::error_code error;
        const std::filesystem::path named = std::filesystem::read_symlink(current, error);
        if (error) {
            failWith(current.string(), "cannot be followed", error.value());
        }
        current = named.is_absolute() ? named : directoryOf(current) / named;
    }
}

// Absent, or a regular file whose mode is kept; anything else is refused by name.
void inspect(Target& target)
{
    struct stat status = {};
    if (::fstatat(target.directory.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            const int error = errno;
            failWith(target.named(), "cannot be written", error);
        }
        target.exists = false;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(target.named(), notRegular(status.st_mode));
    }
    target.exists = true;
    target.mode = status.st_mode & 0777;
}

Target targetOf(const std::filesystem::path& given, const WriteOptions& options)
{
    Target target;
    target.given = given;
    target.path = followedLinks(given, options.followSymlinks);
    if (namesNoFile(given) || namesNoFile(target.path)) {
        refuse(target.named(), "names a directory, not a file");
    }
    target.name = target.path.filename().string();
    const std::filesystem::path directory = directoryOf(target.path);
    target.directory = Descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (target.directory.get() < 0) {
        const int error = errno;
        failWith(target.named(), "cannot be written in " + directory.string(), error);
    }
    if (::faccessat(target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        failWith(target.named(), "cannot be written in " + directory.string(), error);
    }
    inspect(target);
    return target;
}

// A new file nobody else could have named in advance, removed unless it was renamed.
class Temporary
{
public:
    Temporary(const Target& target, bool secret) : m_directory(target.directory.get())
    {
        std::random_device random;
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            std::array<char, 17> suffix{};
            std::snprintf(suffix.data(), suffix.size(), "%08x%08x", random(), random());
            std::string name =
                "." + target.name.substr(0, kMostNameKept) + "." + suffix.data() + ".tmp";
            const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
            const int descriptor = ::openat(m_directory, name.c_str(), flags, secret ? 0600 : 0666);
            if (descriptor >= 0) {
                m_name = std::move(name);
                m_file = Descriptor(descriptor);
                return;
            }
            if (errno != EEXIST) {
                const int error = errno;
                failWith(target.named(), "cannot create a file beside it", error);
            }
        }
        failWith(target.named(), "cannot create a file beside it", EEXIST);
    }
    ~Temporary()
    {
        if (!m_name.empty()) {
            ::unlinkat(m_directory, m_name.c_str(), 0);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int file() const { return m_file.get(); }
    const std::string& name() const { return m_name; }
    // Closes the file, with the error a late write-back reports there.
    int close() { return ::close(m_file.release()); }
    void renamed() { m_name.clear(); }

private:
    int m_directory;
    Descriptor m_file;
    std::string m_name;
};

void writeAll(int file, std::string_view content, const Target& target)
{
    while (!content.empty()) {
        const ssize_t written = ::write(file, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            failWith(target.named(), "cannot be written", error);
        }
        content.remove_prefix(std::size_t(written));
    }
}

// The mode the umask gave a new file, narrowed to the old file's: never wider than either.
void narrowMode(int file, const Target& target)
{
    struct stat status = {};
    if (::fstat(file, &status) != 0) {
        const int error = errno;
        failWith(target.named(), "cannot be written", error);
    }
    const mode_t created = status.st_mode & 0777;
    const mode_t mode = target.exists ? (created & target.mode) : created;
    if (mode != created && ::fchmod(file, mode) != 0) {
        const int error = errno;
        failWith(target.named(), "cannot be written", error);
    }
}

std::string tooLarge(std::size_t cap)
{
    return "holds more than " + std::to_string(cap) + " bytes, more than a file of its kind";
}

void checkReadable(const std::filesystem::path& path, const struct stat& status, std::size_t cap)
{
    if (!S_ISREG(status.st_mode)) {
        refuse(path.string(), notRegular(status.st_mode));
    }
    if (std::uintmax_t(status.st_size) > cap) {
        refuse(path.string(), tooLarge(cap));
    }
}

std::string readAll(int file, const std::string& name, std::size_t cap)
{
    std::string content;
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        const ssize_t got = ::read(file, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Standard input another program left non-blocking: it is ours to wait for.
                pollfd ready{file, POLLIN, 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            const int error = errno;
            failWith(name, "cannot be read", error);
        }
        if (got == 0) {
            return content;
        }
        if (content.size() + std::size_t(got) > cap) {
            refuse(name, tooLarge(cap));
        }
        content.append(buffer.data(), std::size_t(got));
    }
}

} // namespace

std::filesystem::path checkWritable(const std::filesystem::path& target,
                                    const WriteOptions& options)
{
    return targetOf(target, options).path;
}

void writeFileSafely(const std::filesystem::path& path, std::string_view content,
                     const WriteOptions& options)
{
    Target target = targetOf(path, options);
    Temporary temporary(target, options.secret);
    narrowMode(temporary.file(), target);
    writeAll(temporary.file(), content, target);
    if (::fsync(temporary.file()) != 0 || temporary.close() != 0) {
        const int error = errno;
        failWith(target.named(), "cannot be written", error);
    }
    // Once more just before the rename: what was found at first may have been swapped since.
    inspect(target);
    const int directory = target.directory.get();
    if (::renameat(directory, temporary.name().c_str(), directory, target.name.c_str()) != 0) {
        const int error = errno;
        failWith(target.named(), "cannot be replaced", error);
    }
    temporary.renamed();
    // Some file systems cannot sync a directory at all, and say so with EINVAL.
    if (::fsync(directory) != 0 && errno != EINVAL) {
        const int error = errno;
        failWith(target.named(), "was written, but its directory could not be synced", error);
    }
}

std::string readFileCapped(const std::filesystem::path& path, std::size_t cap)
{
    if (path == "-") {
        return readAll(STDIN_FILENO, "standard input", cap);
    }
    // Looked at before it is opened, so no device is opened at all; opened without waiting, so
    // a FIFO swapped in meanwhile blocks nothing, and looked at again.
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        failWith(path.string(), "cannot be read", error);
    }
    checkReadable(path, status, cap);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        failWith(path.string(), "cannot be read", error);
    }
    if (::fstat(file.get(), &status) != 0) {
        const int error = errno;
        failWith(path.string(), "cannot be read", error);
    }
    checkReadable(path, status, cap);
    return readAll(file.get(), path.string(), cap);
}

} // namespace jobs
