/*
 * Drives pcscd through a PcscCalls table, running every pcsc-lite call on a CallThread through
 * call(). Because a call may outlive its caller, each job captures only values and shared_ptr
 * storage for what it writes. survey opens a context, lists the readers and reads their states;
 * open picks a non-SAM reader by part of its name. activateCard either takes the card (connect,
 * then hold it with a transaction, then read the ATR) or resets the one already held. transmit,
 * control and presence work on the held handle and the context. A zero m_card means no card is
 * held, and close hands whatever is still open to the thread's clean-up.
 */
#include "zelqor/pcsc/PcscLink.h"

#include "reader/zelqor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace zelqor::pcsc {
namespace {

// The reply buffer size for transmit; the size pcsc-lite reports back is clamped to it.
constexpr std::size_t kMaxResponse = 258;

// Parses pcsc-lite's multi-string: names end at each NUL, and the list ends at an empty name or at
// the buffer's end. "A\0B\0\0" gives {"A", "B"}, an empty buffer gives {}, and a final name with
// no NUL is still taken.
std::vector<std::string> readerNames(const std::vector<char>& multiString)
{
    std::vector<std::string> names;
    for (auto at = multiString.begin(); at != multiString.end() && *at != '\0';) {
        const auto end = std::find(at, multiString.end(), '\0');
        names.emplace_back(at, end);
        at = end == multiString.end() ? end : end + 1;
    }
    return names;
}

// {"A", "B"} becomes "A", "B" with each name quoted; an empty list gives "".
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    }
    return text;
}

// A case-sensitive substring test anywhere in the name; open never picks a reader for which it
// holds.
bool isSamSlot(const std::string& name)
{
    return name.find("SAM") != std::string::npos;
}

// A pcsc-lite call on the link's call thread, by the survey's deadline; nullopt when pcscd did
// not answer by then. What a call writes lives in shared storage, as the call may outlive it.
using CallBy = std::function<std::optional<long>(CallThread::Call)>;

// The context is written into shared storage, so a call that answers late writes there, not into a
// dead frame. `context` is set only on success.
std::optional<long> establishContext(const PcscCalls& pcsc, const CallBy& callBy,
                                     SCARDCONTEXT& context)
{
    auto established = std::make_shared<SCARDCONTEXT>(0);
    const PcscCalls* calls = &pcsc;
    const std::optional<long> result = callBy([calls, established] {
        return calls->establishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, established.get());
    });
    if (result && *result == SCARD_S_SUCCESS) {
        context = *established;
    }
    return result;
}

// The usual two-step query: first ask for the size, then fill a buffer of that size. The list is
// trimmed to the size the second call reports, and `names` is set only on success.
std::optional<long> listReaderNames(const PcscCalls& pcsc, SCARDCONTEXT handle,
                                    const CallBy& callBy, std::vector<std::string>& names)
{
    auto list = std::make_shared<std::vector<char>>();
    const PcscCalls* calls = &pcsc;
    const std::optional<long> result = callBy([calls, handle, list] {
        DWORD size = 0;
        long status = calls->listReaders(handle, nullptr, nullptr, &size);
        if (status != SCARD_S_SUCCESS) {
            return status;
        }
        list->assign(size, '\0');
        status = calls->listReaders(handle, nullptr, list->data(), &size);
        list->resize(std::min<std::size_t>(size, list->size()));
        return status;
    });
    if (result && *result == SCARD_S_SUCCESS) {
        names = readerNames(*list);
    }
    return result;
}

