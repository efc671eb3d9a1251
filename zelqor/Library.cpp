#include "Library.h"

#include "MifareValue.h"
#include "Ports.h"
#include "WriteVerification.h"
#include "sim/SimulatedReader.h"
#include "sim/SimulatorSettings.h"
#include "zelqor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zelqor {
namespace {

constexpr char kVersion[] = ZELQOR_VERSION_TEXT;
static_assert(sizeof(kVersion) <= 16, "_lib_ver writes at most 15 characters and the NUL");

constexpr std::uint8_t kLastSector = kSectorCount - 1;
constexpr std::uint8_t kLastBlock = kBlockCount - 1;

template <typename Array> Array copyIn(const std::uint8_t* bytes)
{
    Array array{};
    std::copy_n(bytes, array.size(), array.begin());
    return array;
}

} // namespace

Library::Library(Environment environment, DeviceFactory devices)
    : environment_(std::move(environment)), devices_(std::move(devices))
{}

Library::~Library() = default;

std::int16_t Library::version(char* text)
{
    if (text == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    std::memcpy(text, kVersion, sizeof(kVersion));
    return ZELQOR_OK;
}

std::int16_t Library::init(std::uint16_t port, std::int32_t baud)
{
    exit();
    const std::optional<PortTarget> target = resolvePort(port, baud, environment_);
    if (!target || baud <= 0) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    Backend* backend = nullptr;
    if (target->simulator) {
        backend = simulatedReader();
        if (backend == nullptr) {
            return ZELQOR_ERR_SETTINGS;
        }
    } else {
        device_ = devices_ ? devices_(target->connstring) : nullptr;
        if (!device_) {
            return ZELQOR_ERR_NO_BACKEND;
        }
        backend = device_.get();
    }
    const std::int16_t status = backend->connect(baud);
    if (status == ZELQOR_OK) {
        connected_ = backend;
    } else {
        device_.reset();
    }
    return status;
}

void Library::exit()
{
    if (connected_ != nullptr) {
        connected_->disconnect();
        connected_ = nullptr;
    }
    device_.reset();
    forgetSession();
    cardDropped_ = false;
}

std::int16_t Library::card(std::uint8_t mode, std::uint32_t* serial)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 1 || serial == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    forgetSession();
    cardDropped_ = false;
    return track(connected_->findCard(mode == 0 ? RequestType::Reqa : RequestType::Wupa, *serial));
}

std::int16_t Library::anticollision(std::uint32_t* serial)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (serial == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    forgetSession();
    cardDropped_ = false;
    return track(connected_->anticollision(*serial));
}

std::int16_t Library::select()
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    forgetSession();
    cardDropped_ = false;
    return track(connected_->select());
}

std::int16_t Library::halt()
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (const std::int16_t status = reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    forgetSession();
    return track(connected_->halt());
}

std::int16_t Library::beep()
{
    return connected_ == nullptr ? ZELQOR_ERR_NOT_CONNECTED : connected_->beep();
}

std::int16_t Library::authentication(std::uint8_t mode, std::uint8_t sector)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 1 || sector > kLastSector) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    const KeyType keyType = mode == 0 ? KeyType::A : KeyType::B;
    return authenticate(keyType, sector, keyMemory_.key(keyType, sector));
}

std::int16_t Library::loadKey(std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if ((mode != 2 && mode != 3) || sector > kLastSector || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return authenticate(mode == 2 ? KeyType::A : KeyType::B, sector, copyIn<Key>(key));
}

std::int16_t Library::downloadKey(std::uint8_t type, std::uint8_t sector, const std::uint8_t* key)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (type > 1 || sector > kLastSector || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    keyMemory_.store(type == 0 ? KeyType::A : KeyType::B, sector, copyIn<Key>(key));
    return ZELQOR_OK;
}

std::int16_t Library::read(std::uint8_t address, std::uint8_t* data)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock || data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    Block block{};
    const std::int16_t status = track(connected_->read(address, block));
    if (status == ZELQOR_OK) {
        std::copy(block.begin(), block.end(), data);
    }
    return status;
}

std::int16_t Library::write(std::uint8_t address, const std::uint8_t* data)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock || data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    return verifiedWrite(address, copyIn<Block>(data));
}

