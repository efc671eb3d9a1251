#pragma once

// A second implementation of the reader interface for tests: it journals every call with its
// arguments and the log pane's line count at that moment, and answers as the test scripts it.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ReaderCall
{
    std::string name;               // "rc_read", "_lib_ver", ...
    std::vector<std::int64_t> args; // integer arguments in call order; for a serial number
                                    // pointer, the value it held on entry
    std::vector<std::uint8_t> data; // bytes behind a buffer argument on entry: 16 for blocks
                                    // and the version buffer, 6 for keys
    const void* pointer = nullptr;  // the buffer argument itself
    int logLines = -1;              // log pane line count when the call was made
};

class RecordingReader
{
public:
    static RecordingReader& instance();

    // Forgets the journal and every scripted answer.
    void reset();

    const std::vector<ReaderCall>& calls() const { return m_calls; }
    std::vector<std::string> callNames() const;
    std::vector<ReaderCall> callsNamed(const std::string& name) const;
    int count(const std::string& name) const;

    // Results: queued ones are used first, one per call, then the default (initially 0).
    void setDefaultResult(const std::string& name, std::int16_t status);
    void queueResults(const std::string& name, std::vector<std::int16_t> statuses);

    // What rc_card and rc_anticoll store, what rc_read stores per address, what _lib_ver writes.
    void setSerialNumber(std::uint32_t serial) { m_serial = serial; }
    void setBlock(std::uint8_t address, const std::array<std::uint8_t, 16>& bytes);
    void setVersionBytes(const std::array<char, 16>& bytes) { m_version = bytes; }
    void setVersion(const std::string& text);

    // When set, failing calls still fill their output buffers, so a test can tell that the
    // program did not show what a failed call left behind.
    void setFillOutputsOnFailure(bool fill) { m_fillOnFailure = fill; }

    // Counts the log pane's lines; called at every call.
    void setLogLineCounter(std::function<int()> counter) { m_lineCounter = std::move(counter); }

    // Used by the C entry points.
    std::int16_t record(ReaderCall call);
    bool fillsOutput(std::int16_t status) const { return status == 0 || m_fillOnFailure; }
    std::uint32_t serialNumber() const { return m_serial; }
    std::array<std::uint8_t, 16> block(std::uint8_t address) const;
    const std::array<char, 16>& versionBytes() const { return m_version; }

private:
    RecordingReader();

    std::vector<ReaderCall> m_calls;
    std::map<std::string, std::int16_t> m_defaults;
    std::map<std::string, std::deque<std::int16_t>> m_queued;
    std::uint32_t m_serial = 0;
    std::map<std::uint8_t, std::array<std::uint8_t, 16>> m_blocks;
    std::array<char, 16> m_version{};
    bool m_fillOnFailure = false;
    std::function<int()> m_lineCounter;
};
