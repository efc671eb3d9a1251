// The magic kinds' commands of the simulated card (MagicKind.h says where each comes from).
#include "simcard/MifareClassicCard.h"

#include "mifare/ManufacturerBlock.h"
#include "mifare/Trailer.h"

#include <algorithm>

namespace simcard {

using namespace mifare;

namespace {

// Where m_announcedWrite points after E1 00: past every block number.
constexpr std::uint16_t kConfigurationTarget = 0x100;
// A UFUID's configuration block starts 7A FF while its magic wakeup is enabled (Proxmark3's
// notes, "Parsed configuration"); its sealing writes one that does not.
constexpr std::array<std::uint8_t, 2> kWakeupEnabled{0x7A, 0xFF};

} // namespace

void MifareClassicCard::setMagic(MagicKind kind)
{
    m_magic = kind;
    // An FUID takes its one write only while it still has the factory's UID.
    const CardUid current = uid();
    const auto uidBytes = current.bytes();
    m_fused = kind == MagicKind::Fuid &&
              !std::equal(uidBytes.begin(), uidBytes.end(), kUnfusedUid.begin(), kUnfusedUid.end());
}

bool MifareClassicCard::backdoorAnswers() const
{
    return m_magic == MagicKind::Gen1a || m_magic == MagicKind::Gen1b ||
           (m_magic == MagicKind::Ufuid && !m_fused);
}

bool MifareClassicCard::blockZeroWritable() const
{
    return m_magic == MagicKind::Gen2 || (m_magic == MagicKind::Fuid && !m_fused);
}

bool MifareClassicCard::holdsUid(const Block& manufacturer) const
{
    const std::optional<CardUid> uid = CardUid::of(std::span(manufacturer).first(m_uidSize));
    return uid.has_value();
}

CardResult MifareClassicCard::backdoorWakeup()
{
    if ((m_state != CardState::Idle && m_state != CardState::Halt) || !backdoorAnswers()) {
        return unexpected();
    }
    m_state = m_magic == MagicKind::Gen1b ? CardState::Backdoor : CardState::BackdoorWakeup;
    m_announcedWrite.reset();
    return CardResult::Ok;
}

CardResult MifareClassicCard::backdoorUnlock()
{
    if (m_state != CardState::BackdoorWakeup) {
        // A gen1b ignores the 43 that nfc-mfclassic sends it anyway, its backdoor stays open.
        return m_state == CardState::Backdoor ? CardResult::Silent : unexpected();
    }
    m_state = CardState::Backdoor;
    return CardResult::Ok;
}

CardResult MifareClassicCard::backdoorWipe()
{
    if (m_state != CardState::BackdoorWakeup) {
        return unexpected();
    }
    const Block manufacturer = m_memory[kManufacturerBlock];
    m_memory = deliveryState(uid());
    m_memory[kManufacturerBlock] = manufacturer;
    m_blocked.reset();
    return CardResult::Ok;
}

CardResult MifareClassicCard::announceWrite(std::uint8_t block)
{
    if (m_state != CardState::Backdoor) {
        return unexpected();
    }
    if (block >= kBlockCount) {
        return refuse(CardResult::Refused);
    }
    m_announcedWrite = block;
    return CardResult::Ok;
}

CardResult MifareClassicCard::announceConfigurationWrite()
{
    if (m_state != CardState::Backdoor || m_magic != MagicKind::Ufuid) {
        return m_state == CardState::Backdoor ? refuse(CardResult::Refused) : unexpected();
    }
    m_announcedWrite = kConfigurationTarget;
    return CardResult::Ok;
}

CardResult MifareClassicCard::writeAnnounced(const Block& data)
{
    if (m_state != CardState::Backdoor || !m_announcedWrite) {
        return unexpected();
    }
    const std::uint16_t target = *m_announcedWrite;
    m_announcedWrite.reset();
    if (target == kConfigurationTarget) {
        // Sealed, the card answers the backdoor no more and is a genuine card from now on.
        m_fused = !std::equal(kWakeupEnabled.begin(), kWakeupEnabled.end(), data.begin());
        return CardResult::Ok;
    }
    return backdoorWrite(std::uint8_t(target), data);
}

CardResult MifareClassicCard::rats(std::vector<std::uint8_t>& ats)
{
    if (m_state != CardState::Active || m_magic != MagicKind::Gen2) {
        return unexpected();
    }
    ats.assign(kGen2Ats.begin(), kGen2Ats.end());
    dropToIdle();
    return CardResult::Ok;
}

CardResult MifareClassicCard::backdoorRead(std::uint8_t block, Block& data)
{
    if (block >= kBlockCount) {
        return refuse(CardResult::Refused);
    }
    // Trailers whole, keys included: what lets nfc-mfclassic's R read a card without keys.
    data = m_memory[block];
    return CardResult::Ok;
}

CardResult MifareClassicCard::backdoorWrite(std::uint8_t block, const Block& data)
{
    if (block >= kBlockCount || (block == kManufacturerBlock && !holdsUid(data))) {
        return refuse(CardResult::Refused);
    }
    m_memory[block] = data;
    if (isTrailer(block)) {
        m_blocked[sectorOf(block)] = !AccessConditions::isConsistent(accessBytesOf(data));
    }
    return CardResult::Ok;
}

} // namespace simcard
