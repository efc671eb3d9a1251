// The simulated card fed a random sequence of commands, from a random memory image, checking
// after every command what a real card guarantees whatever it is sent.
#include "FuzzInput.h"
#include "mifare/AccessConditions.h"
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
    if (how == 3)
        return input.bytes<kKeySize>();
    Key key{};
    const Block& trailer = card.block(std::uint8_t(trailerOf(sectorOf(block % kBlockCount))));
    std::memcpy(key.data(), trailer.data() + (type == KeyType::A ? 0 : 10), kKeySize);
    return key;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    std::size_t uidSize = kUidSize;
    const CardMemory memory = startingMemory(input, uidSize);
    MifareClassicCard card(memory, uidSize);
    const Block block0 = card.block(0);
    std::bitset<kSectorCount> blocked;
    for (std::size_t s = 0; s < kSectorCount; ++s)
        blocked[s] = card.sectorBlocked(s);
    // What the card's transfer buffer must hold, as far as this model follows it.
    std::optional<Block> expectedTransfer;

    for (int command = 0; command < 256 && !input.empty(); ++command) {
        CardMemory before;
        for (std::size_t b = 0; b < kBlockCount; ++b)
            before[b] = card.block(std::uint8_t(b));
        const CardState stateBefore = card.state();
        const std::uint8_t opcode = input.byte() % 12;
        std::optional<std::uint8_t> target; // the one block the command may change
        CardResult result = CardResult::Ok;

        switch (opcode) {
        case 0:
            card.resetField();
            expectedTransfer.reset();
            break;
        case 1:
            result = card.request(input.byte() & 1 ? RequestType::Wupa : RequestType::Reqa);
            break;
        case 2: {
            const std::size_t level = 1 + (input.byte() & 1);
            Uid part{};
            result = card.anticollision(level, part);
            if (result == CardResult::Ok)
                require(part == card.uid().cascadeLevel(level));
            break;
        }
        case 3: {
            const std::size_t level = 1 + (input.byte() & 1);
            bool complete = false;
            result = card.select(
                level, input.byte() & 1 ? input.bytes<kUidSize>() : card.uid().cascadeLevel(level),
                complete);
            if (result == CardResult::Ok)
                require(complete == (level == card.uid().cascadeLevels()));
            break;
        }
        case 4:
            result = card.halt();
            break;
        case 5: {
            const KeyType type = input.byte() & 1 ? KeyType::B : KeyType::A;
            const std::uint8_t block = input.mostlyBelow(kBlockCount);
            result = card.authenticate(type, block, pickKey(input, card, block, type));
            if (result == CardResult::Ok) {
                require(block < kBlockCount && !card.sectorBlocked(sectorOf(block)));
                expectedTransfer.reset();
            }
            break;
        }
        case 6: {
            Block read{};
            read.fill(0xA5);
            const Block untouched = read;
            const std::uint8_t block = input.mostlyBelow(kBlockCount);
            result = card.read(block, read);
            if (result != CardResult::Ok)
                require(read == untouched);
            else if (!isTrailer(block))
                require(read == card.block(block));
            else // Key A never leaves the card.
                require(std::all_of(read.begin(), read.begin() + kKeySize,
                                    [](std::uint8_t b) { return b == 0; }));
            break;
        }
        case 7: {
            const std::uint8_t block = input.mostlyBelow(kBlockCount);
            Block written{};
            if ((input.byte() & 1) != 0) {
                const std::int32_t value = std::int32_t(input.word());
                written = makeValueBlock(value, input.byte());
            } else {
                written = input.bytes<kBlockSize>();
            }
            target = block;
            result = card.write(block, written);
            if (result == CardResult::Ok && !isTrailer(block))
                require(card.block(block) == written);
            break;
        }
        case 8:
        case 9:
        case 10: {
            const std::uint8_t block = input.mostlyBelow(kBlockCount);
            const std::uint32_t operand = input.word();
            result = opcode == 8   ? card.increment(block, operand)
                     : opcode == 9 ? card.decrement(block, operand)
                                   : card.restore(block);
            if (result == CardResult::Ok) {
                const std::optional<std::int32_t> value = valueOf(before[block]);
                require(value.has_value());
                const std::int64_t delta = opcode == 8   ? std::int64_t{operand}
                                           : opcode == 9 ? -std::int64_t{operand}
                                                         : 0;
                const std::int64_t next = *value + delta;
                require(next >= INT32_MIN && next <= INT32_MAX);
                expectedTransfer = makeValueBlock(std::int32_t(next), before[block][12]);
            }
            break;
        }
        case 11: {
            const std::uint8_t block = input.mostlyBelow(kBlockCount);
            target = block;
            result = card.transfer(block);
            if (result == CardResult::Ok) {
                // Only a value that an increment, decrement or restore just computed lands.
                require(expectedTransfer.has_value() && card.block(block) == *expectedTransfer);
                require(valueOf(card.block(block)).has_value());
            }
            break;
        }
        }

        // Every refusal is a NAK: the card falls back to idle.
        if (result != CardResult::Ok && result != CardResult::Silent)
            require(card.state() == CardState::Idle);
        if (result == CardResult::Silent && stateBefore != CardState::Halt)
            require(card.state() == CardState::Idle);
        if (result != CardResult::Ok)
            expectedTransfer.reset();

        require(card.block(0) == block0);
        for (std::size_t b = 0; b < kBlockCount; ++b) {
            const bool mayChange = result == CardResult::Ok && target && *target == b;
            if (!mayChange)
                require(card.block(std::uint8_t(b)) == before[b]);
        }
        for (std::size_t s = 0; s < kSectorCount; ++s) {
            require(!blocked[s] || card.sectorBlocked(s));
            // Only a trailer write the card took can block a sector.
            if (card.sectorBlocked(s) && !blocked[s])
                require(result == CardResult::Ok && target && *target == trailerOf(s));
            blocked[s] = card.sectorBlocked(s);
        }
    }
    return 0;
}
