/*
 * Implements each exported call as a Library method over one CardSession, one KeyMemory and the
 * backend that init builds. init resolves the port, picks the first usable reader when none is
 * named, makes the backend from its table row and attaches it to the session only once it
 * connects; the card calls check that attachment first. Card operations re-select a dropped card,
 * then go through the session. Writes and value operations read the block back to verify the
 * change, and a refused value operation is sorted into a more specific status. Key copies and
 * block buffers in the key, read and write paths are wiped from locals after use.
 */
#include "Library.h"

#include "Wipe.h"
#include "mifare/ValueBlock.h"
#include "mifare/WriteVerification.h"
#include "reader/zelqor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zelqor {
namespace {

constexpr char kVersion[] = ZELQOR_VERSION_TEXT;
// version copies all of kVersion with its NUL, so this bound is what keeps that copy inside the
// caller's buffer.
static_assert(sizeof(kVersion) <= 16, "_lib_ver writes at most 15 characters and the NUL");

// Highest sector rc_download_key accepts; keys for higher sectors come through downloadAnyKey.
constexpr std::uint8_t kLastSector = mifare::kSectorCount - 1;

// Copies at most size - 1 bytes and always ends with a NUL: a 10-character text into an 8-byte
// field keeps the first 7 characters.
template <std::size_t size> void copyText(char (&field)[size], const std::string& text)
{
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// "pcsc:ACS ACR122U 00 00: in exclusive use...", "acr122_usb:001:004 (ACS ACR122): held by ...".
std::string summaryOf(const FoundReader& reader)
{
    // The reader's name is added in parentheses only when the mapping does not already contain it.
    std::string text = reader.mapping;
    if (reader.mapping.find(reader.name) == std::string::npos) {
        text += " (" + reader.name + ")";
    }
    // A reader with OK status that was never probed is a serial line listed without being opened,
    // so it gets a fixed note in place of its problem text.
    const bool unprobedLine = !reader.probed && reader.status == ZELQOR_OK;
    return text + ": " + (unprobedLine ? "a serial line, not probed" : reader.problem);
}

// Copies exactly array.size() bytes, so the pointer must reach that many.
template <typename Array> Array copyIn(const std::uint8_t* bytes)
{
    Array array{};
    std::copy_n(bytes, array.size(), array.begin());
    return array;
}

} // namespace

Library::Library(Environment environment) : Library(environment, builtInBackends(environment)) {}

Library::Library(Environment environment, BackendTable backends)
    : m_environment(std::move(environment)), m_backends(std::move(backends))
{}

Library::~Library() = default;

std::int16_t Library::version(char* text)
{
    if (text == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    // The whole array is copied, NUL included; only a null pointer is rejected.
    std::memcpy(text, kVersion, sizeof(kVersion));
    return ZELQOR_OK;
}

std::int16_t Library::init(std::uint16_t port, std::int32_t baud)
{
    // Any earlier backend is dropped first, so a failed init leaves the library disconnected
    // rather than on the old reader.
    exit();
    // Taken before the port is resolved, so listing readers and connecting share one time budget.
    const Deadline deadline = connectDeadline();
    std::optional<PortTarget> target = resolvePort(port, m_environment);
    if (!target || baud <= 0) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    // For this scheme the listing picks the reader, and when none is usable its status is what
    // init returns.
    if (target->scheme == kFirstFoundScheme) {
        std::int16_t status = ZELQOR_OK;
        target = firstUsableReader(port, deadline, status);
        if (!target) {
            return status;
        }
    }
    if (target->scheme == kUnmappedScheme) {
        std::fprintf(stderr,
                     "zelqor: COM%u: %s is not set, so no reader stands behind it (set it to "
                     "simulator, pcsc, pcsc:<name>, a device path or a libnfc connstring)\n",
                     unsigned(port), target->address.c_str());
        return ZELQOR_ERR_NO_DEVICE;
    }
    // A scheme with no row in the table and a row whose make yields nothing both end as
    // ZELQOR_ERR_NO_BACKEND.
    const BackendRow* row = backendFor(m_backends, target->scheme);
    m_backend = row != nullptr ? row->make(*target) : nullptr;
    if (!m_backend) {
        return ZELQOR_ERR_NO_BACKEND;
    }
    const std::int16_t status = m_backend->connect(baud, deadline);
    // The session sees the backend only once connected, and a failed connect destroys it, so
    // connected() is false after any failure.
    if (status == ZELQOR_OK) {
        m_session.attach(m_backend.get());
    } else {
        m_backend.reset();
    }
    return status;
}

std::optional<PortTarget> Library::firstUsableReader(std::uint16_t port, Deadline deadline,
                                                     std::int16_t& status) const
{
    // found is in table order, so the first usable reader of the earliest listing backend wins.
    const std::vector<FoundReader> found = foundReaders(deadline);
    const auto usable = std::find_if(found.begin(), found.end(),
                                     [](const FoundReader& reader) { return reader.usable(); });
    // A usable reader found after the deadline is not opened, since connecting would have no time
    // left on the same deadline.
    if (usable != found.end() && Clock::now() >= deadline) {
        status = ZELQOR_ERR_TIMEOUT;
        std::fprintf(stderr,
                     "zelqor: COM%u: ZELQOR_COM%u is not set, and finding a reader took all of "
                     "the %lld ms that connecting may take, so %s was not opened; name it with "
                     "ZELQOR_COM%u=\"%s\" to connect without looking\n",
                     unsigned(port), unsigned(port), static_cast<long long>(kConnectTime.count()),
                     usable->mapping.c_str(), unsigned(port), usable->mapping.c_str());
        return std::nullopt;
    }
    if (usable != found.end()) {
        return targetOf(usable->mapping);
    }
    // Builds the message's two parts: what each listing backend looks for, joined by " and ", and
    // one summary per reader seen, joined by "; ".
    std::string sought;
    for (const BackendRow& row : m_backends) {
        if (row.list) {
            sought += (sought.empty() ? "" : " and ") + row.sought;
        }
    }
    std::string seen;
    for (const FoundReader& reader : found) {
        seen += (seen.empty() ? "" : "; ") + summaryOf(reader);
    }
    // With no backend able to list there is no hardware support at all, so the status is
    // NO_BACKEND rather than NO_DEVICE.
    status = sought.empty() ? ZELQOR_ERR_NO_BACKEND : ZELQOR_ERR_NO_DEVICE;
    std::fprintf(stderr,
                 "zelqor: COM%u: ZELQOR_COM%u is not set, and no usable reader was found "
                 "(looked for %s; found %s); name one with ZELQOR_COM%u=pcsc, pcsc:<name>, a "
                 "libnfc connstring, a device path or simulator\n",
                 unsigned(port), unsigned(port),
                 sought.empty() ? "nothing: the library has no hardware backend" : sought.c_str(),
                 seen.empty() ? "none" : seen.c_str(), unsigned(port));
    return std::nullopt;
}

void Library::exit()
{
    // The session is detached before the backend is destroyed so it never points at a freed
    // backend; reset runs even when not connected.
    if (connected()) {
        m_session.backend()->disconnect();
        m_session.attach(nullptr);
    }
    m_backend.reset();
}

// The rc_ form: mode 0 sends REQA, mode 1 WUPA, and only a 1K card is accepted.
std::int16_t Library::card(std::uint8_t mode, std::uint32_t* serial)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 1 || serial == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return find(Family::OneK, mode, *serial);
}

// serial is written only on success. A OneK search forgets a card of any other layout so later rc_
// calls find none; an any-layout search turns a backend's NOT_1K into NOT_CLASSIC.
std::int16_t Library::find(Family family, std::uint8_t mode, std::uint32_t& serial)
{
    std::uint32_t found = 0;
    const std::int16_t status =
        m_session.request(mode == 0 ? RequestType::Reqa : RequestType::Wupa, found);
    if (family == Family::OneK) {
        // The rc_ calls never use a card of another layout: for them none answered.
        if (status == ZELQOR_OK && m_session.card()->type != mifare::CardType::Classic1K) {
            m_session.forget();
            return ZELQOR_ERR_NOT_1K;
        }
    } else if (status == ZELQOR_ERR_NOT_1K) {
        // What a backend says of a card that is no Classic of any layout.
        return ZELQOR_ERR_NOT_CLASSIC;
    }
    if (status == ZELQOR_OK) {
        serial = found;
    }
    return status;
}

std::int16_t Library::anticollision(std::uint32_t* serial)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (serial == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    std::uint32_t found = 0;
    const std::int16_t status = m_session.anticollision(found);
    // As in find, a card that is not 1K is forgotten so the rc_ calls never act on it.
    if (status == ZELQOR_OK && m_session.card()->type != mifare::CardType::Classic1K) {
        m_session.forget();
        return ZELQOR_ERR_NOT_1K;
    }
    if (status == ZELQOR_OK) {
        *serial = found;
    }
    return status;
}

std::int16_t Library::select()
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    // Block 0 passes every bound, so this only refuses a found card that is not 1K.
    if (const std::int16_t status = admit(Family::OneK, 0, Unit::Block); status != ZELQOR_OK) {
        return status;
    }
    return m_session.select();
}

