#include "Library.h"

#include "Ports.h"
#include "sim/SimulatedReader.h"
#include "sim/SimulatorSettings.h"
#include "zelqor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

Library::Library(Environment environment) : environment_(std::move(environment)) {}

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
    const std::optional<PortTarget> target = resolvePort(port, environment_);
    if (!target || baud <= 0) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (!target->simulator) {
        return ZELQOR_ERR_NO_BACKEND;
    }
    Backend* backend = simulatedReader();
    if (backend == nullptr) {
        return ZELQOR_ERR_SETTINGS;
    }
    const std::int16_t status = backend->connect(baud);
    if (status == ZELQOR_OK) {
        connected_ = backend;
    }
    return status;
}

void Library::exit()
{
    if (connected_ != nullptr) {
        connected_->disconnect();
        connected_ = nullptr;
    }
}

std::int16_t Library::card(std::uint8_t mode, std::uint32_t* serial)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 1 || serial == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return connected_->findCard(mode == 0 ? RequestType::Reqa : RequestType::Wupa, *serial);
}

std::int16_t Library::anticollision(std::uint32_t* serial)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (serial == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return connected_->anticollision(*serial);
}

std::int16_t Library::select()
{
    return connected_ == nullptr ? ZELQOR_ERR_NOT_CONNECTED : connected_->select();
}

std::int16_t Library::halt()
{
    return connected_ == nullptr ? ZELQOR_ERR_NOT_CONNECTED : connected_->halt();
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
    return connected_->authenticateWithStoredKey(mode == 0 ? KeyType::A : KeyType::B, sector);
}

std::int16_t Library::loadKey(std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if ((mode != 2 && mode != 3) || sector > kLastSector || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return connected_->authenticate(mode == 2 ? KeyType::A : KeyType::B, sector, copyIn<Key>(key));
}

std::int16_t Library::downloadKey(std::uint8_t type, std::uint8_t sector, const std::uint8_t* key)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (type > 1 || sector > kLastSector || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return connected_->storeKey(type == 0 ? KeyType::A : KeyType::B, sector, copyIn<Key>(key));
}

std::int16_t Library::read(std::uint8_t address, std::uint8_t* data)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock || data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    Block block{};
    const std::int16_t status = connected_->read(address, block);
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
    return connected_->write(address, copyIn<Block>(data));
}

std::int16_t Library::increment(std::uint8_t address, std::uint32_t value)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return connected_->increment(address, value);
}

std::int16_t Library::decrement(std::uint8_t address, std::uint32_t value)
{
    if (connected_ == nullptr) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (address > kLastBlock) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return connected_->decrement(address, value);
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
