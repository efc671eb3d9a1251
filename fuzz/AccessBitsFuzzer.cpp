// The window's access-bits check against the reader library's own decoding of the same bytes:
// the two are written apart, so any disagreement is a fault in one of them.
#include "FuzzInput.h"
#include "card/AccessBits.h"
#include "card/HexCodec.h"
#include "mifare/AccessConditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace ostrel::card;

namespace {

using fuzz::require;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 3) {
        const bool consistent = accessBytesConsistent(data[0], data[1], data[2]);
        require(consistent == mifare::AccessConditions::isConsistent({data[0], data[1], data[2]}));
        if (consistent) {
            // What decodes consistently encodes back to the same bytes.
            const auto conditions = mifare::AccessConditions::decode({data[0], data[1], data[2]});
            std::array<mifare::AccessCondition, 4> each{};
            for (std::size_t block = 0; block < each.size(); ++block)
                each[block] = conditions.ofBlock(block);
            const auto bytes = mifare::AccessConditions::encode(each);
            require(bytes[0] == data[0] && bytes[1] == data[1] && bytes[2] == data[2]);
        }
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool accepted = controlStringAccessBitsConsistent(text);
    // Characters 12 to 17 decide alone, and only when all six are hexadecimal digits.
    bool spelled = text.size() >= 18;
    for (std::size_t i = 12; spelled && i < 18; ++i)
        spelled = isHexDigit(text[i]);
    if (!spelled) {
        require(accepted);
        return 0;
    }
    const std::uint8_t* bytes = HexStringToBytes(std::string(text.substr(12, 6)));
    require(accepted == accessBytesConsistent(bytes[0], bytes[1], bytes[2]));
    return 0;
}