std::int16_t Library::increment(std::uint8_t address, std::uint32_t value)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    return verifiedValueChange(address, std::int64_t{value}, &Backend::increment, value);
}

std::int16_t Library::decrement(std::uint8_t address, std::uint32_t value)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    return verifiedValueChange(address, -std::int64_t{value}, &Backend::decrement, value);
}

std::int16_t Library::authenticate(KeyType keyType, std::uint8_t sector, const Key& key)
{
    if (const std::int16_t status = reselectIfDropped(); status != ZELQOR_OK) {
        return status;
    }
    forgetSession();
    const std::int16_t status = track(connected_->authenticate(keyType, sector, key));
    if (status == ZELQOR_OK) {
        sessionKey_ = keyType;
    }
    return status;
}

std::int16_t Library::verifiedWrite(std::uint8_t address, const Block& data)
{
    if (const std::int16_t status = track(connected_->write(address, data)); status != ZELQOR_OK) {
        return status;
    }
    Block stored{};
    if (const std::int16_t status = readBack(address, stored); status != ZELQOR_OK) {
        return status;
    }
    return writeKept(address, data, stored, sessionKey_.value_or(KeyType::A))
               ? ZELQOR_OK
               : ZELQOR_ERR_NOT_VERIFIED;
}

std::int16_t Library::verifiedValueChange(std::uint8_t address, std::int64_t delta,
                                          std::int16_t (Backend::*operation)(std::uint8_t,
                                                                             std::uint32_t),
                                          std::uint32_t operand)
{
    Block before{};
    if (const std::int16_t status = track(connected_->read(address, before)); status != ZELQOR_OK) {
        return status;
    }
    if (const std::int16_t status = (connected_->*operation)(address, operand);
        status != ZELQOR_OK) {
        // A real card refuses both with the same NAK; what was read tells them apart.
        return track(status == ZELQOR_ERR_ACCESS_DENIED
                         ? refusalOfValueChange(address, before, delta)
                         : status);
    }
    Block after{};
    if (const std::int16_t status = readBack(address, after); status != ZELQOR_OK) {
        return status;
    }
    return valueChangeKept(before, delta, after) ? ZELQOR_OK : ZELQOR_ERR_NOT_VERIFIED;
}

std::int16_t Library::refusalOfValueChange(std::uint8_t address, const Block& before,
                                           std::int64_t delta)
{
    const std::optional<std::int32_t> value = valueOf(before);
    if (isTrailer(address)) {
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
    const std::int16_t status = track(connected_->read(address, stored));
    // A lost card or link says more than "not verified"; any refusal means the write is unproven.
    if (status == ZELQOR_OK || status == ZELQOR_ERR_NO_CARD || status == ZELQOR_ERR_TIMEOUT ||
        status == ZELQOR_ERR_IO) {
        return status;
    }
    return ZELQOR_ERR_NOT_VERIFIED;
}

std::int16_t Library::reselectIfDropped()
{
    if (!cardDropped_) {
        return ZELQOR_OK;
    }
    cardDropped_ = false;
    return track(connected_->reselect());
}

std::int16_t Library::track(std::int16_t status)
{
    switch (status) {
    case ZELQOR_OK:
        break;
    case ZELQOR_ERR_AUTH_FAILED:
    case ZELQOR_ERR_ACCESS_DENIED:
    case ZELQOR_ERR_NOT_VALUE_BLOCK:
    case ZELQOR_ERR_OVERFLOW:
        // The card answered with a NAK and fell back to idle.
        cardDropped_ = true;
        forgetSession();
        break;
    default:
        forgetSession();
        break;
    }
    return status;
}

void Library::forgetSession()
{
    sessionKey_.reset();
}

Backend* Library::simulatedReader()
{
    if (!simulator_ && !settingsError_) {
        const sim::SimulatorSettings settings =
            sim::SimulatorSettings::fromEnvironment(environment_);
        if (settings.valid()) {
            simulator_ = std::make_unique<sim::SimulatedReader>(settings.memory());
        } else {
            settingsError_ = settings.error();
        }
    }
    if (settingsError_) {
        std::fprintf(stderr, "zelqor: %s\n", settingsError_->c_str());
    }
    return simulator_.get();
}

} // namespace zelqor