std::int16_t Library::halt()
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    // The session re-selects a card it reports as dropped before HALT is sent.
    if (const std::int16_t status = m_session.reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    return m_session.halt();
}

std::int16_t Library::beep()
{
    return !connected() ? ZELQOR_ERR_NOT_CONNECTED : m_session.backend()->beep();
}

std::int16_t Library::authentication(std::uint8_t mode, std::uint8_t sector)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    // Only the stored-key modes 0 and 1; modes 2 and 3 belong to loadKey.
    if (mode > 1) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return authenticateWith(Family::OneK, mode, sector, nullptr);
}

std::int16_t Library::loadKey(std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if ((mode != 2 && mode != 3) || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return authenticateWith(Family::OneK, mode, sector, key);
}

// Worked case: mode 3 is odd, so key B, and at least 2, so the bytes at `key` are used; mode 0
// uses the stored key A of that sector. The typed copy is wiped whatever authenticate returns.
std::int16_t Library::authenticateWith(Family family, std::uint8_t mode, std::uint8_t sector,
                                       const std::uint8_t* key)
{
    if (const std::int16_t status = admit(family, sector, Unit::Sector); status != ZELQOR_OK) {
        return status;
    }
    const KeyType keyType = mode % 2 == 0 ? KeyType::A : KeyType::B;
    if (mode < 2) {
        return authenticate(keyType, sector, m_keyMemory.key(keyType, sector));
    }
    Key typed = copyIn<Key>(key);
    const std::int16_t status = authenticate(keyType, sector, typed);
    wipe(typed);
    return status;
}

std::int16_t Library::downloadKey(std::uint8_t type, std::uint8_t sector, const std::uint8_t* key)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    // Bounded to the 1K sectors, unlike downloadAnyKey; only key memory is written and the card is
    // not touched.
    if (type > 1 || sector > kLastSector || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    Key downloaded = copyIn<Key>(key);
    m_keyMemory.store(type == 0 ? KeyType::A : KeyType::B, sector, downloaded);
    wipe(downloaded);
    return ZELQOR_OK;
}

std::int16_t Library::read(std::uint8_t address, std::uint8_t* data)
{
    return readIn(Family::OneK, address, data);
}

// Shared by rc_read and the zelqor_ block read, which differ only in family; data is filled only
// on success and the local block is wiped either way.
std::int16_t Library::readIn(Family family, std::uint8_t address, std::uint8_t* data)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = admit(family, address, Unit::Block); status != ZELQOR_OK) {
        return status;
    }
    if (const std::int16_t status = m_session.reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    Block block{};
    const std::int16_t status = m_session.read(address, block);
    if (status == ZELQOR_OK) {
        std::copy(block.begin(), block.end(), data);
    }
    wipe(block);
    return status;
}

