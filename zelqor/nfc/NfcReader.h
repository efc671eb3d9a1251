// A reader that libnfc drives (a PN532 on a serial line, ACR122U, PN533, ...): the transport
// to the MIFARE Classic 1K card in its field.
#pragma once

#include "zelqor/Backend.h"
#include "zelqor/Ports.h"
#include "zelqor/ReaderList.h"
#include "zelqor/nfc/Connstring.h"
#include "zelqor/nfc/Libnfc.h"
#include "zelqor/nfc/ReaderDevice.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zelqor::nfc {

class NfcReader final : public Backend
{
public:
    // `roots` are where a USB reader that fails to open is looked up, to say who holds it.
    explicit NfcReader(PortTarget target, const Libnfc& libnfc = kLibnfc, DeviceRoots roots = {});
    ~NfcReader() override;
    NfcReader(const NfcReader&) = delete;
    NfcReader& operator=(const NfcReader&) = delete;

    std::int16_t connect(std::int32_t baud, Deadline deadline) override;
    void disconnect() override;

    std::int16_t request(RequestType type, ActivatedCard& found) override;
    std::int16_t anticollision(ActivatedCard& found) override;
    std::int16_t select(ActivatedCard& card) override;
    std::int16_t halt() override;
    // libnfc has no call for a buzzer: succeeds without sound.
    std::int16_t beep() override;

    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                              const ActivatedCard& card) override;
    std::int16_t read(std::uint8_t address, Block& data) override;
    std::int16_t write(std::uint8_t address, const Block& data) override;
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override;
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override;
    // RFConfiguration item 2 (libnfc's NP_TIMEOUT_COM): set before an authentication when it
    // differs, and put back to libnfc's default before the next other card command.
    std::int16_t setAuthenticationTimeout(std::uint16_t ms) override;
    // nfc_initiator_transceive_bits with NP_HANDLE_CRC and NP_EASY_FRAMING off, as libnfc's
    // nfc-mfsetuid sends the gen1 backdoor; both back on after each frame (NfcRawFrames.cpp).
    std::int16_t transceiveRaw(const mifare::BitFrame& frame, mifare::BitFrame& answer) override;

private:
    void fail(const std::string& reason);
    // Resolves the device's path to the node it names, checks and locks it.
    std::int16_t claimDevice(const NamedDevice& device);
    // For a PN532 on a serial line, one exchange of our own before libnfc's opening, which
    // nothing cuts short: a reader whose first answer shows that connecting cannot end by
    // `deadline` is refused at once, and a silent line too.
    std::int16_t probeSerialChip(Deadline deadline);
    // Ends a connection attempt that the deadline does not leave room for.
    std::int16_t tooSlow(Deadline deadline);
    // Passive activation of one ISO 14443A target, by UID if one is given.
    std::int16_t activate(std::span<const std::uint8_t> uid, ActivatedCard& found);
    std::int16_t exchange(const std::vector<std::uint8_t>& command, std::uint8_t* reply,
                          std::size_t replySize, int* received = nullptr);
    std::int16_t valueOperation(std::uint8_t command, std::uint8_t address, std::uint32_t value);
    std::int16_t statusOfLibnfc(int error) const;
    // Gives the chip the NP_TIMEOUT_COM value `ms` unless it has it already.
    std::int16_t useTimeout(int ms);
    std::int16_t useDefaultTimeout();
    // For a connstring of libnfc's USB drivers: the first usable reader it names, found in
    // sysfs, as "<driver>:<bus>:<device>", since libnfc opens a connstring short of those on
    // the first USB device of any kind. None usable: one line naming who holds the reader.
    std::int16_t pickUsbReader();

    PortTarget m_target;
    const Libnfc& m_libnfc;
    DeviceRoots m_roots;
    std::string m_connstring;
    ReaderDevice m_line;
    nfc_context* m_context = nullptr;
    nfc_device* m_device = nullptr;
    // NP_TIMEOUT_COM values: the one for authentications, and the chip's now (-1: unknown).
    int m_authenticationTimeout = 0;
    int m_chipTimeout = 0;
};

// The row of the backend table: the reader, and the listing of libnfc's USB readers, then the
// serial lines.
std::unique_ptr<Backend> makeReader(const PortTarget& target);
std::vector<FoundReader> listReaders(const Environment& environment, Deadline deadline);

} // namespace zelqor::nfc
