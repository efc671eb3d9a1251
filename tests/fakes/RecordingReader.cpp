#include "RecordingReader.h"

#include "reader/zelqor.h"

#include <algorithm>
#include <cstring>

RecordingReader::RecordingReader()
{
    reset();
}

RecordingReader& RecordingReader::instance()
{
    static RecordingReader reader;
    return reader;
}

void RecordingReader::reset()
{
    m_calls.clear();
    m_defaults.clear();
    m_queued.clear();
    m_serial = 0;
    m_blocks.clear();
    setVersion("fake 1.0");
    m_fillOnFailure = false;
}

std::vector<std::string> RecordingReader::callNames() const
{
    std::vector<std::string> names;
    for (const auto& call : m_calls) {
        names.push_back(call.name);
    }
    return names;
}

std::vector<ReaderCall> RecordingReader::callsNamed(const std::string& name) const
{
    std::vector<ReaderCall> named;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(named),
                 [&](const ReaderCall& call) { return call.name == name; });
    return named;
}

int RecordingReader::count(const std::string& name) const
{
    return static_cast<int>(std::count_if(
        m_calls.begin(), m_calls.end(), [&](const ReaderCall& call) { return call.name == name; }));
}

void RecordingReader::setDefaultResult(const std::string& name, std::int16_t status)
{
    m_defaults[name] = status;
}

void RecordingReader::queueResults(const std::string& name, std::vector<std::int16_t> statuses)
{
    auto& queue = m_queued[name];
    queue.insert(queue.end(), statuses.begin(), statuses.end());
}

void RecordingReader::setBlock(std::uint8_t address, const std::array<std::uint8_t, 16>& bytes)
{
    m_blocks[address] = bytes;
}

void RecordingReader::setVersion(const std::string& text)
{
    m_version.fill(0);
    std::memcpy(m_version.data(), text.data(), std::min<std::size_t>(text.size(), 15));
}

std::array<std::uint8_t, 16> RecordingReader::block(std::uint8_t address) const
{
    const auto found = m_blocks.find(address);
    return found == m_blocks.end() ? std::array<std::uint8_t, 16>{} : found->second;
}

std::int16_t RecordingReader::record(ReaderCall call)
{
    if (m_lineCounter) {
        call.logLines = m_lineCounter();
    }
    std::int16_t status = 0;
    if (auto queued = m_queued.find(call.name);
        queued != m_queued.end() && !queued->second.empty()) {
        status = queued->second.front();
        queued->second.pop_front();
    } else if (auto fallback = m_defaults.find(call.name); fallback != m_defaults.end()) {
        status = fallback->second;
    }
    m_calls.push_back(std::move(call));
    return status;
}

// The C entry points.

namespace {

RecordingReader& fake()
{
    return RecordingReader::instance();
}

std::vector<std::uint8_t> bytesOf(const std::uint8_t* data, std::size_t count)
{
    return data ? std::vector<std::uint8_t>(data, data + count) : std::vector<std::uint8_t>{};
}

std::int16_t recordSerialCall(const char* name, std::vector<std::int64_t> args, std::uint32_t* snr)
{
    args.push_back(snr ? static_cast<std::int64_t>(*snr) : -1);
    const std::int16_t status = fake().record({name, std::move(args), {}, snr, -1});
    if (snr && fake().fillsOutput(status)) {
        *snr = fake().serialNumber();
    }
    return status;
}

} // namespace

