#include "tools/pn532-emulator/Pn532Chip.h"

#include "tools/pn532-emulator/ChipReplies.h"
#include "tools/pn532-emulator/RadioTime.h"

#include "mifare/Frames.h"

#include <algorithm>
#include <array>

namespace pn532 {
namespace {

using namespace chip;

constexpr std::uint8_t kBaudTypeA106 = 0x00;
// 212 and 424 kbps FeliCa, 106 kbps type B and Jewel: the other types the chip can list.
constexpr std::uint8_t kLastBaudType = 0x04;
// SetSerialBaudRate's BR byte 00..08 (UM0701-02 §7.2.8).
constexpr std::array<unsigned, 9> kSerialBaudRates{9600,   19200,  38400,  57600,  115200,
                                                   230400, 460800, 921600, 1288000};
constexpr std::uint8_t kGpioValid = 0x80;
// InAutoPoll target types a Classic card answers to: generic 106 kbps passive, and MIFARE.
constexpr std::uint8_t kPollGeneric106 = 0x00;
constexpr std::uint8_t kPollMifare = 0x10;
constexpr auto kPollPeriodUnit = std::chrono::milliseconds(150);

// The UID of InListPassiveTarget's initiator data for a type A card (UM0701-02 §7.3.5): four
// bytes, or a 7-byte UID as cascade level 1 sends it, cascade tag first.
std::optional<mifare::CardUid> uidOfInitiatorData(std::span<const std::uint8_t> data)
{
    if (data.size() == mifare::kDoubleUidSize + 1 && data[0] == mifare::kCascadeTag) {
        return mifare::CardUid::of(data.subspan(1));
    }
    return data.size() == mifare::kUidSize ? mifare::CardUid::of(data) : std::nullopt;
}

} // namespace

Pn532Chip::Pn532Chip(CardInField& card) : m_card(card), m_registers(resetRegisters()) {}

bool Pn532Chip::talksToCard(std::uint8_t code)
{
    switch (code) {
    case command::kInListPassiveTarget:
    case command::kInDataExchange:
    case command::kInCommunicateThru:
    case command::kInSelect:
    case command::kInAutoPoll:
        return true;
    default:
        return false;
    }
}

std::uint8_t Pn532Chip::readRegister(std::uint16_t address) const
{
    const auto found = m_registers.find(address);
    return found == m_registers.end() ? 0x00 : found->second;
}

void Pn532Chip::abort()
{
    m_pending.reset();
}

std::optional<Clock::time_point> Pn532Chip::pendingDeadline() const
{
    return m_pending ? m_pending->deadline : std::nullopt;
}

ChipAnswer Pn532Chip::execute(std::span<const std::uint8_t> command, Clock::time_point now)
{
    m_pending.reset();
    m_poweredDown = false;
    m_airCycles = 0;
    if (command.empty()) {
        return syntaxError();
    }
    ChipAnswer answer = dispatch(command, now);
    if (answer.kind == ChipAnswer::Kind::Pending && !m_pending) {
        m_pending = Search{Bytes(command.begin(), command.end()), std::nullopt};
    }
    return withAirTime(std::move(answer));
}

ChipAnswer Pn532Chip::withAirTime(ChipAnswer answer) const
{
    answer.air = radio::durationOf(m_airCycles);
    return answer;
}

std::optional<ChipAnswer> Pn532Chip::poll(Clock::time_point now)
{
    if (!m_pending) {
        return std::nullopt;
    }
    const Search search = *m_pending;
    m_airCycles = 0;
    const std::span<const std::uint8_t> parameters = std::span(search.command).subspan(1);
    ChipAnswer answer;
    if (search.command[0] == command::kInAutoPoll) {
        answer = autoPoll(parameters);
        if (answer.kind == ChipAnswer::Kind::Pending && search.deadline &&
            now >= *search.deadline) {
            answer = response(respond(command::kInAutoPoll, {0x00}));
        }
    } else {
        answer = listPassiveTarget(parameters);
    }
    if (answer.kind == ChipAnswer::Kind::Pending) {
        return std::nullopt;
    }
    m_pending.reset();
    return withAirTime(std::move(answer));
}

ChipAnswer Pn532Chip::dispatch(std::span<const std::uint8_t> command, Clock::time_point now)
{
    const std::uint8_t code = command[0];
    const std::span<const std::uint8_t> parameters = command.subspan(1);
    switch (code) {
    case command::kDiagnose:
        return diagnose(parameters);
    case command::kGetFirmwareVersion:
        // PN532 (IC 32), firmware 1.6, supporting ISO/IEC 14443 A and B and ISO 18092.
        return response(respond(code, {0x32, 0x01, 0x06, 0x07}));
    case command::kGetGeneralStatus: {
        Bytes data = respond(code, {0x00, std::uint8_t(m_fieldOn), std::uint8_t(m_targetListed)});
        if (m_targetListed) {
            data.insert(data.end(), {kTargetNumber, 0x00, 0x00, kPollMifare});
        }
        data.push_back(0x00);
        return response(data);
    }
    case command::kReadRegister:
        return readRegisters(parameters);
    case command::kWriteRegister:
        return writeRegisters(parameters);
    case command::kReadGpio:
        // P3, P7, and the interface pins I0 I1, both low for HSU.
        return parameters.empty() ? response(respond(code, {m_gpioP3, m_gpioP7, 0x00}))
                                  : syntaxError();
    case command::kWriteGpio:
        return writeGpio(parameters);
    case command::kSetSerialBaudRate:
        return setSerialBaudRate(parameters);
    case command::kSetParameters:
        if (parameters.size() != 1) {
            return syntaxError();
        }
        m_parameters = parameters[0];
        return response(respond(code));
    case command::kSamConfiguration:
        if (parameters.empty() || parameters[0] < 0x01 || parameters[0] > 0x04) {
            return syntaxError();
        }
        return response(respond(code));
    case command::kPowerDown:
        return powerDown(parameters);
    case command::kRfConfiguration:
        return rfConfiguration(parameters);
    case command::kInListPassiveTarget:
        return listPassiveTarget(parameters);
    case command::kInAutoPoll: {
        ChipAnswer answer = autoPoll(parameters);
        if (answer.kind == ChipAnswer::Kind::Pending && parameters[0] != 0xFF) {
            const auto rounds =
                std::size_t{parameters[0]} * parameters[1] * (parameters.size() - 2);
            m_pending =
                Search{Bytes(command.begin(), command.end()), now + kPollPeriodUnit * long(rounds)};
        }
        return answer;
    }
    case command::kInDataExchange:
        return dataExchange(parameters);
    case command::kInCommunicateThru:
        return communicateThru(parameters);
    case command::kInDeselect:
    case command::kInRelease:
    case command::kInSelect:
        return targetCommand(code, parameters);
    default:
        return syntaxError();
    }
}

ChipAnswer Pn532Chip::diagnose(std::span<const std::uint8_t> parameters)
{
    if (parameters.empty()) {
        return syntaxError();
    }
    switch (parameters[0]) {
    case 0x00: { // communication line test: the parameters come back
        Bytes data = respond(command::kDiagnose);
        data.insert(data.end(), parameters.begin(), parameters.end());
        return response(data);
    }
    case 0x01: // ROM test
    case 0x02: // RAM test
        return response(respond(command::kDiagnose, {status::kOk}));
    case 0x04: // polling test: 128 FeliCa pollings at 212 (01) or 424 kbps (02)
        if (parameters.size() != 2 || parameters[1] < 0x01 || parameters[1] > 0x02) {
            return syntaxError();
        }
        // A MIFARE Classic answers no FeliCa polling: all of them fail.
        return response(respond(command::kDiagnose, {0x80}));
    case 0x06: { // is the listed card still there
        const bool there = m_targetListed && m_card.present() && m_fieldOn;
        return response(respond(command::kDiagnose, {there ? status::kOk : status::kTimeout}));
    }
    case 0x07: // antenna self test with the given thresholds: the board's antenna is sound
        if (parameters.size() != 2) {
            return syntaxError();
        }
        return response(respond(command::kDiagnose, {status::kOk}));
    default:
        return syntaxError();
    }
}

// The chip answers at the old rate; the host acknowledges that answer, and only then do both
// sides change (UM0701-02 §7.2.8).
ChipAnswer Pn532Chip::setSerialBaudRate(std::span<const std::uint8_t> parameters)
{
    if (parameters.size() != 1 || parameters[0] >= kSerialBaudRates.size()) {
        return syntaxError();
    }
    ChipAnswer answer = response(respond(command::kSetSerialBaudRate));
    answer.nextBaud = kSerialBaudRates[parameters[0]];
    return answer;
}

// WakeUpEnable, then an optional GenerateIRQ. The chip answers, then sleeps until one of the
// enabled sources wakes it (UM0701-02 §7.2.11); asleep it drives no field.
ChipAnswer Pn532Chip::powerDown(std::span<const std::uint8_t> parameters)
{
    if (parameters.empty() || parameters.size() > 2) {
        return syntaxError();
    }
    switchField(false);
    m_wakeUpSources = parameters[0];
    m_poweredDown = true;
    return response(respond(command::kPowerDown, {status::kOk}));
}

// P3 then P7, each taken only with its validation bit 7 set; P30..P35 and P71, P72 are the pins.
ChipAnswer Pn532Chip::writeGpio(std::span<const std::uint8_t> parameters)
{
    if (parameters.size() != 2) {
        return syntaxError();
    }
    if (parameters[0] & kGpioValid) {
        m_gpioP3 = parameters[0] & 0x3F;
    }
    if (parameters[1] & kGpioValid) {
        m_gpioP7 = parameters[1] & 0x06;
    }
    return response(respond(command::kWriteGpio));
}

ChipAnswer Pn532Chip::readRegisters(std::span<const std::uint8_t> parameters)
{
    if (parameters.empty() || parameters.size() % 2 != 0) {
        return syntaxError();
    }
    Bytes data = respond(command::kReadRegister);
    for (std::size_t i = 0; i < parameters.size(); i += 2) {
        data.push_back(readRegister(std::uint16_t(parameters[i] << 8 | parameters[i + 1])));
    }
    return response(data);
}

ChipAnswer Pn532Chip::writeRegisters(std::span<const std::uint8_t> parameters)
{
    if (parameters.empty() || parameters.size() % 3 != 0) {
        return syntaxError();
    }
    for (std::size_t i = 0; i < parameters.size(); i += 3) {
        m_registers[std::uint16_t(parameters[i] << 8 | parameters[i + 1])] = parameters[i + 2];
    }
    return response(respond(command::kWriteRegister));
}

ChipAnswer Pn532Chip::rfConfiguration(std::span<const std::uint8_t> parameters)
{
    if (parameters.size() < 2) {
        return syntaxError();
    }
    switch (parameters[0]) {
    case 0x01: // RF field; bit 1 (auto RF collision avoidance) changes nothing here
        switchField((parameters[1] & 0x01) != 0);
        break;
    case 0x05: // MxRtyATR, MxRtyPSL, MxRtyPassiveActivation
        if (parameters.size() != 4) {
            return syntaxError();
        }
        m_passiveActivationRetries = parameters[3];
        break;
    case 0x02: // RFU, fATR_RES_Timeout, fRetryTimeout
        if (parameters.size() != 4) {
            return syntaxError();
        }
        m_retryTimeout = parameters[3];
        break;
    case 0x04: // MaxRtyCOM
    case 0x0A: // analog settings of the various baud rates
    case 0x0B:
    case 0x0C:
    case 0x0D:
        break;
    default:
        return syntaxError();
    }
    return response(respond(command::kRfConfiguration));
}

// The chip waits its whole time-out for a card that says nothing before it reports so. A time-out
// of 0 stands for "none": the emulator answers at once rather than hold the command for ever.
ChipAnswer Pn532Chip::unanswered(Bytes data) const
{
    ChipAnswer answer = response(std::move(data));
    constexpr std::uint8_t kLongest = 0x10; // 3.28 s
    if (m_retryTimeout != 0) {
        answer.listened =
            std::chrono::microseconds(100 << (std::min(m_retryTimeout, kLongest) - 1));
    }
    return answer;
}

void Pn532Chip::switchField(bool on)
{
    if (m_fieldOn && !on) {
        // Without a field the card loses power: halted or selected, it comes back idle.
        m_card.resetField();
        m_targetListed = false;
        setCrypto1(false);
    }
    m_fieldOn = on;
}

void Pn532Chip::setCrypto1(bool on)
{
    std::uint8_t& status2 = m_registers[reg::kStatus2];
    status2 = on ? std::uint8_t(status2 | kCrypto1On) : std::uint8_t(status2 & ~kCrypto1On);
}

// The chip activates a type A target with REQA, ISO/IEC 14443-3's request for idle cards (PN532
// User Manual UM0701-02, §7.3.5 InListPassiveTarget, p. 115): a halted card does not answer and
// is not listed until the field is reset or a raw WUPA wakes it. A card still selected ignores
// the REQA and falls back to idle, so the retries of RFConfiguration item 5 find it next try.
bool Pn532Chip::findTypeATarget(const std::optional<mifare::CardUid>& uid)
{
    if (!m_fieldOn) {
        // The chip switches its field on to look for a passive target.
        switchField(true);
    }
    m_targetListed = false;
    setCrypto1(false);
    // Beyond two tries the card model answers the same; FF (forever) ends in a pending search.
    const int tries =
        m_passiveActivationRetries == 0xFF ? 2 : std::min(2, m_passiveActivationRetries + 1);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (m_card.activate(mifare::RequestType::Reqa, uid)) {
            m_targetListed = true;
            m_airCycles += radio::activation(m_card.uid(), m_card.identity().sak, !uid.has_value());
            return true;
        }
        // A REQA that no card answered.
        radio::AirTime request;
        request.send(AirFrame{{mifare::command::kReqa}, 7});
        m_airCycles += request.cycles();
    }
    return false;
}

