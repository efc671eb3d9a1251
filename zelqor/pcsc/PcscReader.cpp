/*
 * Carries the backend's calls over a PcscLink, one per connect(). request(), anticollision() and
 * select() each come down to activate(): it connects to the card, names its type from the ATR and
 * reads its UID by GET UID. Card commands go through exchange(), which turns the status word into
 * a library status through the dialect and reports faults to stderr. Two pieces of state span
 * calls: m_halted with m_haltedAt keeps a halted card hidden until pcscd's event count moves, and
 * m_slots with m_slotsHold keeps a key from being loaded twice in one hold. Every call after
 * connect() uses m_link unchecked, so it needs a connect() that succeeded.
 */
#include "zelqor/pcsc/PcscReader.h"

#include "reader/zelqor.h"

#include <algorithm>
#include <cstdio>

namespace zelqor::pcsc {
namespace {

constexpr std::uint8_t kValueObjectsStatus = 0xC0;

// Two hex bytes split by a space: 0x6A82 gives "6A 82", five characters plus the terminator inside
// the 8-byte buffer.
std::string hex(std::uint16_t word)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", word >> 8, word & 0xFF);
    return text;
}

} // namespace

// "pcsc" gives an empty part (any reader), "pcsc:ACR" gives "ACR", and "pcsc:" also gives an empty
// part. "pcscx" or another backend's address gives nullopt.
std::optional<std::string> readerPartOf(const std::string& mapping)
{
    const std::string scheme = kScheme;
    if (mapping == scheme) {
        return std::string();
    }
    // rfind from position 0 is a prefix test.
    if (mapping.rfind(scheme + ":", 0) == 0) {
        return mapping.substr(scheme.size() + 1);
    }
    return std::nullopt;
}

std::unique_ptr<Backend> makeReader(const PortTarget& target)
{
    // An address that is not this scheme's falls back to the empty part, that is, the first usable
    // reader.
    return std::make_unique<PcscReader>(readerPartOf(target.address).value_or(std::string()));
}

std::vector<FoundReader> readersOf(Deadline deadline, const PcscCalls& calls,
                                   std::chrono::milliseconds callLimit)
{
    PcscLink link(calls, callLimit);
    std::vector<ReaderState> states;
    std::string problem;
    if (const std::int16_t status = link.survey(states, problem, deadline); status != ZELQOR_OK) {
        // When the survey fails, the whole list is one "pcsc" entry that carries the failing
        // status and pcscd's problem.
        return {FoundReader{kScheme, kScheme, "pcscd", status, true, problem}};
    }
    std::vector<FoundReader> readers;
    for (const ReaderState& state : states) {
        if (state.samSlot) {
            continue;
        }
        const std::string stateProblem = PcscLink::problemOfState(state.flags);
        // A reader in an unusable state is still listed, with ZELQOR_ERR_NO_DEVICE and the reason,
        // so the operator sees why it cannot be chosen.
        readers.push_back({kScheme, std::string(kScheme) + ":" + state.name, state.name,
                           std::int16_t(stateProblem.empty() ? ZELQOR_OK : ZELQOR_ERR_NO_DEVICE),
                           true, stateProblem});
    }
    return readers;
}

std::vector<FoundReader> listReaders(const Environment&, Deadline deadline)
{
    return readersOf(deadline);
}