// Every named reader's state in one call, SCARD_STATE_UNKNOWN for each when the call fails.
std::optional<std::vector<DWORD>> readerStatesOf(const PcscCalls& pcsc, SCARDCONTEXT handle,
                                                 const CallBy& callBy,
                                                 const std::vector<std::string>& names)
{
    // The names live as long as the call may.
    struct States
    {
        std::vector<std::string> names;
        std::vector<SCARD_READERSTATE> states;
    };
    // Names and states are built on the thread inside one shared object, so every szReader points
    // into strings that live as long as the call. With UNAWARE and a zero timeout, getStatusChange
    // reports the current state at once.
    auto states = std::make_shared<States>();
    states->names = names;
    const PcscCalls* calls = &pcsc;
    const std::optional<long> result = callBy([calls, handle, states] {
        states->states.assign(states->names.size(), SCARD_READERSTATE{});
        for (std::size_t index = 0; index < states->names.size(); ++index) {
            states->states[index].szReader = states->names[index].c_str();
            states->states[index].dwCurrentState = SCARD_STATE_UNAWARE;
        }
        return calls->getStatusChange(handle, 0, states->states.data(),
                                      DWORD(states->states.size()));
    });
    if (!result) {
        return std::nullopt;
    }
    // A failed call still yields a list, each entry UNKNOWN, which problemOfState reports as
    // unreachable; nullopt means only that pcscd gave no answer in time.
    std::vector<DWORD> events(names.size(), SCARD_STATE_UNKNOWN);
    if (*result == SCARD_S_SUCCESS) {
        for (std::size_t index = 0; index < names.size(); ++index) {
            events[index] = states->states[index].dwEventState;
        }
    }
    return events;
}

// Either T=0 or T=1; the one pcscd picks comes back in `protocol` and becomes the transmit header.
constexpr DWORD kProtocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
// A card that another program reset between our connection and our hold is connected to anew,
// this many times at most.
constexpr int kHoldAttempts = 3;
const char* const kHeldElsewhere =
    "another program holds it (close it, or wait for its job to end)";

// Shared between a call and its caller. `atr` starts at full size and `atrSize` is both in and out
// for SCardStatus.
struct Connection
{
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    std::string reader;
    Bytes atr = Bytes(MAX_ATR_SIZE);
    DWORD atrSize = MAX_ATR_SIZE;
};

// Asks only for state, protocol and ATR (no reader name), resetting the buffer to full size first
// so that a reread after a reset has room. The ATR is trimmed to the size reported, capped at
// MAX_ATR_SIZE.
long readAtr(const PcscCalls& calls, Connection& connection)
{
    DWORD state = 0;
    DWORD protocol = 0;
    DWORD nameSize = 0;
    connection.atrSize = MAX_ATR_SIZE;
    connection.atr.resize(MAX_ATR_SIZE);
    const long status = calls.status(connection.card, nullptr, &nameSize, &state, &protocol,
                                     connection.atr.data(), &connection.atrSize);
    connection.atr.resize(std::min<std::size_t>(connection.atrSize, MAX_ATR_SIZE));
    return status;
}

// Connects to the card and holds it. pcscd keeps a connection waiting while another program
// holds the card, and pcsc-lite's SCardBeginTransaction asks again until that hold ends: both
// waits are what the link's call limit cuts short.
long holdCard(const PcscCalls& calls, SCARDCONTEXT context, Connection& connection)
{
    // Starting as RESET_CARD makes the loop run at least once, and it repeats only while
    // beginTransaction reports a reset, each time dropping the old handle first. Reset, reset,
    // success ends in success on the third try; three resets return SCARD_W_RESET_CARD with the
    // card still connected. A failed connect returns at once with card zero.
    long status = SCARD_W_RESET_CARD;
    for (int attempt = 0; attempt < kHoldAttempts && status == SCARD_W_RESET_CARD; ++attempt) {
        if (connection.card != 0) {
            calls.disconnect(connection.card, SCARD_LEAVE_CARD);
            connection.card = 0;
        }
        status = calls.connect(context, connection.reader.c_str(), SCARD_SHARE_SHARED, kProtocols,
                               &connection.card, &connection.protocol);
        if (status != SCARD_S_SUCCESS) {
            connection.card = 0;
            return status;
        }
        status = calls.beginTransaction(connection.card);
    }
    return status;
}

} // namespace

// No thread is made here; survey creates one each time it runs.
PcscLink::PcscLink(const PcscCalls& calls, std::chrono::milliseconds callLimit)
    : m_calls(calls), m_limit(callLimit)
{}

PcscLink::~PcscLink()
{
    close();
}