Bytes Pn532Chip::typeATargetData() const
{
    const EmulatedCardIdentity& identity = m_card.identity();
    const mifare::CardUid uid = m_card.uid();
    Bytes data{kTargetNumber, std::uint8_t(identity.atqa >> 8), std::uint8_t(identity.atqa & 0xFF),
               identity.sak, std::uint8_t(uid.size())};
    data.insert(data.end(), uid.bytes().begin(), uid.bytes().end());
    return data;
}

ChipAnswer Pn532Chip::listPassiveTarget(std::span<const std::uint8_t> parameters)
{
    if (parameters.size() < 2 || parameters[0] < 1 || parameters[0] > 2) {
        return syntaxError();
    }
    const bool forever = m_passiveActivationRetries == 0xFF;
    if (parameters[1] > kLastBaudType) {
        return syntaxError();
    }
    if (parameters[1] != kBaudTypeA106) {
        // FeliCa, type B and Jewel cards: there are none in this field.
        return forever ? ChipAnswer{ChipAnswer::Kind::Pending, {}}
                       : response(respond(command::kInListPassiveTarget, {0x00}));
    }
    std::optional<mifare::CardUid> uid;
    const std::span<const std::uint8_t> initiatorData = parameters.subspan(2);
    if (!initiatorData.empty()) {
        uid = uidOfInitiatorData(initiatorData);
        if (!uid) {
            // A 10-byte UID, or bytes that are no UID, belong to no card here.
            return forever ? ChipAnswer{ChipAnswer::Kind::Pending, {}}
                           : response(respond(command::kInListPassiveTarget, {0x00}));
        }
    }
    if (!findTypeATarget(uid)) {
        return forever ? ChipAnswer{ChipAnswer::Kind::Pending, {}}
                       : response(respond(command::kInListPassiveTarget, {0x00}));
    }
    Bytes data = respond(command::kInListPassiveTarget, {0x01});
    const Bytes target = typeATargetData();
    data.insert(data.end(), target.begin(), target.end());
    return response(data);
}

