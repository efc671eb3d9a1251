// libnfc's USB readers as the kernel lists them in sysfs, found without libnfc's scan (which
// opens every device it knows) and without opening anything: each with the connstring that
// names it and, when libnfc could not open it, who holds it or what is missing.
#pragma once

#include "zelqor/ReaderList.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelqor::nfc {

struct UsbReaderModel
{
    std::uint16_t vendor;
    std::uint16_t product;
    const char* driver;
    const char* name;
};

// The devices of libnfc 1.8's pn53x_usb and acr122_usb drivers, by USB vendor and product.
std::span<const UsbReaderModel> usbReaderModels();

// Every such device under roots.sys, by bus and device number, its mapping the connstring
// libnfc's own scan gives it ("acr122_usb:001:004").
std::vector<FoundReader> usbReaders(const DeviceRoots& roots);

// The readers a connstring of those drivers names ("acr122_usb", "pn53x_usb:001",
// "acr122_usb:001:004", matched part by part as libnfc does); nullopt for another driver.
std::optional<std::vector<FoundReader>> usbReadersNamedBy(const std::string& connstring,
                                                          const DeviceRoots& roots);

} // namespace zelqor::nfc