// The handle, context and open flag are copied into the clean-up and the members cleared.
// Resetting m_thread runs CallThread's destructor, which runs the clean-up at once when idle, or
// after the pending call when busy. Without a thread nothing is open, so there is nothing to hand
// over.
void PcscLink::close()
{
    if (!m_thread) {
        return;
    }
    // A call that never came back still holds the connection: its thread releases it later.
    const PcscCalls* calls = &m_calls;
    const SCARDHANDLE card = m_card;
    const SCARDCONTEXT context = m_context;
    const bool contextOpen = m_contextOpen;
    m_thread->setCleanUp([calls, card, context, contextOpen]() -> long {
        if (card != 0) {
            calls->disconnect(card, SCARD_LEAVE_CARD);
        }
        if (contextOpen) {
            calls->releaseContext(context);
        }
        return 0;
    });
    m_thread.reset();
    m_card = 0;
    m_contextOpen = false;
    m_context = 0;
}

// Maps pcsc-lite results onto the library's codes. A reset card or an invalid handle counts as no
// card; a sharing violation or a missing reader counts as no device.
std::int16_t PcscLink::statusOf(long result)
{
    switch (result) {
    case SCARD_S_SUCCESS:
        return ZELQOR_OK;
    case SCARD_E_NO_SMARTCARD:
    case SCARD_W_REMOVED_CARD:
    case SCARD_E_NOT_TRANSACTED:
    case SCARD_W_UNPOWERED_CARD:
    case SCARD_W_UNRESPONSIVE_CARD:
    case SCARD_W_RESET_CARD:
    case SCARD_E_INVALID_HANDLE:
        return ZELQOR_ERR_NO_CARD;
    case SCARD_E_TIMEOUT:
        return ZELQOR_ERR_TIMEOUT;
    case SCARD_E_SHARING_VIOLATION:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_READER_UNAVAILABLE:
    case SCARD_E_NO_READERS_AVAILABLE:
        return ZELQOR_ERR_NO_DEVICE;
    case SCARD_E_UNSUPPORTED_FEATURE:
        return ZELQOR_ERR_NOT_SUPPORTED;
    default:
        // pcscd gone (SCARD_E_NO_SERVICE, SCARD_F_COMM_ERROR), or a fault inside.
        return ZELQOR_ERR_IO;
    }
}

// Exclusive use is checked first, so a reader flagged both exclusive and unavailable reads as
// exclusive. Empty when neither applies.
std::string PcscLink::problemOfState(unsigned long flags)
{
    if ((flags & SCARD_STATE_EXCLUSIVE) != 0) {
        return "in exclusive use by another program (close it, or see: pcsc_scan)";
    }
    if ((flags & (SCARD_STATE_UNAVAILABLE | SCARD_STATE_UNKNOWN | SCARD_STATE_IGNORE)) != 0) {
        return "pcscd cannot reach the reader (plug it in again, or restart pcscd: sudo "
               "systemctl restart pcscd)";
    }
    return {};
}

// Each survey closes what came before and starts a new thread, so it opens a new context. callBy
// holds `deadline` by reference and is used only inside this function. The context is stored only
// once it was established, so close releases only a real one.
std::int16_t PcscLink::survey(std::vector<ReaderState>& readers, std::string& problem,
                              Deadline deadline)
{
    close();
    readers.clear();
    m_thread = std::make_unique<CallThread>();
    const CallBy callBy = [&](CallThread::Call job) { return call(std::move(job), deadline); };
    SCARDCONTEXT context = 0;
    std::optional<long> result = establishContext(m_calls, callBy, context);
    if (!result) {
        problem = "pcscd does not answer";
        return ZELQOR_ERR_TIMEOUT;
    }
    if (*result != SCARD_S_SUCCESS) {
        problem = *result == SCARD_E_NO_SERVICE
                      ? "pcscd is not running (install pcscd, then: sudo systemctl start pcscd)"
                      : "pcscd refused a connection";
        return ZELQOR_ERR_NO_DEVICE;
    }
    m_context = context;
    m_contextOpen = true;

    std::vector<std::string> names;
    result = listReaderNames(m_calls, m_context, callBy, names);
    if (!result) {
        problem = "pcscd does not answer";
        return ZELQOR_ERR_TIMEOUT;
    }
    // Having no readers is not a fault here: the result is OK with an empty list.
    if (*result == SCARD_E_NO_READERS_AVAILABLE) {
        return ZELQOR_OK;
    }
    if (*result != SCARD_S_SUCCESS) {
        problem = "pcscd could not list its readers";
        return statusOf(*result);
    }
    if (names.empty()) {
        return ZELQOR_OK;
    }
    const std::optional<std::vector<DWORD>> states =
        readerStatesOf(m_calls, m_context, callBy, names);
    if (!states) {
        problem = "pcscd does not answer";
        return ZELQOR_ERR_TIMEOUT;
    }
    // Readers keep pcscd's order, each with its event flags and SAM mark.
    for (std::size_t index = 0; index < names.size(); ++index) {
        readers.push_back({names[index], (*states)[index], isSamSlot(names[index])});
    }
    return ZELQOR_OK;
}

