// The key memory's pages stay out of a core dump: the kernel's own flags for them, as
// /proc/self/smaps lists them ("dd" among VmFlags), and nothing else shares those pages.
#include "zelqor/KeyMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zelqor {
namespace {

// The VmFlags line of the mapping that holds `address`, and that mapping's bounds.
struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string flags;
};

Mapping mappingOf(const void* address)
{
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping current;
    bool found = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            if (found) {
                break;
            }
            current = Mapping{start, end, {}};
            found = wanted >= start && wanted < end;
        } else if (found && line.rfind("VmFlags:", 0) == 0) {
            current.flags = line;
        }
    }
    return found ? current : Mapping{};
}

TEST(KeyMemory, ItsPagesAreLeftOutOfACoreDump)
{
    KeyMemory memory;
    const Key key{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA};
    memory.store(KeyType::B, 15, key);
    EXPECT_EQ(memory.key(KeyType::B, 15), key);
    EXPECT_EQ(memory.key(KeyType::A, 0), KeyMemory::kFactoryKey);

    const Mapping mapping = mappingOf(memory.storage());
    ASSERT_NE(mapping.end, 0U) << "no mapping holds the key memory";
    std::istringstream flags(mapping.flags.substr(std::string("VmFlags:").size()));
    std::string flag;
    bool dontDump = false;
    while (flags >> flag) {
        dontDump = dontDump || flag == "dd";
    }
    EXPECT_TRUE(dontDump) << mapping.flags;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.storage()) % page, 0U)
        << "the keys start a page of their own";
}

} // namespace
} // namespace zelqor