mifare::CardType storageCardTypeOf(const Bytes& atr)
{
    using mifare::CardType;
    static const Bytes kStorageCard{0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
    constexpr std::uint8_t kIso14443A3 = 0x03;
    // The ATR needs at least 15 bytes, a first byte of 3B, the eight storage-card bytes at offset
    // 4 and the standard byte at 12. Anything shorter or different is Unknown before the name
    // bytes are read.
    if (atr.size() < 15 || atr[0] != 0x3B ||
        !std::equal(kStorageCard.begin(), kStorageCard.end(), atr.begin() + 4) ||
        atr[12] != kIso14443A3) {
        return CardType::Unknown;
    }
    // The names the PC/SC Workgroup gives to the cards of this standard.
    switch (atr[13] << 8 | atr[14]) {
    case 0x0001: // MIFARE Classic 1K
    case 0x0036: // MIFARE Plus 2K in security level 1, which answers as a 1K
        return CardType::Classic1K;
    case 0x0002: // MIFARE Classic 4K
    case 0x0037: // MIFARE Plus 4K in security level 1
        return CardType::Classic4K;
    case 0x0026:
        return CardType::ClassicMini;
    case 0x0038:
    case 0x0039:
        return CardType::PlusSecurityLevel2;
    case 0x0003: // MIFARE Ultralight
    case 0x003A: // Ultralight C
        return CardType::Ultralight;
    default:
        return CardType::Unknown;
    }
}

PcscReader::PcscReader(std::string readerPart, const PcscCalls& calls,
                       std::chrono::milliseconds callLimit)
    : m_readerPart(std::move(readerPart)), m_calls(calls), m_callLimit(callLimit)
{}

std::string PcscReader::noAnswer(const std::string& what) const
{
    // When the link gave up waiting for another program's hold, that is the cause to report, not
    // the time-out. Otherwise, with the default limit, the text is "no answer within 900 ms".
    if (m_link && m_link->waitingForTheCard()) {
        return "another program still holds the card (close it, or wait for its job to end)";
    }
    return what + " within " + std::to_string(m_callLimit.count()) + " ms";
}

void PcscReader::fail(const std::string& reason) const
{
    // Once a link is open, the reader's full name is used; before that, the text that was asked
    // for.
    const std::string name =
        m_link && !m_link->readerName().empty()
            ? m_link->readerName()
            : (m_readerPart.empty() ? std::string(kScheme)
                                    : std::string(kScheme) + ":" + m_readerPart);
    std::fprintf(stderr, "zelqor: %s: %s\n", name.c_str(), reason.c_str());
}

std::int16_t PcscReader::connect(std::int32_t, Deadline deadline)
{
    // Any earlier link is dropped first, which ends its hold of the card. A failed open leaves
    // m_link null. The baud rate has no meaning for pcscd and is ignored.
    disconnect();
    m_link = std::make_unique<PcscLink>(m_calls, m_callLimit);
    std::string problem;
    if (const std::int16_t status = m_link->open(m_readerPart, problem, deadline);
        status != ZELQOR_OK) {
        fail(problem);
        m_link.reset();
        return status;
    }
    // The dialect follows the reader's name. The key slot cache is emptied because a new reader's
    // slots hold nothing known.
    m_dialect = ReaderDialect::forReader(m_link->readerName());
    m_slots = {};
    m_slotsHold = 0;
    return ZELQOR_OK;
}

void PcscReader::disconnect()
{
    m_link.reset();
    m_halted = false;
}

std::int16_t PcscReader::request(RequestType type, ActivatedCard& found)
{
    const Presence presence = m_link->presence();
    if (presence.status != ZELQOR_OK) {
        fail(presence.status == ZELQOR_ERR_TIMEOUT
                 ? noAnswer("pcscd gave no answer")
                 : "pcscd or the reader went away (start pcscd, then 断开 and 连接)");
        return presence.status;
    }
    // With no card, a stale connection is dropped, and the halt is forgotten because the card
    // left.
    if (!presence.present) {
        m_link->dropCard();
        m_halted = false;
        return ZELQOR_ERR_NO_CARD;
    }
    // A halted card stays so until it leaves the field; only a wake-up brings it back.
    if (m_halted && presence.events == m_haltedAt && type == RequestType::Reqa) {
        return ZELQOR_ERR_NO_CARD;
    }
    return activate(found);
}

std::int16_t PcscReader::anticollision(ActivatedCard& found)
{
    // The reader runs request, anticollision and select as one; the session makes the card wait.
    return request(RequestType::Reqa, found);
}

std::int16_t PcscReader::select(ActivatedCard& card)
{
    if (m_halted) {
        return ZELQOR_ERR_NO_CARD;
    }
    // The card is connected again and must have the same UID. A card that was swapped in fails
    // even when the reader names it alike.
    ActivatedCard found;
    if (const std::int16_t status = activate(found); status != ZELQOR_OK) {
        return status;
    }
    // Another card came in its place.
    if (found.uidBytes().size() != card.uidBytes().size() ||
        !std::equal(found.uid.begin(), found.uid.begin() + found.uidSize, card.uid.begin())) {
        return ZELQOR_ERR_NO_CARD;
    }
    card = found;
    return ZELQOR_OK;
}

std::int16_t PcscReader::activate(ActivatedCard& found)
{
    Bytes atr;
    std::string problem;
    if (const std::int16_t status = m_link->activateCard(atr, problem); status != ZELQOR_OK) {
        if (!problem.empty()) {
            fail(problem);
        } else if (status == ZELQOR_ERR_TIMEOUT) {
            fail(noAnswer());
        }
        return status;
    }
    // The reader shows no ATQA and SAK: its name for the card and the UID's length are what
    // the card-type rule gets. No UID makes a card of another name a Classic.
    const mifare::CardType named = storageCardTypeOf(atr);
    // Types with no layout are refused before any APDU goes out, and the connection is dropped so
    // the next request starts afresh.
    if (!mifare::layoutOf(named)) {
        m_link->dropCard();
        return ZELQOR_ERR_NOT_1K;
    }
    // A fresh connection re-powers the card, so it is no longer halted.
    m_halted = false;
    Bytes uid;
    if (const std::int16_t status = exchange(ReaderDialect::getUid(), Step::GetUid, &uid);
        status != ZELQOR_OK) {
        return status;
    }
    // A "1K" with a 10-byte UID is no MIFARE Classic, whatever the reader named it.
    if (mifare::cardTypeNamed(named, uid.size()) != named) {
        m_link->dropCard();
        return ZELQOR_ERR_NOT_1K;
    }
    found = ActivatedCard{};
    found.type = named;
    std::copy(uid.begin(), uid.end(), found.uid.begin());
    found.uidSize = std::uint8_t(uid.size());
    return ZELQOR_OK;
}

std::int16_t PcscReader::halt()
{
    // The event count is read while the card is still powered, so request() can later tell whether
    // it has left. If power-down fails, the halt state is left unchanged.
    const Presence presence = m_link->presence();
    if (const std::int16_t status = m_link->powerDownCard(); status != ZELQOR_OK) {
        return status;
    }
    m_haltedAt = presence.events;
    m_halted = true;
    return ZELQOR_OK;
}

std::int16_t PcscReader::setAuthenticationTimeout(std::uint16_t ms)
{
    return ms == 0 ? ZELQOR_OK : ZELQOR_ERR_NOT_SUPPORTED;
}

std::int16_t PcscReader::beep()
{
    // Readers with no buzzer command succeed without sound.
    const std::optional<Beep> beep = m_dialect.beep();
    if (!beep) {
        return ZELQOR_OK;
    }
    // An APDU beep needs a card connection; without one, or for an escape beep, the command goes
    // as a control escape, which takes a direct connection.
    if (!beep->escape && m_link->cardConnected()) {
        const Answer answer = m_link->transmit(beep->command);
        if (answer.status != ZELQOR_OK) {
            return answer.status;
        }
        // The LED and buzzer command answers 90 and the LED's state.
        return (answer.statusWord >> 8) == 0x90
                   ? ZELQOR_OK
                   : ReaderDialect::statusOf(Step::Beep, answer.statusWord);
    }
    const std::int16_t status = m_link->control(kCcidEscape, beep->command);
    if (status == ZELQOR_ERR_NOT_SUPPORTED) {
        fail("the reader takes no escape command; libccid allows them with ifdDriverOptions "
             "0x0001 in /etc/libccid_Info.plist");
    }
    return status;
}

std::int16_t PcscReader::authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                                      const ActivatedCard& card)
{
    // Another program may have loaded its keys into the slots whenever the card was not held.
    if (m_slotsHold != m_link->holdNumber()) {
        m_slots = {};
        m_slotsHold = m_link->holdNumber();
    }
    const std::uint8_t slot = m_dialect.slotOf(keyType);
    // Number 0 means no hold, so the key is always loaded. Within one hold, a second
    // authentication with the same key A skips LOAD KEY.
    if (m_slots[slot] != key || m_slotsHold == 0) {
        if (const std::int16_t status = exchange(m_dialect.loadKey(keyType, key), Step::LoadKey);
            status != ZELQOR_OK) {
            return status;
        }
        m_slots[slot] = key;
    }
    // The sector's first block names it, in small and large sectors alike.
    return exchange(
        m_dialect.authenticate(std::uint8_t(card.layout().firstBlockOf(sector)), keyType),
        Step::Authenticate);
}

