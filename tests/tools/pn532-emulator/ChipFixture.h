// A chip with a fresh delivery-state card in its field, driven command by command.
#pragma once

#include "tools/pn532-emulator/Pn532Chip.h"

#include "simcard/MifareClassicCard.h"

#include <gtest/gtest.h>

namespace pn532::bench {

inline constexpr mifare::Uid kUid{0x0A, 0x1B, 0x2C, 0x3D};
inline const Bytes kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct ChipFixture
{
    explicit ChipFixture(EmulatedCardIdentity identity = {},
                         const mifare::CardUid& cardUid = *mifare::CardUid::of(kUid))
        : uid(cardUid), card(simcard::MifareClassicCard::deliveryState(uid), identity, uid.size()),
          chip(card)
    {}

    ChipAnswer run(Bytes command) { return chip.execute(command, Clock::now()); }
    // The response's data, or a marker that the chip sent something else.
    Bytes answer(Bytes command)
    {
        const ChipAnswer result = run(std::move(command));
        if (result.kind != ChipAnswer::Kind::Response) {
            return {0xEE, std::uint8_t(result.kind)};
        }
        return result.data;
    }

    // Field on and the retries libnfc uses when it must not wait forever.
    void initiator()
    {
        answer({0x32, 0x01, 0x01});
        answer({0x32, 0x05, 0x00, 0x01, 0x02});
    }
    Bytes list() { return answer({0x4A, 0x01, 0x00}); }
    Bytes exchange(Bytes data)
    {
        Bytes command{0x40, 0x01};
        command.insert(command.end(), data.begin(), data.end());
        return answer(command);
    }
    Bytes authenticate(std::uint8_t block, const Bytes& key = kFactoryKey,
                       std::uint8_t keyType = 0x60)
    {
        Bytes data{keyType, block};
        data.insert(data.end(), key.begin(), key.end());
        const mifare::Uid seed = uid.cipherUid();
        data.insert(data.end(), seed.begin(), seed.end());
        return exchange(data);
    }
    void writeRegister(std::uint16_t address, std::uint8_t value)
    {
        answer({0x08, std::uint8_t(address >> 8), std::uint8_t(address), value});
    }
    // Raw frames as nfc-anticol sends them: no CRC from the chip in either direction.
    void rawFrames()
    {
        writeRegister(reg::kTxMode, 0x00);
        writeRegister(reg::kRxMode, 0x00);
    }
    Bytes thru(Bytes data, std::uint8_t lastBits = 0)
    {
        writeRegister(reg::kBitFraming, lastBits);
        Bytes command{0x42};
        command.insert(command.end(), data.begin(), data.end());
        return answer(command);
    }

    mifare::CardUid uid;
    CardInField card;
    Pn532Chip chip;
};

inline const Bytes kListedCard{0x4B, 0x01, 0x01, 0x00, 0x04, 0x08, 0x04, 0x0A, 0x1B, 0x2C, 0x3D};

} // namespace pn532::bench