std::int16_t Library::write(std::uint8_t address, const std::uint8_t* data)
{
    return writeIn(Family::OneK, address, data);
}

std::int16_t Library::writeIn(Family family, std::uint8_t address, const std::uint8_t* data)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = admit(family, address, Unit::Block); status != ZELQOR_OK) {
        return status;
    }
    if (const std::int16_t status = m_session.reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    // A trailer holds both keys: the copy goes once the write is verified.
    Block block = copyIn<Block>(data);
    const std::int16_t status = verifiedWrite(layoutFor(family), address, block);
    wipe(block);
    return status;
}

std::int16_t Library::increment(std::uint8_t address, std::uint32_t value)
{
    return changeValue(Family::OneK, address, value, true);
}

std::int16_t Library::decrement(std::uint8_t address, std::uint32_t value)
{
    return changeValue(Family::OneK, address, value, false);
}

// Example: decrementing by 5 gives delta -5. The 64-bit delta holds any 32-bit operand and its
// negation, and lets the later checks see sums beyond the int32 range.
std::int16_t Library::changeValue(Family family, std::uint8_t address, std::uint32_t value,
                                  bool increase)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (const std::int16_t status = admit(family, address, Unit::Block); status != ZELQOR_OK) {
        return status;
    }
    if (const std::int16_t status = m_session.reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    const std::int64_t delta = increase ? std::int64_t{value} : -std::int64_t{value};
    return verifiedValueChange(layoutFor(family), address, delta,
                               increase ? &CardSession::increment : &CardSession::decrement, value);
}