// `part` is matched as a substring, so an empty part picks the first non-SAM reader. m_reader is
// set even when the reader turns out to be exclusive, and among the states only EXCLUSIVE stops
// the open.
std::int16_t PcscLink::open(const std::string& part, std::string& problem, Deadline deadline)
{
    std::vector<ReaderState> readers;
    if (const std::int16_t status = survey(readers, problem, deadline); status != ZELQOR_OK) {
        return status;
    }
    const auto found = std::find_if(readers.begin(), readers.end(), [&](const ReaderState& reader) {
        return !reader.samSlot && reader.name.find(part) != std::string::npos;
    });
    if (found == readers.end()) {
        if (readers.empty()) {
            problem = "pcscd has no reader (plugged in? pcscd sees it with: pcsc_scan -r)";
        } else {
            std::vector<std::string> names;
            for (const ReaderState& reader : readers) {
                names.push_back(reader.name);
            }
            problem = (part.empty() ? std::string("no contactless reader")
                                    : "no reader named like \"" + part + "\"") +
                      "; the readers: " + joined(names);
        }
        return ZELQOR_ERR_NO_DEVICE;
    }
    m_reader = found->name;
    if ((found->flags & SCARD_STATE_EXCLUSIVE) != 0) {
        problem = problemOfState(found->flags);
        return ZELQOR_ERR_NO_DEVICE;
    }
    return ZELQOR_OK;
}

// Reads the state once, without waiting. In pcsc-lite the high 16 bits of dwEventState count the
// reader's events, and they are returned next to the presence bit.
Presence PcscLink::presence()
{
    auto state = std::make_shared<SCARD_READERSTATE>();
    auto name = std::make_shared<std::string>(m_reader);
    const PcscCalls* calls = &m_calls;
    const SCARDCONTEXT handle = m_context;
    const std::optional<long> result = call([calls, handle, state, name] {
        state->szReader = name->c_str();
        state->dwCurrentState = SCARD_STATE_UNAWARE;
        return calls->getStatusChange(handle, 0, state.get(), 1);
    });
    if (!result) {
        return Presence{ZELQOR_ERR_TIMEOUT, false, 0};
    }
    if (*result != SCARD_S_SUCCESS) {
        return Presence{statusOf(*result), false, 0};
    }
    return {ZELQOR_OK, (state->dwEventState & SCARD_STATE_PRESENT) != 0,
            unsigned(state->dwEventState >> 16)};
}

// A card already held is reset in place; otherwise it is connected to and held.
std::int16_t PcscLink::activateCard(Bytes& atr, std::string& problem)
{
    return m_card != 0 ? resetCard(atr) : takeCard(atr, problem);
}

// Reconnecting with SCARD_RESET_CARD keeps the same handle and then rereads the ATR. The protocol
// is updated even on failure, where the handle is dropped; a timeout leaves m_card as it was.
std::int16_t PcscLink::resetCard(Bytes& atr)
{
    auto connection = std::make_shared<Connection>();
    connection->card = m_card;
    const PcscCalls* calls = &m_calls;
    const std::optional<long> result = call([calls, connection]() -> long {
        // The hold outlasts the reset: pcscd takes it only from another program's handle.
        const long status = calls->reconnect(connection->card, SCARD_SHARE_SHARED, kProtocols,
                                             SCARD_RESET_CARD, &connection->protocol);
        return status != SCARD_S_SUCCESS ? status : readAtr(*calls, *connection);
    });
    if (!result) {
        return ZELQOR_ERR_TIMEOUT;
    }
    m_protocol = connection->protocol;
    if (*result != SCARD_S_SUCCESS) {
        dropCard();
        return statusOf(*result);
    }
    atr = connection->atr;
    return ZELQOR_OK;
}

