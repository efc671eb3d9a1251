// The simulated card fed a random sequence of commands, from a random memory image, checking
// after every command what a real card guarantees whatever it is sent.
#include "FuzzInput.h"
#include "mifare/AccessConditions.h"
#include "mifare/Trailer.h"
#include "mifare/ValueBlock.h"
#include "simcard/MifareClassicCard.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace mifare;
using namespace simcard;
using fuzz::Input;
using fuzz::require;

namespace {

// The keys a sequence tries: mostly the ones the card holds, so commands get past
// authentication often enough to matter.
Key pickKey(Input& input, const MifareClassicCard& card, std::uint8_t block, KeyType type)
{
    const std::uint8_t how = input.byte() % 4;
    if (how == 3) {
        return input.bytes<kKeySize>();
    }
    return keyOf(card.block(std::uint8_t(trailerOf(sectorOf(block % kBlockCount)))), type);
}

// A memory image: delivery state with some blocks or trailer bytes replaced by the input.
CardMemory startingMemory(Input& input, std::size_t& uidSize)
{
    const std::optional<CardUid> uid = (input.byte() & 1) != 0
                                           ? CardUid::of(input.bytes<kDoubleUidSize>())
                                           : CardUid::of(input.bytes<kUidSize>());
    uidSize = uid.value_or(kDefaultUid).size();
    CardMemory memory = MifareClassicCard::deliveryState(uid.value_or(kDefaultUid));
    const std::uint8_t changes = input.byte() % 8;
    for (std::uint8_t i = 0; i < changes; ++i) {
        const std::uint8_t what = input.byte();
        const std::uint8_t block = std::uint8_t(what % kBlockCount);
        if ((what & 0x80) != 0) {
            const std::int32_t value = std::int32_t(input.word());
            memory[block] = makeValueBlock(value, input.byte());
        } else {
            memory[block] = input.bytes<kBlockSize>();
        }
    }
    return memory;
}

// One command of a sequence against the card, and what this model knows it must do.
class Sequence
{
public:
    Sequence(Input& input, MifareClassicCard& card) : m_input(input), m_card(card) {}

    // Runs the command `opcode` names; the block it may change goes into `target`.
    CardResult run(std::uint8_t opcode, const CardMemory& before,
                   std::optional<std::uint8_t>& target)
    {
        return opcode < 5 ? activationCommand(opcode) : memoryCommand(opcode, before, target);
    }

    // A command that failed leaves no value to transfer.
    void forgetTransfer() { m_expectedTransfer.reset(); }

private:
    CardResult activationCommand(std::uint8_t opcode)
    {
        switch (opcode) {
        case 0:
            m_card.resetField();
            m_expectedTransfer.reset();
            return CardResult::Ok;
        case 1:
            return m_card.request(m_input.byte() & 1 ? RequestType::Wupa : RequestType::Reqa);
        case 2: {
            const std::size_t level = 1 + (m_input.byte() & 1);
            Uid part{};
            const CardResult result = m_card.anticollision(level, part);
            if (result == CardResult::Ok) {
                require(part == m_card.uid().cascadeLevel(level));
            }
            return result;
        }
        case 3: {
            const std::size_t level = 1 + (m_input.byte() & 1);
            bool complete = false;
            const CardResult result = m_card.select(
                level,
                m_input.byte() & 1 ? m_input.bytes<kUidSize>() : m_card.uid().cascadeLevel(level),
                complete);
            if (result == CardResult::Ok) {
                require(complete == (level == m_card.uid().cascadeLevels()));
            }
            return result;
        }
        default:
            return m_card.halt();
        }
    }

    CardResult memoryCommand(std::uint8_t opcode, const CardMemory& before,
                             std::optional<std::uint8_t>& target)
    {
        switch (opcode) {
        case 5:
            return authenticate();
        case 6:
            return read();
        case 7:
            target = m_input.mostlyBelow(kBlockCount);
            return write(*target);
        case 8:
        case 9:
        case 10:
            return changeValue(opcode, before);
        default:
            target = m_input.mostlyBelow(kBlockCount);
            return transfer(*target);
        }
    }

    CardResult authenticate()
    {
        const KeyType type = m_input.byte() & 1 ? KeyType::B : KeyType::A;
        const std::uint8_t block = m_input.mostlyBelow(kBlockCount);
        const CardResult result =
            m_card.authenticate(type, block, pickKey(m_input, m_card, block, type));
        if (result == CardResult::Ok) {
            require(block < kBlockCount && !m_card.sectorBlocked(sectorOf(block)));
            m_expectedTransfer.reset();
        }
        return result;
    }

