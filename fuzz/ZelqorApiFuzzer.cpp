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
        for (const std::uint8_t b : bytes)
            if (b != kSentinel)
                return false;
        return true;
    }
};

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
    for (int call = 0; call < 128 && !input.empty(); ++call) {
        const std::uint8_t which = input.byte() % 15;
        Output out(input);
        std::int16_t status = ZELQOR_OK;
        bool fills = false; // whether the call writes through out
        std::uint32_t serial = 0x5A5A5A5A;
        switch (which) {
        case 0: {
            status = _lib_ver(reinterpret_cast<char*>(out.pointer()));
            if (status == ZELQOR_OK)
                require(!out.null && std::memchr(out.bytes.data(), 0, 16) != nullptr);
            fills = true;
            break;
        }
        case 1: {
            const std::uint16_t port = std::uint16_t(input.byte() % 6);
            const std::int32_t baud =
                (input.byte() & 1) != 0 ? std::int32_t(input.word()) : std::int32_t{9600};
            status = rc_init(port, baud);
            connected = status == ZELQOR_OK;
            if (connected)
                require(port >= 1 && port <= 2 && baud > 0);
            break;
        }
        case 2:
            rc_exit();
            connected = false;
            break;
        case 3:
            status = rc_card(input.byte() % 3, out.null ? nullptr : &serial);
            break;
        case 4:
            status = rc_anticoll(out.null ? nullptr : &serial);
            break;
        case 5:
            status = rc_select(input.word());
            break;
        case 6:
            status = rc_halt();
            break;
        case 7:
            status = rc_beep();
            break;
        case 8: {
            const std::uint8_t mode = input.byte() % 3;
            status = rc_authentication(mode, input.mostlyBelow(16));
            break;
        }
        case 9:
        case 10: {
            // Mostly the factory key, so that stored and typed keys open sectors now and then.
            std::array<std::uint8_t, 6> key;
            key.fill((input.byte() & 1) != 0 ? 0xFF : input.byte());
            const std::uint8_t mode = input.byte() % (which == 9 ? 5 : 3);
            const std::uint8_t sector = input.mostlyBelow(16);
            const std::uint8_t* pointer = out.null ? nullptr : key.data();
            status = which == 9 ? rc_load_key(mode, sector, pointer)
                                : rc_download_key(mode, sector, pointer);
            break;
        }
        case 11:
            status = rc_read(input.mostlyBelow(64), out.pointer());
            fills = true;
            break;
        case 12: {
            std::array<std::uint8_t, 16> block;
            for (auto& b : block)
                b = input.byte();
            // Trailers keep their keys, so later inputs can still open their sectors.
            std::memset(block.data(), 0xFF, 6);
            std::memset(block.data() + 10, 0xFF, 6);
            status = rc_write(input.mostlyBelow(64), out.null ? nullptr : block.data());
            break;
        }
        case 13:
        case 14: {
            const std::uint8_t address = input.mostlyBelow(64);
            const std::uint32_t value = input.word();
            status = which == 13 ? rc_increment(address, value) : rc_decrement(address, value);
            break;
        }
        }
        require(knownStatus(status));
        if (which != 0 && which != 1 && which != 2 && !connected)
            require(status == ZELQOR_ERR_NOT_CONNECTED);
        if (status != ZELQOR_OK) {
            if (fills)
                require(out.untouched());
            if (which == 3 || which == 4)
                require(serial == 0x5A5A5A5A);
        }
    }
    rc_exit();
    return 0;
}
