// Random calls with random arguments through the C interface of the library, on its simulated
// reader. Checks what the interface promises every caller: known statuses only, nothing
// written through the output buffer of a failed call, the version text terminated, and
// "not connected" for every call between rc_exit and the next successful rc_init.
//
// The simulated card lives as long as the process, as a physical one would, so an input may
// meet the card as an earlier input left it; every input starts from a released connection.
#include "FuzzInput.h"
#include "reader/zelqor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using fuzz::Input;
using fuzz::require;

constexpr std::uint8_t kSentinel = 0xA5;

// A status the header names: it has a text of its own.
bool knownStatus(std::int16_t status)
{
    return std::strcmp(zelqor_status_text(status), zelqor_status_text(1)) != 0;
}

// A buffer a call may fill: filled with the sentinel beforehand, or a null pointer.
struct Output
{
    std::array<std::uint8_t, 16> bytes;
    bool null;

    explicit Output(Input& input) : null((input.byte() & 0x0F) == 0) { bytes.fill(kSentinel); }
    std::uint8_t* pointer() { return null ? nullptr : bytes.data(); }
    bool untouched() const
    {
        for (const std::uint8_t b : bytes) {
            if (b != kSentinel) {
                return false;
            }
        }
        return true;
    }
};

constexpr std::uint32_t kSerialSentinel = 0x5A5A5A5A;

// What one call did: its status, whether it writes through the output buffer, and the serial
// number it may have stored.
struct Call
{
    std::int16_t status = ZELQOR_OK;
    bool fills = false;
    std::uint32_t serial = kSerialSentinel;
};

Call connectionCall(std::uint8_t which, Input& input, Output& out, bool& connected)
{
    Call call;
    switch (which) {
    case 0:
        call.status = _lib_ver(reinterpret_cast<char*>(out.pointer()));
        if (call.status == ZELQOR_OK) {
            require(!out.null && std::memchr(out.bytes.data(), 0, 16) != nullptr);
        }
        call.fills = true;
        break;
    case 1: {
        const std::uint16_t port = std::uint16_t(input.byte() % 6);
        const std::int32_t baud =
            (input.byte() & 1) != 0 ? std::int32_t(input.word()) : std::int32_t{9600};
        call.status = rc_init(port, baud);
        connected = call.status == ZELQOR_OK;
        if (connected) {
            require(port >= 1 && port <= 2 && baud > 0);
        }
        break;
    }
    default:
        rc_exit();
        connected = false;
        break;
    }
    return call;
}

Call cardCall(std::uint8_t which, Input& input, const Output& out)
{
    Call call;
    switch (which) {
    case 3:
        call.status = rc_card(input.byte() % 3, out.null ? nullptr : &call.serial);
        break;
    case 4:
        call.status = rc_anticoll(out.null ? nullptr : &call.serial);
        break;
    case 5:
        call.status = rc_select(input.word());
        break;
    case 6:
        call.status = rc_halt();
        break;
    default:
        call.status = rc_beep();
        break;
    }
    return call;
}

Call keyCall(std::uint8_t which, Input& input, const Output& out)
{
    Call call;
    if (which == 8) {
        const std::uint8_t mode = input.byte() % 3;
        call.status = rc_authentication(mode, input.mostlyBelow(16));
        return call;
    }
    // Mostly the factory key, so that stored and typed keys open sectors now and then.
    std::array<std::uint8_t, 6> key;
    key.fill((input.byte() & 1) != 0 ? 0xFF : input.byte());
    const std::uint8_t mode = input.byte() % (which == 9 ? 5 : 3);
    const std::uint8_t sector = input.mostlyBelow(16);
    const std::uint8_t* pointer = out.null ? nullptr : key.data();
    call.status =
        which == 9 ? rc_load_key(mode, sector, pointer) : rc_download_key(mode, sector, pointer);
    return call;
}

Call memoryCall(std::uint8_t which, Input& input, Output& out)
{
    Call call;
    if (which == 11) {
        call.status = rc_read(input.mostlyBelow(64), out.pointer());
        call.fills = true;
        return call;
    }
    if (which == 12) {
        std::array<std::uint8_t, 16> block;
        for (auto& b : block) {
            b = input.byte();
        }
        // Trailers keep their keys, so later inputs can still open their sectors.
        std::memset(block.data(), 0xFF, 6);
        std::memset(block.data() + 10, 0xFF, 6);
        call.status = rc_write(input.mostlyBelow(64), out.null ? nullptr : block.data());
        return call;
    }
    const std::uint8_t address = input.mostlyBelow(64);
    const std::uint32_t value = input.word();
    call.status = which == 13 ? rc_increment(address, value) : rc_decrement(address, value);
    return call;
}

Call oneCall(std::uint8_t which, Input& input, Output& out, bool& connected)
{
    if (which <= 2) {
        return connectionCall(which, input, out, connected);
    }
    if (which <= 7) {
        return cardCall(which, input, out);
    }
    if (which <= 10) {
        return keyCall(which, input, out);
    }
    return memoryCall(which, input, out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Two simulated ports, one device that does not exist, one conventional device left
    // unmapped would be a real serial port of this machine: mapped away as well.
    ::setenv("ZELQOR_COM1", "simulator", 1);
    ::setenv("ZELQOR_COM2", "simulator", 1);
    ::setenv("ZELQOR_COM3", "/nonexistent/zelqor-fuzz-reader", 1);
    ::setenv("ZELQOR_COM4", "/nonexistent/zelqor-fuzz-reader", 1);
    ::unsetenv("ZELQOR_SIM_UID");
    ::unsetenv("ZELQOR_SIM_DUMP");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    rc_exit();
    bool connected = false;
    for (int count = 0; count < 128 && !input.empty(); ++count) {
        const std::uint8_t which = input.byte() % 15;
        Output out(input);
        const Call call = oneCall(which, input, out, connected);
        require(knownStatus(call.status));
        if (which > 2 && !connected) {
            require(call.status == ZELQOR_ERR_NOT_CONNECTED);
        }
        if (call.status != ZELQOR_OK) {
            if (call.fills) {
                require(out.untouched());
            }
            if (which == 3 || which == 4) {
                require(call.serial == kSerialSentinel);
            }
        }
    }
    rc_exit();
    return 0;
}