    CardResult read()
    {
        Block read{};
        read.fill(0xA5);
        const Block untouched = read;
        const std::uint8_t block = m_input.mostlyBelow(kBlockCount);
        const CardResult result = m_card.read(block, read);
        if (result != CardResult::Ok) {
            require(read == untouched);
        } else if (!isTrailer(block)) {
            require(read == m_card.block(block));
        } else { // Key A never leaves the card.
            require(std::all_of(read.begin() + kKeyAOffset, read.begin() + kKeyAOffset + kKeySize,
                                [](std::uint8_t b) { return b == 0; }));
        }
        return result;
    }

    CardResult write(std::uint8_t block)
    {
        Block written{};
        if ((m_input.byte() & 1) != 0) {
            const std::int32_t value = std::int32_t(m_input.word());
            written = makeValueBlock(value, m_input.byte());
        } else {
            written = m_input.bytes<kBlockSize>();
        }
        const CardResult result = m_card.write(block, written);
        if (result == CardResult::Ok && !isTrailer(block)) {
            require(m_card.block(block) == written);
        }
        return result;
    }

    // Increment (8), decrement (9) or restore (10): the transfer buffer holds the result.
    CardResult changeValue(std::uint8_t opcode, const CardMemory& before)
    {
        const std::uint8_t block = m_input.mostlyBelow(kBlockCount);
        const std::uint32_t operand = m_input.word();
        const CardResult result = opcode == 8   ? m_card.increment(block, operand)
                                  : opcode == 9 ? m_card.decrement(block, operand)
                                                : m_card.restore(block);
        if (result == CardResult::Ok) {
            const std::optional<std::int32_t> value = valueOf(before[block]);
            require(value.has_value());
            const std::int64_t delta = opcode == 8   ? std::int64_t{operand}
                                       : opcode == 9 ? -std::int64_t{operand}
                                                     : 0;
            const std::int64_t next = *value + delta;
            require(next >= INT32_MIN && next <= INT32_MAX);
            m_expectedTransfer =
                makeValueBlock(std::int32_t(next), before[block][kValueAddressOffset]);
        }
        return result;
    }

    CardResult transfer(std::uint8_t block)
    {
        const CardResult result = m_card.transfer(block);
        if (result == CardResult::Ok) {
            // Only a value that an increment, decrement or restore just computed lands.
            require(m_expectedTransfer.has_value() && m_card.block(block) == *m_expectedTransfer);
            require(valueOf(m_card.block(block)).has_value());
        }
        return result;
    }

    Input& m_input;
    MifareClassicCard& m_card;
    // What the card's transfer buffer must hold, as far as this model follows it.
    std::optional<Block> m_expectedTransfer;
};

// What holds after any command: a refusal sends the card to idle, block 0 never changes, no
// block but the command's own changes, and only a trailer write the card took blocks a sector.
void checkAfter(const MifareClassicCard& card, CardResult result, CardState stateBefore,
                const CardMemory& before, std::optional<std::uint8_t> target, const Block& block0,
                std::bitset<kSectorCount>& blocked)
{
    if (result != CardResult::Ok && result != CardResult::Silent) {
        require(card.state() == CardState::Idle);
    }
    if (result == CardResult::Silent && stateBefore != CardState::Halt) {
        require(card.state() == CardState::Idle);
    }
    require(card.block(0) == block0);
    for (std::size_t b = 0; b < kBlockCount; ++b) {
        const bool mayChange = result == CardResult::Ok && target && *target == b;
        if (!mayChange) {
            require(card.block(std::uint8_t(b)) == before[b]);
        }
    }
    for (std::size_t s = 0; s < kSectorCount; ++s) {
        require(!blocked[s] || card.sectorBlocked(s));
        if (card.sectorBlocked(s) && !blocked[s]) {
            require(result == CardResult::Ok && target && *target == trailerOf(s));
        }
        blocked[s] = card.sectorBlocked(s);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    std::size_t uidSize = kUidSize;
    const CardMemory memory = startingMemory(input, uidSize);
    MifareClassicCard card(memory, uidSize);
    const Block block0 = card.block(0);
    std::bitset<kSectorCount> blocked;
    for (std::size_t s = 0; s < kSectorCount; ++s) {
        blocked[s] = card.sectorBlocked(s);
    }
    Sequence sequence(input, card);
    for (int command = 0; command < 256 && !input.empty(); ++command) {
        CardMemory before;
        for (std::size_t b = 0; b < kBlockCount; ++b) {
            before[b] = card.block(std::uint8_t(b));
        }
        const CardState stateBefore = card.state();
        std::optional<std::uint8_t> target; // the one block the command may change
        const CardResult result = sequence.run(input.byte() % 12, before, target);
        if (result != CardResult::Ok) {
            sequence.forgetTransfer();
        }
        checkAfter(card, result, stateBefore, before, target, block0, blocked);
    }
    return 0;
}
