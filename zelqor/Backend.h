// The seam between the library and a reader. A backend is a transport: it runs one command on
// the reader and the card and says what happened. Everything else lives once above it, in
// CardSession and Library: argument checks, the card's state (found, ready, active, halted,
// refused), re-selection after a refusal, the key memory and reading every write back.
//
// To add a backend: a folder of its own (zelqor/<name>/) with a class derived from Backend, a
// factory function and, for a device backend, a function that lists its readers sending
// nothing (ReaderList.h); one row in the table of Backends.cpp naming the scheme it serves; one
// CMake option that builds its folder. Library.cpp does not change.
//
// What every backend can count on: it is called only between a successful connect() and
// disconnect(), with valid arguments (address 0..63, sector 0..15), one call at a time, and
// card commands (authenticate, read, write, increment, decrement, halt) only while the session
// holds the card active. What it must do: return a status of zelqor.h (or kUnanswered, below)
// from every call within 2 s and from connect() by its deadline, never throw, print at most one
// line on stderr for a failed connect, and keep no card state of its own beyond what its reader
// needs.
#pragma once

#include "Deadline.h"
#include "MifareTypes.h"
#include "mifare/BitFrame.h"
#include "reader/zelqor.h"

#include <array>
#include <cstdint>
#include <span>

namespace zelqor {

// What an activation found. The UID always; ATQA and SAK where the reader reports them.
struct ActivatedCard
{
    std::array<std::uint8_t, mifare::kLongestUidSize> uid{};
    std::uint8_t uidSize = 0;
    bool hasAtqaSak = false;
    // As nfc-list prints it, first byte high: 0x0004 for a Classic 1K.
    std::uint16_t atqa = 0;
    std::uint8_t sak = 0;

    std::span<const std::uint8_t> uidBytes() const { return {uid.data(), uidSize}; }
    friend bool operator==(const ActivatedCard&, const ActivatedCard&) = default;
};

// For a reader that cannot tell a card's refusal (a NAK) from its silence (a card that left):
// a backend returns it from a card command, and the session selects the card again to tell.
// Never reaches the C interface.
inline constexpr std::int16_t kUnanswered = -32768;

class Backend
{
public:
    virtual ~Backend() = default;

    // Opens the reader and switches its field on; every card in it starts idle. `baud` is the
    // window's speed, for a reader on a serial line that takes one. Ends by `deadline`, which
    // rc_init set at its call (finding the reader may have used some of it). Fails with
    // ZELQOR_ERR_NO_DEVICE, _TIMEOUT or _IO and one line on stderr naming the device.
    virtual std::int16_t connect(std::int32_t baud, Deadline deadline) = 0;
    // Closes the reader; the next call, if any, is connect(). Must not fail.
    virtual void disconnect() = 0;

    // Request (REQA, or WUPA which wakes a halted card too), anticollision and select: the card
    // ends active, and `found` says who it is. ZELQOR_ERR_NO_CARD when none answers,
    // ZELQOR_ERR_NOT_1K for a card that is no MIFARE Classic 1K (it must not be treated as one).
    virtual std::int16_t request(RequestType type, ActivatedCard& found) = 0;
    // Request and anticollision: the card waits for select() with its UID in `found`. A reader
    // that runs both as one may leave it selected; the session makes it wait all the same.
    virtual std::int16_t anticollision(ActivatedCard& found) = 0;
    // Selects `card` by its UID, waking it with a request first if it is idle or active; fills
    // in `card` again as activation found it. ZELQOR_ERR_NO_CARD when it does not answer.
    virtual std::int16_t select(ActivatedCard& card) = 0;
    // HLTA to the active card. A halted card answers nothing, which is success.
    virtual std::int16_t halt() = 0;
    // The reader's buzzer; ZELQOR_OK without sound where the reader has none.
    virtual std::int16_t beep() = 0;

    // Authenticates the active `card` to `sector` with `key`: ZELQOR_ERR_AUTH_FAILED for a
    // wrong key, which sends the card back to idle.
    virtual std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                                      const ActivatedCard& card) = 0;

    // The block commands, after an authentication to the block's sector. A refusal by the card
    // is ZELQOR_ERR_ACCESS_DENIED (or _NOT_VALUE_BLOCK, _OVERFLOW where the reader knows why),
    // or kUnanswered where the reader cannot tell it from a card that left.
    virtual std::int16_t read(std::uint8_t address, Block& data) = 0;
    virtual std::int16_t write(std::uint8_t address, const Block& data) = 0;
    // Both end with the transfer to the same block.
    virtual std::int16_t increment(std::uint8_t address, std::uint32_t value) = 0;
    virtual std::int16_t decrement(std::uint8_t address, std::uint32_t value) = 0;

    // How long the reader waits, at least, for the card's answers to an authentication from
    // now on: 1..kLongestAuthenticationTimeoutMs ms, or 0 for the reader's own time-out. The
    // other commands keep the reader's own; each connection starts with it, and disconnect()
    // leaves the reader with it. ZELQOR_ERR_NOT_SUPPORTED where the reader decides alone.
    virtual std::int16_t setAuthenticationTimeout(std::uint16_t ms) = 0;

    // Magic cards: one raw frame to the card as it is, the reader adding no CRC and no framing
    // of its own (parity it does), and the card's answer as received. The gen1 backdoor needs
    // it (40 as 7 bits, then 43, 30, A0 with the CRC the caller put in), and RATS. Silence is
    // ZELQOR_ERR_NO_CARD. A reader that cannot send such frames keeps this default.
    virtual std::int16_t transceiveRaw(const mifare::BitFrame& /*frame*/,
                                       mifare::BitFrame& /*answer*/)
    {
        return ZELQOR_ERR_NOT_SUPPORTED;
    }
};

// Below a PN532's own 51.2 ms: the call shortens a wait, never lengthens one.
inline constexpr std::uint16_t kLongestAuthenticationTimeoutMs = 51;

} // namespace zelqor
