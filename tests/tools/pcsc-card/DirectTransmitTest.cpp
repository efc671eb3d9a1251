// The ACR122U's direct transmit, driven with bytes: the PN532 commands of the raw path reach the
// reader's card, and the other families do not know the pseudo-APDU.
#include "tools/pcsc-card/ReaderFirmware.h"

#include "tools/pn532-emulator/AirFrame.h"

#include <gtest/gtest.h>

namespace pcsccard {
namespace {

using simcard::MifareClassicCard;

const mifare::CardUid kUid = *mifare::CardUid::of(mifare::Uid{0xDE, 0xAD, 0xBE, 0xEF});

// FF 00 00 00 Lc and the PN532 command.
Bytes direct(Bytes command)
{
    Bytes apdu{0xFF, 0x00, 0x00, 0x00, std::uint8_t(command.size())};
    apdu.insert(apdu.end(), command.begin(), command.end());
    return apdu;
}

Bytes withCrc(Bytes frame)
{
    pn532::appendCrcA(frame);
    return frame;
}

struct PoweredReader
{
    explicit PoweredReader(Dialect dialect = Dialect::Acs)
        : firmware(MifareClassicCard::deliveryState(kUid), mifare::kUidSize, dialect)
    {
        firmware.powerOn();
    }
    Bytes send(Bytes command) { return firmware.transmit(direct(std::move(command))); }
    Bytes thru(Bytes frame, std::uint8_t lastBits = 0)
    {
        send({0xD4, 0x08, 0x63, 0x3D, lastBits});
        Bytes command{0xD4, 0x42};
        command.insert(command.end(), frame.begin(), frame.end());
        return send(command);
    }

    ReaderFirmware firmware;
};

TEST(DirectTransmit, theRegistersOfTheRawPathAreWrittenAndReadBack)
{
    PoweredReader reader;
    EXPECT_EQ(reader.send({0xD4, 0x06, 0x63, 0x02, 0x63, 0x03}),
              (Bytes{0xD5, 0x07, 0x80, 0x80, 0x90, 0x00}))
        << "CRC on both ways after reset";
    EXPECT_EQ(reader.send({0xD4, 0x08, 0x63, 0x02, 0x00, 0x63, 0x03, 0x00}),
              (Bytes{0xD5, 0x09, 0x90, 0x00}));
    EXPECT_EQ(reader.send({0xD4, 0x06, 0x63, 0x02, 0x63, 0x03}),
              (Bytes{0xD5, 0x07, 0x00, 0x00, 0x90, 0x00}));
    reader.firmware.powerOff();
    reader.firmware.powerOn();
    EXPECT_EQ(reader.send({0xD4, 0x06, 0x63, 0x02}), (Bytes{0xD5, 0x07, 0x80, 0x90, 0x00}))
        << "a new power-up resets the chip";
}

TEST(DirectTransmit, aGenuineCardIsHaltedAndIgnoresTheBackdoor)
{
    PoweredReader reader;
    reader.send({0xD4, 0x08, 0x63, 0x02, 0x00, 0x63, 0x03, 0x00});
    EXPECT_EQ(reader.thru(withCrc({0x50, 0x00})), (Bytes{0xD5, 0x43, 0x01, 0x90, 0x00}));
    EXPECT_EQ(reader.firmware.card().state(), simcard::CardState::Halt);
    EXPECT_EQ(reader.thru({0x40}, 7), (Bytes{0xD5, 0x43, 0x01, 0x90, 0x00}));
    EXPECT_EQ(reader.thru({0x52}, 7), (Bytes{0xD5, 0x43, 0x00, 0x04, 0x00, 0x90, 0x00}))
        << "a WUPA wakes it";
}

TEST(DirectTransmit, aGen1aTakesANewUidThroughTheBackdoorAndTheReaderSeesItAfterPowerUp)
{
    PoweredReader reader;
    reader.firmware.setMagic(simcard::MagicKind::Gen1a);
    reader.send({0xD4, 0x08, 0x63, 0x02, 0x00, 0x63, 0x03, 0x00});
    reader.thru(withCrc({0x50, 0x00}));
    const Bytes ack{0xD5, 0x43, 0x00, 0x0A, 0x90, 0x00};
    EXPECT_EQ(reader.thru({0x40}, 7), ack);
    EXPECT_EQ(reader.thru({0x43}), ack);
    EXPECT_EQ(reader.thru(withCrc({0xA0, 0x00})), ack);
    EXPECT_EQ(reader.thru(withCrc({0x11, 0x22, 0x33, 0x44, 0x44, 0x08, 0x04, 0x00, 0x46, 0x59, 0x25,
                                   0x58, 0x49, 0x10, 0x23, 0x02})),
              ack);
    reader.firmware.powerOff();
    reader.firmware.powerOn();
    EXPECT_EQ(reader.firmware.transmit(Bytes{0xFF, 0xCA, 0x00, 0x00, 0x00}),
              (Bytes{0x11, 0x22, 0x33, 0x44, 0x90, 0x00}));
}

TEST(DirectTransmit, whatThePn532DoesNotTakeIsAWrongCommand)
{
    PoweredReader reader;
    for (const Bytes& command : {Bytes{0xD4, 0x4A, 0x01, 0x00}, Bytes{0xD5, 0x42, 0x26},
                                 Bytes{0xD4}, Bytes{0xD4, 0x06, 0x63}}) {
        EXPECT_EQ(reader.send(command), (Bytes{0x63, 0x7F})) << int(command.size());
    }
}

TEST(DirectTransmit, onlyTheAcsDialectKnowsIt)
{
    for (const Dialect dialect : {Dialect::Hid, Dialect::Identiv, Dialect::Generic}) {
        PoweredReader reader(dialect);
        EXPECT_EQ(reader.send({0xD4, 0x06, 0x63, 0x02}), (Bytes{0x6D, 0x00}));
    }
}

} // namespace
} // namespace pcsccard