// A dropped card is re-selected before the key is tried, as before the other card operations here.
std::int16_t Library::authenticate(KeyType keyType, std::uint8_t sector, const Key& key)
{
    if (const std::int16_t status = m_session.reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    return m_session.authenticate(keyType, sector, key);
}

// A failed write is returned as it is; after a good write the block is read back and writeKept
// compares it with what was sent, given the layout and the key type the session reports the sector
// opened with, A when it reports none.
std::int16_t Library::verifiedWrite(const mifare::Layout& layout, std::uint8_t address,
                                    const Block& data)
{
    if (const std::int16_t status = m_session.write(address, data); status != ZELQOR_OK) {
        return status;
    }
    Block stored{};
    std::int16_t status = readBack(address, stored);
    if (status == ZELQOR_OK) {
        status = mifare::writeKept(layout, address, data, stored,
                                   m_session.openedWith().value_or(KeyType::A))
                     ? ZELQOR_OK
                     : ZELQOR_ERR_NOT_VERIFIED;
    }
    wipe(stored);
    return status;
}

std::int16_t
Library::verifiedValueChange(const mifare::Layout& layout, std::uint8_t address, std::int64_t delta,
                             std::int16_t (CardSession::*operation)(std::uint8_t, std::uint32_t),
                             std::uint32_t operand)
{
    // Read first: this value is what the result is checked against and what explains a refusal.
    // Its failure is returned unchanged, not turned into NOT_VERIFIED.
    Block before{};
    if (const std::int16_t status = m_session.read(address, before); status != ZELQOR_OK) {
        return status;
    }
    if (const std::int16_t status = (m_session.*operation)(address, operand); status != ZELQOR_OK) {
        // A real card refuses both with the same NAK; what was read tells them apart.
        return m_session.track(status == ZELQOR_ERR_ACCESS_DENIED
                                   ? refusalOfValueChange(layout, address, before, delta)
                                   : status);
    }
    Block after{};
    if (const std::int16_t status = readBack(address, after); status != ZELQOR_OK) {
        return status;
    }
    return mifare::valueChangeKept(before, delta, after) ? ZELQOR_OK : ZELQOR_ERR_NOT_VERIFIED;
}

// Checked in order: a trailer stays ACCESS_DENIED, a block not in value format is NOT_VALUE_BLOCK,
// a result outside int32 is OVERFLOW. Example: 2147483000 plus 1000 gives 2147484000, above
// 2147483647, so OVERFLOW; any other refusal stays ACCESS_DENIED.
std::int16_t Library::refusalOfValueChange(const mifare::Layout& layout, std::uint8_t address,
                                           const Block& before, std::int64_t delta)
{
    const std::optional<std::int32_t> value = mifare::valueOf(before);
    if (layout.isTrailer(address)) {
        return ZELQOR_ERR_ACCESS_DENIED;
    }
    if (!value) {
        return ZELQOR_ERR_NOT_VALUE_BLOCK;
    }
    const std::int64_t result = *value + delta;
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max()) {
        return ZELQOR_ERR_OVERFLOW;
    }
    return ZELQOR_ERR_ACCESS_DENIED;
}

