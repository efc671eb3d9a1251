/*
 * Builds the starting contents of a simulated card, either in delivery state from a UID and
 * layout, or from a raw dump file with an optional UID imprinted over it. openDump checks that the
 * path is a regular file both before and after opening it. loadDump reads the file and picks the
 * layout whose dump size matches the bytes read. When nothing matches, sizeProblem or the
 * expected-layout message explains why. Failures travel as strings, where an empty string means
 * success.
 */
#include "simcard/CardContents.h"

#include "mifare/ManufacturerBlock.h"
#include "simcard/MifareClassicCard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simcard {

using namespace mifare;

namespace {

// loadDump tries these in this order and takes the first whose dump size matches the bytes read,
// and which also equals `expected` when one is given.
constexpr std::array<Layout, 3> kLayouts{kClassic1K, kClassic4K, kClassicMini};

// Maps one hex digit of either case to 0..15. Any other character gives nullopt, so parseUid
// refuses the whole text.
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
    // Lets the unique_ptr close the stream on every return path of loadDump, the early error
    // returns included.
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
    // Checked again on the descriptor, because the path may name a different file by the time open
    // runs. Only fstat describes the file that will actually be read.
    if (::fstat(descriptor, &status) != 0) {
        problem = std::strerror(errno);
    } else {
        problem = notRegularFile(status);
    }
    if (!problem.empty()) {
        ::close(descriptor);
        return nullptr;
    }
    // Once fdopen succeeds, the stream owns the descriptor and FileCloser releases it. On failure
    // the descriptor is still open, hence the explicit close.
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(descriptor, "rb"));
    if (!file) {
        problem = std::strerror(errno);
        ::close(descriptor);
    }
    return file;
}

// Where a size falls among the dumps of each layout, smallest first.
std::string sizeProblem(std::size_t size)
{
    constexpr std::array<Layout, 3> kBySize{kClassicMini, kClassic1K, kClassic4K};
    const auto bytesOf = [](const Layout& layout) { return layout.blockCount() * kBlockSize; };
    const std::string sizes = "not 320 (Mini), 1024 (1K) or 4096 (4K)";
    // Finds the smallest layout whose dump exceeds `size`. For 1000 bytes that is the 1K, giving
    // "more than 320 and less than 1024". For 5000 bytes nothing is larger, giving "holds more
    // than 4096 bytes".
    const auto larger = std::find_if(kBySize.begin(), kBySize.end(),
                                     [&](const Layout& layout) { return bytesOf(layout) > size; });
    if (larger == kBySize.end()) {
        return "holds more than " + std::to_string(bytesOf(kBySize.back())) + " bytes, " + sizes;
    }
    std::string problem = "holds " + std::to_string(size) + " bytes, " + sizes + ": ";
    if (larger != kBySize.begin()) {
        problem += "more than " + std::to_string(bytesOf(*(larger - 1))) + " and ";
    }
    return problem + "less than " + std::to_string(bytesOf(*larger));
}

} // namespace

std::string loadDump(const std::string& path, CardBlocks& memory, Layout& layout,
                     const std::optional<Layout>& expected)
{
    std::string problem;
    const std::unique_ptr<std::FILE, FileCloser> file = openDump(path, problem);
    if (!file) {
        return problem;
    }
    // Sized one byte past kMostBlocks blocks, so a longer file reads a count that matches no
    // layout instead of being cut to a valid size.
    std::vector<std::uint8_t> bytes(kMostBlocks * kBlockSize + 1);
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // fread alone cannot tell a short read at end of file from a failure; ferror tells them apart.
    if (std::ferror(file.get()) != 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    // When `expected` is given, only that layout can match, so a dump of another layout's size is
    // refused with the expected-size message.
    const auto found = std::find_if(kLayouts.begin(), kLayouts.end(), [&](const Layout& each) {
        return size == each.blockCount() * kBlockSize && (!expected || *expected == each);
    });
    if (found == kLayouts.end()) {
        return expected ? "holds " + std::to_string(size) + " bytes, a dump of a " +
                              std::string(expected->name()) + " holds exactly " +
                              std::to_string(expected->blockCount() * kBlockSize)
                        : sizeProblem(size);
    }
    layout = *found;
    // Resizes `memory` to the layout's block count, then copies block n from offset n * kBlockSize
    // of the file.
    memory.assign(layout.blockCount(), Block{});
    for (std::size_t block = 0; block < layout.blockCount(); ++block) {
        std::memcpy(memory[block].data(), bytes.data() + block * kBlockSize, kBlockSize);
    }
    return {};
}

std::optional<Layout> parseLayout(std::string_view text)
{
    const auto lower = [](std::string_view word) {
        std::string folded(word);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return folded;
    };
    // Compared on a lowercased copy, so "1K" and "Mini" are accepted; any other text, the empty
    // one included, gives nullopt.
    const std::string word = lower(text);
    if (word == "1k") {
        return kClassic1K;
    }
    if (word == "4k") {
        return kClassic4K;
    }
    if (word == "mini") {
        return kClassicMini;
    }
    return std::nullopt;
}

std::optional<CardUid> parseUid(std::string_view text)
{
    // Only lengths of 2 * kUidSize or 2 * kDoubleUidSize digits are decoded; any other length is
    // refused before a single digit is read.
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
        // The first digit of each pair is the high nibble, so "0A" gives high 0 and low 10, which
        // is 0x0A.
        bytes[i] = std::uint8_t(*high << 4 | *low);
    }
    // CardUid::of may still refuse the decoded bytes, and its nullopt is passed on.
    return CardUid::of(std::span(bytes).first(size));
}

CardContents cardContentsOf(const std::optional<CardUid>& uid,
                            const std::optional<std::string>& dumpPath,
                            const std::optional<Layout>& layout)
{
    CardContents contents;
    if (!dumpPath) {
        const CardUid chosen = uid.value_or(kDefaultUid);
        contents.layout = layout.value_or(kClassic1K);
        contents.memory = MifareClassicCard::deliveryState(contents.layout, chosen);
        contents.uidSize = chosen.size();
        return contents;
    }
    // On failure loadDump has assigned neither memory nor layout, so the contents keep their
    // defaults and carry only the error.
    if (contents.error = loadDump(*dumpPath, contents.memory, contents.layout, layout);
        !contents.error.empty()) {
        return contents;
    }
    // The UID length is read from the dump's manufacturer block. A given UID is then imprinted
    // into memory and its own size replaces that length.
    contents.uidSize = uidSizeOf(contents.memory[kManufacturerBlock]);
    if (uid) {
        MifareClassicCard::imprintUid(contents.memory, *uid);
        contents.uidSize = uid->size();
    }
    return contents;
}

} // namespace simcard
