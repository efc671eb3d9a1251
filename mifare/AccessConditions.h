// The access bits of a sector trailer (bytes 6..8) and what they allow each key to do.
#pragma once

#include "mifare/Types.h"

#include <array>
#include <cstdint>

namespace mifare {

// The bits C1 C2 C3 of one block read as a binary number, so 0b001 is the transport trailer.
using AccessCondition = std::uint8_t;
using AccessBytes = std::array<std::uint8_t, 3>;

class AccessConditions
{
public:
    // Every bit is stored twice, plain and inverted; the copies must disagree everywhere.
    static bool isConsistent(const AccessBytes& bytes);
    // Takes the plain copies only, so it answers even for inconsistent bytes.
    static AccessConditions decode(const AccessBytes& bytes);
    static AccessBytes encode(const std::array<AccessCondition, kBlocksPerSector>& conditions);

    AccessCondition ofBlock(std::size_t blockInSector) const { return m_conditions[blockInSector]; }

private:
    std::array<AccessCondition, kBlocksPerSector> m_conditions{};
};

AccessBytes accessBytesOf(const Block& trailer);

// Transfer and restore share the decrement column of the data-block table.
enum class DataOperation
{
    Read,
    Write,
    Increment,
    Decrement,
    Restore,
    Transfer
};

// Byte 9 of the trailer travels with the access bits.
enum class TrailerField
{
    KeyA,
    AccessBits,
    KeyB
};

struct ByteRange
{
    std::size_t offset;
    std::size_t length;
};

ByteRange bytesOf(TrailerField field);

bool dataAccessAllowed(AccessCondition condition, DataOperation operation, KeyType key);
bool trailerReadAllowed(AccessCondition condition, TrailerField field, KeyType key);
bool trailerWriteAllowed(AccessCondition condition, TrailerField field, KeyType key);

// A readable Key B is data, not a secret: the card refuses every memory command opened with it.
bool keyBReadable(AccessCondition trailerCondition);

} // namespace mifare
