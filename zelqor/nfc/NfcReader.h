// A reader that libnfc drives (a PN532 on a serial line, ACR122U, PN533, ...) and the MIFARE
// Classic 1K card in its field.
#pragma once

#include "Backend.h"
#include "nfc/SerialDevice.h"

#include <optional>
#include <string>
#include <vector>

struct nfc_context;
struct nfc_device;

namespace zelqor::nfc {

class NfcReader final : public Backend
{
public:
    explicit NfcReader(std::string connstring);
    ~NfcReader() override;
    NfcReader(const NfcReader&) = delete;
    NfcReader& operator=(const NfcReader&) = delete;

    std::int16_t connect(std::int32_t baud) override;
    void disconnect() override;

    std::int16_t findCard(RequestType type, std::uint32_t& serial) override;
    std::int16_t anticollision(std::uint32_t& serial) override;
    std::int16_t select() override;
    std::int16_t reselect() override;
    std::int16_t halt() override;
    // libnfc has no call for a buzzer: succeeds without sound.
    std::int16_t beep() override;

    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key) override;
    std::int16_t read(std::uint8_t address, Block& data) override;
    std::int16_t write(std::uint8_t address, const Block& data) override;
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override;
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override;

private:
    // What we know of the card, so both backends answer a call out of order alike.
    enum class CardState
    {
        None,   // nothing found since the field came on, or it went away
        Ready,  // found by anticollision, waits for rc_select
        Active, // selected, maybe authenticated
        Halted,
        Dropped,   // refused a command and fell back to idle
        Reselected // refused a command, then selected again to tell a refusal from a lost card
    };

    void fail(const std::string& reason);
    // Passive activation of one ISO 14443A target, by UID if one is given.
    std::int16_t activate(const std::vector<std::uint8_t>& uid);
    std::int16_t exchange(const std::vector<std::uint8_t>& command, std::uint8_t* reply,
                          std::size_t replySize, int* received = nullptr);
    std::int16_t valueOperation(std::uint8_t command, std::uint8_t address, std::uint32_t value);
    // After an RF error: a card that still answers by its UID refused; else it has gone.
    std::int16_t classifyRfError(std::int16_t status);
    std::int16_t statusOfLibnfc(int error) const;

    std::string connstring_;
    SerialDevice line_;
    nfc_context* context_ = nullptr;
    nfc_device* device_ = nullptr;
    CardState state_ = CardState::None;
    // The UID of the card found last since the field came on.
    std::vector<std::uint8_t> uid_;
};

} // namespace zelqor::nfc