std::int16_t Library::readBack(std::uint8_t address, Block& stored)
{
    const std::int16_t status = m_session.read(address, stored);
    // A lost card or link says more than "not verified"; any refusal means the write is unproven.
    if (status == ZELQOR_OK || status == ZELQOR_ERR_NO_CARD || status == ZELQOR_ERR_TIMEOUT ||
        status == ZELQOR_ERR_IO) {
        return status;
    }
    return ZELQOR_ERR_NOT_VERIFIED;
}

std::int16_t Library::cardInfo(zelqor_card_info* info) const
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (info == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    const ActivatedCard* card = m_session.card();
    if (card == nullptr) {
        return ZELQOR_ERR_NO_CARD;
    }
    *info = zelqor_card_info{};
    info->uid_size = card->uidSize;
    // Exactly uidSize bytes are copied; the rest of uid stays zero from the reset above.
    std::copy_n(card->uid.begin(), card->uidSize, info->uid);
    info->has_atqa_sak = card->hasAtqaSak ? 1 : 0;
    // ATQA is split high byte first: 0x0044 becomes {0x00, 0x44}.
    info->atqa[0] = std::uint8_t(card->atqa >> 8);
    info->atqa[1] = std::uint8_t(card->atqa & 0xFF);
    info->sak = card->sak;
    return ZELQOR_OK;
}

std::int16_t Library::authenticationTimeout(std::uint16_t ms)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    // Longer timeouts are refused here, before the backend sees them.
    if (ms > kLongestAuthenticationTimeoutMs) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return m_session.backend()->setAuthenticationTimeout(ms);
}

std::vector<FoundReader> Library::foundReaders(Deadline deadline) const
{
    std::vector<FoundReader> found;
    // Rows without a list function are skipped; every listing gets the same deadline.
    for (const BackendRow& row : m_backends) {
        if (row.list) {
            std::vector<FoundReader> listed = row.list(m_environment, deadline);
            found.insert(found.end(), listed.begin(), listed.end());
        }
    }
    return found;
}

std::int16_t Library::listReaders(zelqor_reader* readers, std::uint16_t capacity,
                                  std::uint16_t* count) const
{
    // A null array is allowed with capacity 0, to ask for the count alone.
    if (count == nullptr || (readers == nullptr && capacity > 0)) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    // The same bound as rc_init's, whose listing this is.
    const std::vector<FoundReader> found = foundReaders(connectDeadline());
    // count reports every reader found, clamped to UINT16_MAX, even past capacity: with 5 found
    // and capacity 2, two entries are filled and count is 5.
    const std::size_t total = std::min<std::size_t>(found.size(), UINT16_MAX);
    for (std::size_t index = 0; index < std::min<std::size_t>(total, capacity); ++index) {
        const FoundReader& reader = found[index];
        zelqor_reader& entry = readers[index];
        entry = zelqor_reader{};
        copyText(entry.backend, reader.backend);
        copyText(entry.mapping, reader.mapping);
        copyText(entry.name, reader.name);
        entry.status = reader.status;
        entry.probed = reader.probed ? 1 : 0;
        copyText(entry.problem, reader.problem);
    }
    *count = std::uint16_t(total);
    return ZELQOR_OK;
}

} // namespace zelqor
