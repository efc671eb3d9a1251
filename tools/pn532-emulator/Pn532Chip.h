// The PN532's firmware as the host sees it: one command in, one answer out, with the CIU
// registers kept truthfully, the RF field, the listed target and the card in the field behind.
#pragma once

#include "CardInField.h"

#include <chrono>
#include <map>
#include <optional>

namespace pn532 {

using Clock = std::chrono::steady_clock;

namespace command {
inline constexpr std::uint8_t kDiagnose = 0x00;
inline constexpr std::uint8_t kGetFirmwareVersion = 0x02;
inline constexpr std::uint8_t kGetGeneralStatus = 0x04;
inline constexpr std::uint8_t kReadRegister = 0x06;
inline constexpr std::uint8_t kWriteRegister = 0x08;
inline constexpr std::uint8_t kReadGpio = 0x0C;
inline constexpr std::uint8_t kWriteGpio = 0x0E;
inline constexpr std::uint8_t kSetSerialBaudRate = 0x10;
inline constexpr std::uint8_t kSetParameters = 0x12;
inline constexpr std::uint8_t kSamConfiguration = 0x14;
inline constexpr std::uint8_t kPowerDown = 0x16;
inline constexpr std::uint8_t kRfConfiguration = 0x32;
inline constexpr std::uint8_t kInDataExchange = 0x40;
inline constexpr std::uint8_t kInCommunicateThru = 0x42;
inline constexpr std::uint8_t kInDeselect = 0x44;
inline constexpr std::uint8_t kInListPassiveTarget = 0x4A;
inline constexpr std::uint8_t kInRelease = 0x52;
inline constexpr std::uint8_t kInSelect = 0x54;
inline constexpr std::uint8_t kInAutoPoll = 0x60;
} // namespace command

// Status bytes of the In… commands (bits 0-5; bit 6 "more data" and bit 7 are never set).
namespace status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kTimeout = 0x01;
inline constexpr std::uint8_t kCrcError = 0x02;
inline constexpr std::uint8_t kInvalidParameter = 0x10;
inline constexpr std::uint8_t kInvalidFrame = 0x13;
inline constexpr std::uint8_t kAuthenticationError = 0x14;
inline constexpr std::uint8_t kNotAcceptable = 0x27;
} // namespace status

namespace reg {
inline constexpr std::uint16_t kTxMode = 0x6302;
inline constexpr std::uint16_t kRxMode = 0x6303;
inline constexpr std::uint16_t kTxAuto = 0x6305;
inline constexpr std::uint16_t kManualRcv = 0x630D;
inline constexpr std::uint16_t kStatus2 = 0x6338;
inline constexpr std::uint16_t kControl = 0x633C;
inline constexpr std::uint16_t kBitFraming = 0x633D;
} // namespace reg

struct ChipAnswer
{
    enum class Kind
    {
        // `data` is the response code and what follows it.
        Response,
        // The command could not be parsed: the chip sends its error frame.
        SyntaxError,
        // The chip is still searching for a target; poll() or cardInserted() answers later.
        Pending
    };

    Kind kind = Kind::Response;
    Bytes data;
    // How long the chip listened for a card that never answered before it gave up: its time-out
    // for exchanges without a protocol of their own (RFConfiguration item 2, fRetryTimeout).
    std::chrono::microseconds listened{0};
    // How long the radio carried the exchanges with the card that the command made.
    std::chrono::nanoseconds air{0};
    // SetSerialBaudRate: the rate the link runs at once the host has acknowledged the response.
    std::optional<unsigned> nextBaud{};
};

class Pn532Chip
{
public:
    explicit Pn532Chip(CardInField& card);

    // `command` is what follows the TFI: the command code and its parameters.
    ChipAnswer execute(std::span<const std::uint8_t> command, Clock::time_point now);
    // An ACK from the host, or a new command, ends a pending search unanswered.
    void abort();
    bool pending() const { return m_pending.has_value(); }
    std::optional<Clock::time_point> pendingDeadline() const;
    // The answer of a pending search once its time is up or a card came into the field.
    std::optional<ChipAnswer> poll(Clock::time_point now);

    // Commands that reach a card in the field.
    static bool talksToCard(std::uint8_t code);

    std::uint8_t readRegister(std::uint16_t address) const;
    bool fieldOn() const { return m_fieldOn; }
    bool targetListed() const { return m_targetListed; }
    bool poweredDown() const { return m_poweredDown; }
    // Whether PowerDown left the serial link (HSU) among the sources that wake the chip.
    bool wakesOnSerialLine() const { return (m_wakeUpSources & kWakeOnSerialLine) != 0; }
    void wakeUp() { m_poweredDown = false; }

private:
    static constexpr std::uint8_t kWakeOnSerialLine = 0x10;

    struct Search
    {
        Bytes command;
        std::optional<Clock::time_point> deadline;
    };

    ChipAnswer dispatch(std::span<const std::uint8_t> command, Clock::time_point now);
    ChipAnswer diagnose(std::span<const std::uint8_t> parameters);
    ChipAnswer setSerialBaudRate(std::span<const std::uint8_t> parameters);
    ChipAnswer powerDown(std::span<const std::uint8_t> parameters);
    ChipAnswer writeGpio(std::span<const std::uint8_t> parameters);
    ChipAnswer readRegisters(std::span<const std::uint8_t> parameters);
    ChipAnswer writeRegisters(std::span<const std::uint8_t> parameters);
    ChipAnswer rfConfiguration(std::span<const std::uint8_t> parameters);
    ChipAnswer listPassiveTarget(std::span<const std::uint8_t> parameters);
    ChipAnswer autoPoll(std::span<const std::uint8_t> parameters);
    ChipAnswer dataExchange(std::span<const std::uint8_t> parameters);
    std::optional<Bytes> mifareCommand(std::span<const std::uint8_t> data);
    ChipAnswer communicateThru(std::span<const std::uint8_t> parameters);
    ChipAnswer targetCommand(std::uint8_t code, std::span<const std::uint8_t> parameters);

    ChipAnswer unanswered(Bytes data) const;
    ChipAnswer withAirTime(ChipAnswer answer) const;
    bool findTypeATarget(const std::optional<mifare::CardUid>& uid);
    Bytes typeATargetData() const;
    void switchField(bool on);
    void setCrypto1(bool on);

    CardInField& m_card;
    std::map<std::uint16_t, std::uint8_t> m_registers;
    bool m_fieldOn = false;
    bool m_targetListed = false;
    bool m_poweredDown = false;
    std::uint8_t m_wakeUpSources = 0;
    // Port 3 (P30..P35) and port 7 (P71, P72) as the pins read back, pulled up after reset.
    std::uint8_t m_gpioP3 = 0x3F;
    std::uint8_t m_gpioP7 = 0x06;
    // Carrier cycles on the air for the command being executed.
    std::int64_t m_airCycles = 0;
    std::uint8_t m_parameters = 0;
    // RFConfiguration item 5: tries after the first to activate a passive target; FF = forever.
    std::uint8_t m_passiveActivationRetries = 0xFF;
    // RFConfiguration item 2: the time-out a card has to answer an InDataExchange or
    // InCommunicateThru, 100 µs × 2^(n-1); 0x0A (51.2 ms) after reset.
    std::uint8_t m_retryTimeout = 0x0A;
    std::optional<Search> m_pending;
};

} // namespace pn532