// The two flags live in shared storage. `begun` tells which nullopt this is, and `waiting` is
// cleared by the late hand-back once it has run.
std::int16_t PcscLink::takeCard(Bytes& atr, std::string& problem)
{
    auto connection = std::make_shared<Connection>();
    connection->reader = m_reader;
    auto begun = std::make_shared<std::atomic<bool>>(false);
    auto waiting = std::make_shared<std::atomic<bool>>(true);
    const PcscCalls* calls = &m_calls;
    const SCARDCONTEXT context = m_context;
    const std::optional<long> result = call(
        [calls, context, connection, begun]() -> long {
            *begun = true;
            long status = holdCard(*calls, context, *connection);
            if (status == SCARD_S_SUCCESS) {
                status = readAtr(*calls, *connection);
            }
            if (status != SCARD_S_SUCCESS && connection->card != 0) {
                calls->disconnect(connection->card, SCARD_LEAVE_CARD);
                connection->card = 0;
            }
            return status;
        },
        Deadline::max(),
        // The hold came after this link stopped waiting: nobody would ever end it.
        [calls, connection, waiting]() -> long {
            if (connection->card != 0) {
                calls->disconnect(connection->card, SCARD_LEAVE_CARD);
            }
            *waiting = false;
            return 0;
        });
    // CallThread starts no job while an earlier one is still running, so `begun` stays false.
    if (!result && !*begun) {
        // A call before it had not come back yet.
        return ZELQOR_ERR_TIMEOUT;
    }
    // The job started but did not end in time; if it still gets the card, the ifLate step releases
    // it.
    if (!result) {
        m_lateWait = waiting;
        problem = "the card did not come free within " + std::to_string(m_limit.count()) +
                  " ms: " + kHeldElsewhere;
        return ZELQOR_ERR_NO_DEVICE;
    }
    // A sharing violation is reported with the same text as an exclusive state.
    if (*result == SCARD_E_SHARING_VIOLATION) {
        problem = problemOfState(SCARD_STATE_EXCLUSIVE);
        return ZELQOR_ERR_NO_DEVICE;
    }
    if (*result == SCARD_W_RESET_CARD) {
        problem = std::string("the card was reset by another program: ") + kHeldElsewhere;
        return ZELQOR_ERR_NO_DEVICE;
    }
    if (*result != SCARD_S_SUCCESS) {
        return statusOf(*result);
    }
    // Only now does the link own the handle; m_holds counts each successful hold.
    m_card = connection->card;
    m_protocol = connection->protocol;
    ++m_holds;
    atr = connection->atr;
    return ZELQOR_OK;
}

// m_card is cleared before the call, so even a timed-out disconnect leaves the link holding no
// card. The card is powered down.
std::int16_t PcscLink::powerDownCard()
{
    if (m_card == 0) {
        return ZELQOR_OK;
    }
    const PcscCalls* calls = &m_calls;
    const SCARDHANDLE card = m_card;
    m_card = 0;
    const std::optional<long> result =
        call([calls, card] { return calls->disconnect(card, SCARD_UNPOWER_CARD); });
    return result ? statusOf(*result) : ZELQOR_ERR_TIMEOUT;
}

// The card is left powered and the result is ignored; m_card is cleared first, as in
// powerDownCard.
void PcscLink::dropCard()
{
    if (m_card == 0) {
        return;
    }
    const PcscCalls* calls = &m_calls;
    const SCARDHANDLE card = m_card;
    m_card = 0;
    call([calls, card] { return calls->disconnect(card, SCARD_LEAVE_CARD); });
}

