// The libnfc calls the backend makes, as a table of functions: libnfc's own by default, a fake's
// in the unit tests, which show what no emulator can stage at will.
#pragma once

#include <nfc/nfc.h>

namespace zelqor::nfc {

struct Libnfc
{
    decltype(&::nfc_init) init;
    decltype(&::nfc_exit) exit;
    decltype(&::nfc_open) open;
    decltype(&::nfc_close) close;
    decltype(&::nfc_strerror) strerror;
    decltype(&::nfc_initiator_init) initiatorInit;
    decltype(&::nfc_device_set_property_bool) setPropertyBool;
    decltype(&::nfc_device_set_property_int) setPropertyInt;
    decltype(&::nfc_initiator_select_passive_target) selectPassiveTarget;
    decltype(&::nfc_initiator_transceive_bytes) transceiveBytes;
    // Raw frames for magic cards, as nfc-mfsetuid sends them.
    decltype(&::nfc_initiator_transceive_bits) transceiveBits;
};

// libnfc's context, made once when the library is loaded: nfc_init calls setenv, which must not
// run once the host may have threads. `init` hands it out and `exit` leaves it be.
void sharedContext(nfc_context** context);
void keepSharedContext(nfc_context* context);

inline constexpr Libnfc kLibnfc{
    sharedContext,
    keepSharedContext,
    ::nfc_open,
    ::nfc_close,
    ::nfc_strerror,
    ::nfc_initiator_init,
    ::nfc_device_set_property_bool,
    ::nfc_device_set_property_int,
    ::nfc_initiator_select_passive_target,
    ::nfc_initiator_transceive_bytes,
    ::nfc_initiator_transceive_bits,
};

} // namespace zelqor::nfc
