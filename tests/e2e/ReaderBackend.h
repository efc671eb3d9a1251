#pragma once

// What stands behind COM1 in an end-to-end case. The same scenario runs on every backend the
// library drives; ctest names the backend with the test program's --backend argument. A new
// backend is one more class here, one more row in readerBackendNamed and one more entry in
// OSTREL_E2E_BACKENDS.

#include "EmulatorProcess.h"
#ifdef OSTREL_E2E_PCSC
#include "PcscdProcess.h"
#endif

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

    // Puts a reader with its card behind COM1, for the window about to connect; false when it
    // could not be started.
    virtual bool attach() = 0;
    // Takes the reader away once the case is over.
    virtual void detach() {}
    // Whether an unset ZELQOR_COM1 finds this reader by itself, as it finds a PC/SC reader.
    virtual bool foundUnnamed() const { return false; }
};

// The library's simulated reader. Its card lives as long as the process, so a case leaves it as
// it found it, or changes a sector no other case of its program uses.
class SimulatorBackend : public ReaderBackend
{
public:
    bool attach() override { return ::setenv("ZELQOR_COM1", "simulator", 1) == 0; }
};

// The libnfc backend on an emulated PN532 (tools/pn532-emulator), a new one for each case, so
// its card starts in delivery state.
class EmulatorBackend : public ReaderBackend
{
public:
    // The emulator's options (cards, faults) for the cases from now on.
    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }

    bool attach() override
    {
        m_emulator.emplace(m_options);
        return m_emulator->started() &&
               ::setenv("ZELQOR_COM1", m_emulator->connstring().c_str(), 1) == 0;
    }
    void detach() override { m_emulator.reset(); }

    ostrel::testing::EmulatorProcess& emulator() { return *m_emulator; }

private:
    std::vector<std::string> m_options;
    std::optional<ostrel::testing::EmulatorProcess> m_emulator;
};

#ifdef OSTREL_E2E_PCSC
// The PC/SC backend on a virtual reader of one family (tools/pcsc-card behind a private pcscd),
// a new one for each case, so its card starts in delivery state.
class PcscBackend : public ReaderBackend
{
public:
    PcscBackend(std::string readerName, std::string dialect)
        : m_readerName(std::move(readerName)), m_dialect(std::move(dialect))
    {}

    // The card's options (faults) for the cases from now on.
    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }

    bool attach() override
    {
        std::vector<std::string> options{"--dialect", m_dialect};
        options.insert(options.end(), m_options.begin(), m_options.end());
        m_pcscd.emplace(m_readerName, options);
        return m_pcscd->started() && ::setenv("ZELQOR_COM1", "pcsc", 1) == 0;
    }
    void detach() override { m_pcscd.reset(); }
    bool foundUnnamed() const override { return true; }

    ostrel::testing::PcscdProcess& pcscd() { return *m_pcscd; }

private:
    std::string m_readerName;
    std::string m_dialect;
    std::vector<std::string> m_options;
    std::optional<ostrel::testing::PcscdProcess> m_pcscd;
};
#endif

// The backend of that name, or none.
inline std::unique_ptr<ReaderBackend> readerBackendNamed(std::string_view name)
{
#ifdef OSTREL_E2E_PCSC
    if (name == "pcsc_acs")
        return std::make_unique<PcscBackend>("ACS ACR122U PICC Interface", "acs");
    if (name == "pcsc_hid")
        return std::make_unique<PcscBackend>("HID Global OMNIKEY 5022 Smart Card Reader", "hid");
    if (name == "pcsc_identiv")
        return std::make_unique<PcscBackend>("Identiv uTrust 3700 F CL Reader", "identiv");
#endif
    if (name == "simulator")
        return std::make_unique<SimulatorBackend>();
    if (name == "emulator")
        return std::make_unique<EmulatorBackend>();
    return nullptr;
}