// The header uses the protocol from the last connect or reset. The last two reply bytes are the
// status word: {0x01, 0x02, 0x90, 0x00} gives data {0x01, 0x02} and 0x9000. A shorter reply is
// checked against the card's presence.
Answer PcscLink::transmit(const Bytes& apdu)
{
    if (m_card == 0) {
        return Answer{ZELQOR_ERR_NO_CARD, {}, 0};
    }
    struct Exchange
    {
        Bytes command;
        Bytes response = Bytes(kMaxResponse);
        DWORD size = kMaxResponse;
    };
    auto exchange = std::make_shared<Exchange>();
    exchange->command = apdu;
    const PcscCalls* calls = &m_calls;
    const SCARDHANDLE card = m_card;
    const SCARD_IO_REQUEST pci{m_protocol, sizeof(SCARD_IO_REQUEST)};
    const std::optional<long> result = call([calls, card, pci, exchange] {
        return calls->transmit(card, &pci, exchange->command.data(),
                               DWORD(exchange->command.size()), nullptr, exchange->response.data(),
                               &exchange->size);
    });
    if (!result) {
        return Answer{ZELQOR_ERR_TIMEOUT, {}, 0};
    }
    if (*result != SCARD_S_SUCCESS) {
        const std::int16_t status = statusOf(*result);
        // A result that means the card is gone also drops the handle, so the next activateCard
        // connects anew.
        if (status == ZELQOR_ERR_NO_CARD) {
            dropCard();
        }
        return Answer{status, {}, 0};
    }
    Bytes& response = exchange->response;
    response.resize(std::min<std::size_t>(exchange->size, kMaxResponse));
    if (response.size() < 2) {
        return Answer{cardGoneOrGarbled(), {}, 0};
    }
    const auto statusWord = std::uint16_t(response[response.size() - 2] << 8 | response.back());
    response.resize(response.size() - 2);
    return {ZELQOR_OK, std::move(response), statusWord};
}

// Tells a removed card from a garbled reply. Absent gives NO_CARD and drops the handle. Still
// present after the wait, a timeout of the wait, or any failure gives IO.
std::int16_t PcscLink::cardGoneOrGarbled()
{
    auto state = std::make_shared<SCARD_READERSTATE>();
    auto name = std::make_shared<std::string>(m_reader);
    const PcscCalls* calls = &m_calls;
    const SCARDCONTEXT handle = m_context;
    // The shorter of kCardLeavesWithin and half of m_limit, so the wait ends well before the
    // link's call limit.
    const auto wait = DWORD(std::min(kCardLeavesWithin, m_limit / 2).count());
    const std::optional<long> result = call([calls, handle, state, name, wait]() -> long {
        state->szReader = name->c_str();
        state->dwCurrentState = SCARD_STATE_UNAWARE;
        long status = calls->getStatusChange(handle, 0, state.get(), 1);
        if (status != SCARD_S_SUCCESS || (state->dwEventState & SCARD_STATE_PRESENT) == 0) {
            return status;
        }
        // pcscd still sees the card: wait for the change its next poll of the reader brings.
        state->dwCurrentState = state->dwEventState & ~DWORD(SCARD_STATE_CHANGED);
        status = calls->getStatusChange(handle, wait, state.get(), 1);
        return status == SCARD_E_TIMEOUT ? SCARD_S_SUCCESS : status;
    });
    if (!result || *result != SCARD_S_SUCCESS || (state->dwEventState & SCARD_STATE_PRESENT) != 0) {
        return ZELQOR_ERR_IO;
    }
    dropCard();
    return ZELQOR_ERR_NO_CARD;
}

// Sends the reader a control code through the held card when there is one. Otherwise it opens a
// direct connection, with no card or protocol, for the length of the call. The reply is read but
// dropped; only the mapped status is returned.
std::int16_t PcscLink::control(unsigned long code, const Bytes& command)
{
    auto message = std::make_shared<Bytes>(command);
    auto reader = std::make_shared<std::string>(m_reader);
    const PcscCalls* calls = &m_calls;
    const SCARDCONTEXT context = m_context;
    const SCARDHANDLE card = m_card;
    const std::optional<long> result = call([calls, context, card, code, message, reader] {
        SCARDHANDLE direct = 0;
        SCARDHANDLE target = card;
        if (target == 0) {
            DWORD protocol = 0;
            if (const long status = calls->connect(context, reader->c_str(), SCARD_SHARE_DIRECT, 0,
                                                   &direct, &protocol);
                status != SCARD_S_SUCCESS) {
                return status;
            }
            target = direct;
        }
        Bytes reply(kMaxResponse);
        DWORD received = 0;
        const long status =
            calls->control(target, DWORD(code), message->data(), DWORD(message->size()),
                           reply.data(), DWORD(reply.size()), &received);
        if (direct != 0) {
            calls->disconnect(direct, SCARD_LEAVE_CARD);
        }
        return status;
    });
    return result ? statusOf(*result) : ZELQOR_ERR_TIMEOUT;
}

} // namespace zelqor::pcsc
