// Raw frames for magic cards on a libnfc reader: what nfc-mfsetuid and nfc-mfclassic's unlock
// do, the chip neither adding a CRC nor wrapping the frame in its MIFARE framing.
#include "zelqor/nfc/NfcReader.h"

#include <array>

namespace zelqor::nfc {

std::int16_t NfcReader::transceiveRaw(const mifare::BitFrame& frame, mifare::BitFrame& answer)
{
    if (const std::int16_t status = useDefaultTimeout(); status != ZELQOR_OK) {
        return status;
    }
    int result = m_libnfc.setPropertyBool(m_device, NP_HANDLE_CRC, false);
    if (result >= 0) {
        result = m_libnfc.setPropertyBool(m_device, NP_EASY_FRAMING, false);
    }
    std::array<std::uint8_t, 64> received{};
    int bits = result;
    if (result >= 0) {
        bits = m_libnfc.transceiveBits(m_device, frame.bytes.data(), frame.bitCount(), nullptr,
                                       received.data(), received.size(), nullptr);
    }
    // Back as every other command wants the chip, whatever happened.
    const int crc = m_libnfc.setPropertyBool(m_device, NP_HANDLE_CRC, true);
    const int framing = m_libnfc.setPropertyBool(m_device, NP_EASY_FRAMING, true);
    if (bits < 0) {
        // Silence (an RF error to the chip) is what a card without the command answers.
        return bits == NFC_ERFTRANS || bits == NFC_ETIMEOUT ? ZELQOR_ERR_NO_CARD
                                                            : statusOfLibnfc(bits);
    }
    if (crc < 0 || framing < 0) {
        return statusOfLibnfc(crc < 0 ? crc : framing);
    }
    if (bits == 0) {
        return ZELQOR_ERR_NO_CARD;
    }
    const std::size_t bytes = (std::size_t(bits) + 7) / 8;
    answer.bytes.assign(received.begin(), received.begin() + long(bytes));
    answer.lastBits = bits % 8 == 0 ? 8 : unsigned(bits % 8);
    return ZELQOR_OK;
}

} // namespace zelqor::nfc