std::int16_t PcscReader::read(std::uint8_t address, Block& data)
{
    Bytes reply;
    if (const std::int16_t status =
            exchange(ReaderDialect::readBinary(address), Step::Memory, &reply);
        status != ZELQOR_OK) {
        return status;
    }
    // Any length but 16 is an I/O error, even when the status word was success.
    if (reply.size() != mifare::kBlockSize) {
        fail("READ BINARY gave " + std::to_string(reply.size()) + " bytes, not 16");
        return ZELQOR_ERR_IO;
    }
    std::copy(reply.begin(), reply.end(), data.begin());
    return ZELQOR_OK;
}

std::int16_t PcscReader::write(std::uint8_t address, const Block& data)
{
    return exchange(ReaderDialect::updateBinary(address, data), Step::Memory);
}

std::int16_t PcscReader::increment(std::uint8_t address, std::uint32_t value)
{
    return changeValue(ValueOperation::Increment, address, value);
}

std::int16_t PcscReader::decrement(std::uint8_t address, std::uint32_t value)
{
    return changeValue(ValueOperation::Decrement, address, value);
}

std::int16_t PcscReader::changeValue(ValueOperation operation, std::uint8_t address,
                                     std::uint32_t value)
{
    Bytes reply;
    const std::int16_t status =
        exchange(m_dialect.valueCommand(operation, address, value), Step::Memory, &reply);
    // A read-modify-write is never used in place of a value command, because it would not be
    // atomic.
    if (status == ZELQOR_ERR_NOT_SUPPORTED) {
        fail(std::string("the reader has no value-block command (") + m_dialect.familyName() +
             " family); a read-modify-write would not be atomic, so none is made");
        return status;
    }
    // The value objects' error status: C0 03 <00 or error> SW1 SW2.
    if (status == ZELQOR_OK && m_dialect.answersWithValueObjects() && reply.size() >= 5 &&
        reply[0] == kValueObjectsStatus && reply[2] != 0x00) {
        return ReaderDialect::statusOf(Step::Memory, std::uint16_t(reply[3] << 8 | reply[4]));
    }
    return status;
}

