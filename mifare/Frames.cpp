#include "mifare/Frames.h"

#include "mifare/CardUid.h"
#include "mifare/Commands.h"

#include <algorithm>

namespace mifare {

Frame authenticationFrame(KeyType keyType, std::uint8_t block, const Key& key,
                          std::span<const std::uint8_t> uid)
{
    Frame frame;
    // One allocation, so no freed buffer is left holding the key.
    frame.reserve(2 + kKeySize + kUidSize);
    frame.push_back(keyType == KeyType::A ? command::kAuthenticateA : command::kAuthenticateB);
    frame.push_back(block);
    frame.insert(frame.end(), key.begin(), key.end());
    const Uid seed = cipherUidOf(uid);
    frame.insert(frame.end(), seed.begin(), seed.end());
    return frame;
}

std::optional<Authentication> authenticationOf(std::span<const std::uint8_t> frame)
{
    if (frame.size() != 2 + kKeySize + kUidSize ||
        (frame[0] != command::kAuthenticateA && frame[0] != command::kAuthenticateB)) {
        return std::nullopt;
    }
    Authentication authentication{
        frame[0] == command::kAuthenticateA ? KeyType::A : KeyType::B, frame[1], {}, {}};
    std::copy_n(frame.begin() + 2, kKeySize, authentication.key.begin());
    std::copy_n(frame.begin() + 2 + kKeySize, kUidSize, authentication.cipherUid.begin());
    return authentication;
}

Frame readFrame(std::uint8_t block)
{
    return {command::kRead, block};
}

Frame writeFrame(std::uint8_t block, const Block& data)
{
    Frame frame{command::kWrite, block};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

Frame valueFrame(std::uint8_t command, std::uint8_t block, std::uint32_t operand)
{
    return {command,
            block,
            std::uint8_t(operand),
            std::uint8_t(operand >> 8),
            std::uint8_t(operand >> 16),
            std::uint8_t(operand >> 24)};
}

Frame transferFrame(std::uint8_t block)
{
    return {command::kTransfer, block};
}

std::uint32_t operandOf(std::span<const std::uint8_t, 4> bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

} // namespace mifare
