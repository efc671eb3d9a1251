/*
 * Builds, once, the PcscCalls table pointing at pcsc-lite's own functions, in the order of the
 * struct's fields.
 */
#include "zelqor/pcsc/PcscCalls.h"

namespace zelqor::pcsc {

const PcscCalls& systemCalls()
{
    static const PcscCalls calls{
        &::SCardEstablishContext, &::SCardReleaseContext,  &::SCardListReaders,
        &::SCardGetStatusChange,  &::SCardConnect,         &::SCardReconnect,
        &::SCardDisconnect,       &::SCardStatus,          &::SCardTransmit,
        &::SCardControl,          &::SCardBeginTransaction};
    return calls;
}

} // namespace zelqor::pcsc
