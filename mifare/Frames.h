// The MIFARE Classic command frames that a reader hands its chip for the card (CRC and Crypto1
// left to the chip), built by a host and taken apart by an emulated chip alike.
#pragma once

#include "mifare/Types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mifare {

using Frame = std::vector<std::uint8_t>;

// 60/61, the block, the key, then the last four UID bytes, which seed Crypto1 (all of a 4-byte
// UID, the last four of a 7-byte one).
Frame authenticationFrame(KeyType keyType, std::uint8_t block, const Key& key,
                          std::span<const std::uint8_t> uid);

struct Authentication
{
    KeyType keyType;
    std::uint8_t block;
    Key key;
    Uid cipherUid;
};

// nullopt unless `frame` is exactly an authentication frame.
std::optional<Authentication> authenticationOf(std::span<const std::uint8_t> frame);

Frame readFrame(std::uint8_t block);
Frame writeFrame(std::uint8_t block, const Block& data);
// Increment, decrement or restore: the command, the block, the operand least significant byte
// first.
Frame valueFrame(std::uint8_t command, std::uint8_t block, std::uint32_t operand);
Frame transferFrame(std::uint8_t block);

// The four operand bytes of a value frame as a number.
std::uint32_t operandOf(std::span<const std::uint8_t, 4> bytes);

} // namespace mifare
