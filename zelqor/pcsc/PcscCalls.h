// The pcsc-lite calls the backend makes, as a table, so its dialects and status mapping can be
// tested with a fake as well as through pcscd.
#pragma once

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

namespace zelqor::pcsc {

struct PcscCalls
{
    decltype(&::SCardEstablishContext) establishContext;
    decltype(&::SCardReleaseContext) releaseContext;
    decltype(&::SCardListReaders) listReaders;
    decltype(&::SCardGetStatusChange) getStatusChange;
    decltype(&::SCardConnect) connect;
    decltype(&::SCardReconnect) reconnect;
    decltype(&::SCardDisconnect) disconnect;
    decltype(&::SCardStatus) status;
    decltype(&::SCardTransmit) transmit;
    decltype(&::SCardControl) control;
    decltype(&::SCardBeginTransaction) beginTransaction;
};

// libpcsclite's own functions.
const PcscCalls& systemCalls();

} // namespace zelqor::pcsc
