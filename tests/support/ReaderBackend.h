#pragma once

// What stands behind COM1 in a test that runs on every backend the library drives: the
// end-to-end scenarios of tests/e2e and the library's backend suite of tests/zelqor/backends.
// ctest names the backend in the test's name. A new backend is one more class here, one more row
// in readerBackendNamed, one in tests/zelqor/backends/BackendCase.h and one more entry in
// OSTREL_E2E_BACKENDS.

#include "EmulatorProcess.h"
#include "ProcessEnvironment.h"
#ifdef OSTREL_TEST_PCSC
#include "PcscdProcess.h"
#endif

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ReaderBackend
{
public:
    virtual ~ReaderBackend() = default;

    // Why this backend cannot run on this machine (a tool missing, no root), or empty.
    virtual std::string unavailable() const { return {}; }
    // Puts a reader with its card behind COM1, for the connection about to be made; false when
    // it could not be started.
    virtual bool attach() = 0;
    // Takes the reader away once the case is over.
    virtual void detach() {}
    // Whether an unset ZELQOR_COM1 finds this reader by itself, as it finds a PC/SC reader.
    virtual bool foundUnnamed() const { return false; }
    // Whether the reader has increment and decrement commands; a PC/SC reader of no family
    // known to have them answers "not supported" instead.
    virtual bool hasValueCommands() const { return true; }

    // The card's options (the emulator's and pcsc-card's --uid, faults) for the cases from now
    // on; a reader whose card lives as long as the process takes none.
    virtual void setOptions(std::vector<std::string> options) { m_options = std::move(options); }
    // Takes the card out of the field, or puts it back; false where the card cannot leave.
    virtual bool takeCardOut() { return false; }
    virtual bool putCardBack() { return false; }

protected:
    std::vector<std::string> m_options;
};

// The library's simulated reader. Its card lives as long as the process, so a case leaves it as
// it found it, or changes a sector no other case of its program uses.
class SimulatorBackend : public ReaderBackend
{
public:
    bool attach() override { return ostrel::testing::setVariable("ZELQOR_COM1", "simulator"); }
};

// The libnfc backend on an emulated PN532 (tools/pn532-emulator), a new one for each case, so
// its card starts in delivery state.
class EmulatorBackend : public ReaderBackend
{
public:
    bool attach() override
    {
        m_emulator.emplace(m_options);
        return m_emulator->started() &&
               ostrel::testing::setVariable("ZELQOR_COM1", m_emulator->connstring());
    }
    void detach() override { m_emulator.reset(); }

    bool takeCardOut() override { return sendSignal(SIGUSR2); }
    bool putCardBack() override { return sendSignal(SIGUSR1); }

    ostrel::testing::EmulatorProcess& emulator() { return *m_emulator; }

private:
    bool sendSignal(int number)
    {
        if (!m_emulator) {
            return false;
        }
        m_emulator->signal(number);
        return true;
    }

    std::optional<ostrel::testing::EmulatorProcess> m_emulator;
};

#ifdef OSTREL_TEST_PCSC
// The virtual PC/SC readers, one of each family (and of the HID reader that takes the PC/SC
// form of the value commands), by the name pcscd gives them; the backend tells the family by it.
struct PcscReaderFamily
{
    const char* backend;
    const char* readerName;
    const char* dialect;
};

inline constexpr PcscReaderFamily kPcscReaderFamilies[] = {
    {"pcsc_acs", "ACS ACR122U PICC Interface", "acs"},
    {"pcsc_hid", "HID Global OMNIKEY 5022 Smart Card Reader", "hid"},
    {"pcsc_hid_5023", "HID Global OMNIKEY 5023 Smart Card Reader", "hid"},
    {"pcsc_identiv", "Identiv uTrust 3700 F CL Reader", "identiv"},
    {"pcsc_generic", "Virtual PCD", "generic"},
};

// The PC/SC backend on a virtual reader of one family (tools/pcsc-card behind a private pcscd),
// a new one for each case, so its card starts in delivery state.
class PcscBackend : public ReaderBackend
{
public:
    PcscBackend(std::string readerName, std::string dialect)
        : m_readerName(std::move(readerName)), m_dialect(std::move(dialect))
    {}

    std::string unavailable() const override
    {
        return ostrel::testing::PcscdProcess::missingTools();
    }

    bool attach() override
    {
        m_pcscd.emplace(m_readerName, cardOptions(m_options));
        return m_pcscd->started() && ostrel::testing::setVariable("ZELQOR_COM1", "pcsc");
    }
    void detach() override { m_pcscd.reset(); }
    bool foundUnnamed() const override { return true; }

    bool takeCardOut() override { return m_pcscd && m_pcscd->takeCardOut(); }
    bool putCardBack() override { return m_pcscd && m_pcscd->putCardBack(); }

    // The card's options in this reader's dialect.
    std::vector<std::string> cardOptions(const std::vector<std::string>& options) const
    {
        std::vector<std::string> all{"--dialect", m_dialect};
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }

    bool hasValueCommands() const override { return m_dialect != "generic"; }

    const std::string& dialect() const { return m_dialect; }
    ostrel::testing::PcscdProcess& pcscd() { return *m_pcscd; }

private:
    std::string m_readerName;
    std::string m_dialect;
    std::optional<ostrel::testing::PcscdProcess> m_pcscd;
};
#endif

// The backend of that name, or none.
inline std::unique_ptr<ReaderBackend> readerBackendNamed(std::string_view name)
{
#ifdef OSTREL_TEST_PCSC
    for (const PcscReaderFamily& family : kPcscReaderFamilies) {
        if (name == family.backend) {
            return std::make_unique<PcscBackend>(family.readerName, family.dialect);
        }
    }
#endif
    if (name == "simulator")
        return std::make_unique<SimulatorBackend>();
    if (name == "emulator")
        return std::make_unique<EmulatorBackend>();
    return nullptr;
}

// The names readerBackendNamed takes, for a usage line.
inline std::string readerBackendNames()
{
    std::string names = "simulator, emulator";
#ifdef OSTREL_TEST_PCSC
    for (const PcscReaderFamily& family : kPcscReaderFamilies) {
        names += std::string(", ") + family.backend;
    }
#endif
    return names;
}