std::int16_t PcscReader::exchange(const Bytes& apdu, Step step, Bytes* data)
{
    Answer answer = m_link->transmit(apdu);
    // A lost card is not reported here, because callers treat ZELQOR_ERR_NO_CARD as an ordinary
    // outcome.
    if (answer.status != ZELQOR_OK) {
        if (answer.status == ZELQOR_ERR_TIMEOUT) {
            fail(noAnswer());
        } else if (answer.status != ZELQOR_ERR_NO_CARD) {
            fail("pcscd or the reader went away (start pcscd, then 断开 and 连接)");
        }
        return answer.status;
    }
    const std::int16_t status = ReaderDialect::statusOf(step, answer.statusWord);
    if (status == ZELQOR_OK && data != nullptr) {
        *data = std::move(answer.data);
    } else if (status != ZELQOR_OK && status != ZELQOR_ERR_AUTH_FAILED &&
               status != ZELQOR_ERR_ACCESS_DENIED && status != ZELQOR_ERR_NOT_SUPPORTED) {
        fail(std::string("the ") + m_dialect.familyName() + " reader answered " +
             hex(answer.statusWord) + " to " + hex(std::uint16_t(apdu[0] << 8 | apdu[1])) + " " +
             hex(std::uint16_t(apdu[2] << 8 | apdu[3])));
    }
    return status;
}

} // namespace zelqor::pcsc