extern "C" {

int16_t _lib_ver(char* text)
{
    const auto* raw = reinterpret_cast<const std::uint8_t*>(text);
    const std::int16_t status = fake().record({"_lib_ver", {}, bytesOf(raw, 16), text, -1});
    if (text && fake().fillsOutput(status)) {
        std::memcpy(text, fake().versionBytes().data(), 16);
    }
    return status;
}

int16_t rc_init(uint16_t port, int32_t baud)
{
    return fake().record({"rc_init", {port, baud}, {}, nullptr, -1});
}

void rc_exit(void)
{
    fake().record({"rc_exit", {}, {}, nullptr, -1});
}

int16_t rc_card(uint8_t mode, uint32_t* snr)
{
    return recordSerialCall("rc_card", {mode}, snr);
}

int16_t rc_anticoll(uint32_t* snr)
{
    return recordSerialCall("rc_anticoll", {}, snr);
}

int16_t rc_select(uint32_t snr)
{
    return fake().record({"rc_select", {snr}, {}, nullptr, -1});
}

int16_t rc_halt(void)
{
    return fake().record({"rc_halt", {}, {}, nullptr, -1});
}

int16_t rc_beep(void)
{
    return fake().record({"rc_beep", {}, {}, nullptr, -1});
}

int16_t rc_authentication(uint8_t mode, uint8_t sector)
{
    return fake().record({"rc_authentication", {mode, sector}, {}, nullptr, -1});
}

int16_t rc_load_key(uint8_t mode, uint8_t sector, const uint8_t* key)
{
    return fake().record({"rc_load_key", {mode, sector}, bytesOf(key, 6), key, -1});
}

int16_t rc_download_key(uint8_t type, uint8_t sector, const uint8_t* key)
{
    return fake().record({"rc_download_key", {type, sector}, bytesOf(key, 6), key, -1});
}

int16_t rc_read(uint8_t address, uint8_t* data)
{
    const std::int16_t status = fake().record({"rc_read", {address}, bytesOf(data, 16), data, -1});
    if (data && fake().fillsOutput(status)) {
        const auto bytes = fake().block(address);
        std::memcpy(data, bytes.data(), bytes.size());
    }
    return status;
}

int16_t rc_write(uint8_t address, const uint8_t* data)
{
    return fake().record({"rc_write", {address}, bytesOf(data, 16), data, -1});
}

int16_t rc_increment(uint8_t address, uint32_t value)
{
    return fake().record({"rc_increment", {address, value}, {}, nullptr, -1});
}

int16_t rc_decrement(uint8_t address, uint32_t value)
{
    return fake().record({"rc_decrement", {address, value}, {}, nullptr, -1});
}

// The jobs' reader calls these; the windows on this fake never do.
int16_t rc_card_info(zelqor_card_info* info)
{
    return fake().record({"rc_card_info", {}, {}, info, -1});
}

int16_t rc_auth_timeout(uint16_t ms)
{
    return fake().record({"rc_auth_timeout", {ms}, {}, nullptr, -1});
}

// The magic-card calls: recorded, their outputs left as they are.
int16_t zelqor_backdoor_open(uint8_t* kind)
{
    return fake().record({"zelqor_backdoor_open", {}, {}, kind, -1});
}

int16_t zelqor_backdoor_read(uint8_t address, uint8_t* data)
{
    return fake().record({"zelqor_backdoor_read", {address}, bytesOf(data, 16), data, -1});
}

int16_t zelqor_backdoor_write(uint8_t address, const uint8_t* data)
{
    return fake().record({"zelqor_backdoor_write", {address}, bytesOf(data, 16), data, -1});
}

int16_t zelqor_backdoor_wipe(void)
{
    return fake().record({"zelqor_backdoor_wipe", {}, {}, nullptr, -1});
}

int16_t zelqor_backdoor_seal(void)
{
    return fake().record({"zelqor_backdoor_seal", {}, {}, nullptr, -1});
}

int16_t zelqor_rats(uint8_t* ats, uint8_t capacity, uint8_t* /*length*/)
{
    return fake().record({"zelqor_rats", {capacity}, {}, ats, -1});
}

// The calls for every layout: recorded, their outputs left as they are.
int16_t zelqor_card_open(uint8_t mode, zelqor_card_layout* layout)
{
    return fake().record({"zelqor_card_open", {mode}, {}, layout, -1});
}

int16_t zelqor_card_layout_of(zelqor_card_layout* layout)
{
    return fake().record({"zelqor_card_layout_of", {}, {}, layout, -1});
}

int16_t zelqor_download_key(uint8_t type, uint8_t sector, const uint8_t* key)
{
    return fake().record({"zelqor_download_key", {type, sector}, bytesOf(key, 6), key, -1});
}

int16_t zelqor_auth_block(uint8_t mode, uint8_t block, const uint8_t* key)
{
    return fake().record({"zelqor_auth_block", {mode, block}, bytesOf(key, 6), key, -1});
}

int16_t zelqor_auth_sector(uint8_t mode, uint8_t sector, const uint8_t* key)
{
    return fake().record({"zelqor_auth_sector", {mode, sector}, bytesOf(key, 6), key, -1});
}

int16_t zelqor_read_block(uint8_t block, uint8_t* data)
{
    return fake().record({"zelqor_read_block", {block}, bytesOf(data, 16), data, -1});
}

int16_t zelqor_write_block(uint8_t block, const uint8_t* data)
{
    return fake().record({"zelqor_write_block", {block}, bytesOf(data, 16), data, -1});
}

int16_t zelqor_increment_block(uint8_t block, uint32_t value)
{
    return fake().record({"zelqor_increment_block", {block, value}, {}, nullptr, -1});
}

int16_t zelqor_decrement_block(uint8_t block, uint32_t value)
{
    return fake().record({"zelqor_decrement_block", {block, value}, {}, nullptr, -1});
}

} // extern "C"