ChipAnswer Pn532Chip::autoPoll(std::span<const std::uint8_t> parameters)
{
    if (parameters.size() < 3 || parameters[0] == 0x00 || parameters[1] == 0x00 ||
        parameters.size() > 2 + 15) {
        return syntaxError();
    }
    const std::span<const std::uint8_t> types = parameters.subspan(2);
    const auto typeA = std::find_if(types.begin(), types.end(), [](std::uint8_t type) {
        return type == kPollGeneric106 || type == kPollMifare;
    });
    if (typeA != types.end() && findTypeATarget(std::nullopt)) {
        const Bytes target = typeATargetData();
        Bytes data = respond(command::kInAutoPoll, {0x01, *typeA, std::uint8_t(target.size())});
        data.insert(data.end(), target.begin(), target.end());
        return response(data);
    }
    return {ChipAnswer::Kind::Pending, {}};
}

ChipAnswer Pn532Chip::targetCommand(std::uint8_t code, std::span<const std::uint8_t> parameters)
{
    if (parameters.size() != 1) {
        return syntaxError();
    }
    const std::uint8_t target = parameters[0];
    const bool known = m_targetListed &&
                       (target == kTargetNumber || (target == 0x00 && code != command::kInSelect));
    if (!known) {
        // Deselecting or releasing "all" of no targets is done; naming an unknown one is not.
        const bool nothingToDo = target == 0x00 && code != command::kInSelect;
        return response(respond(code, {nothingToDo ? status::kOk : status::kNotAcceptable}));
    }
    switch (code) {
    case command::kInRelease:
        m_targetListed = false;
        setCrypto1(false);
        return response(respond(code, {status::kOk}));
    case command::kInSelect: {
        const bool found = findTypeATarget(m_card.uid());
        return response(respond(code, {found ? status::kOk : status::kTimeout}));
    }
    default:
        // A MIFARE Classic card has no deselect of its own: the chip only marks the target, and
        // the card stays as it is until the next activation.
        return response(respond(code, {status::kOk}));
    }
}

} // namespace pn532
