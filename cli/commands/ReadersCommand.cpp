// readers: every reader the library sees, without a byte sent unless --probe.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/ReaderAdvice.h"
#include "jobs/CardReader.h"
#include "reader/zelqor.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace cli {
namespace {

using nlohmann::json;

struct ReadersOptions
{
    bool probe = false;
};

// Opens the reader `mapping` names once, to see whether one answers there.
std::string probed(const std::string& mapping)
{
    ::setenv("ZELQOR_COM1", mapping.c_str(), 1);
    const jobs::Status status = rc_init(1, 115200);
    rc_exit();
    return status == ZELQOR_OK ? "a reader answers" : jobs::statusText(status);
}

// What one listed reader's state is, in a word or the library's own line. Only the reader
// --reader names is ever opened here, and only with --probe: the listing itself sends nothing
// anywhere.
std::string readerState(const zelqor_reader& reader, bool probe)
{
    if (reader.probed == 0 && probe) {
        return probed(reader.mapping);
    }
    return reader.status == ZELQOR_OK && reader.probed != 0 ? "ready"
                                                            : withPcscdAdvice(reader.problem);
}

std::vector<zelqor_reader> listedReaders()
{
    std::uint16_t total = 0;
    if (const jobs::Status status = rc_list_readers(nullptr, 0, &total); status != ZELQOR_OK) {
        throw Failure(kReaderError, std::string("readers: ") + jobs::statusText(status));
    }
    std::vector<zelqor_reader> found(total);
    std::uint16_t listed = 0;
    if (const jobs::Status status = rc_list_readers(found.data(), total, &listed);
        status != ZELQOR_OK) {
        throw Failure(kReaderError, std::string("readers: ") + jobs::statusText(status));
    }
    // A reader plugged in between the two calls waits for the next run.
    found.resize(std::min(listed, total));
    return found;
}

// The reader COM1 takes: its mapping, else (with COM1 unset) the first usable reader listed,
// never a serial line; empty for none.
std::string takenReader(const std::string& com1, const std::vector<zelqor_reader>& found)
{
    const auto firstUsable = std::find_if(found.begin(), found.end(), [](const zelqor_reader& r) {
        return r.status == ZELQOR_OK && r.probed != 0;
    });
    return !com1.empty() ? com1 : firstUsable != found.end() ? firstUsable->mapping : "";
}

class ReadersCommand : public Command
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_flag("--probe", m_options.probe,
                         "open the serial line --reader names, to see whether a reader answers "
                         "(sends frames to it)");
    }
    int run(const SharedOptions& shared) override;

private:
    json listed(const SharedOptions& shared, const std::vector<zelqor_reader>& found,
                const std::string& com1, const std::string& taken) const;

    ReadersOptions m_options;
};

int ReadersCommand::run(const SharedOptions& shared)
{
    const std::vector<zelqor_reader> found = listedReaders();
    // A copy: probing a serial line sets ZELQOR_COM1 for a moment.
    const char* variable = std::getenv("ZELQOR_COM1");
    const std::optional<std::string> mapped =
        variable ? std::optional<std::string>(variable) : std::nullopt;
    const std::string com1 = mapped.value_or("");
    const std::string taken = takenReader(com1, found);
    if (m_options.probe && (com1.empty() || com1 == "simulator")) {
        throw Failure(kBadInput, "readers --probe opens only the port --reader names: give it, "
                                 "e.g. --reader /dev/ttyUSB0");
    }
    if (!shared.json) {
        std::cout << "COM1: "
                  << (!com1.empty()   ? com1
                      : taken.empty() ? "not set, and no usable reader found"
                                      : "not set: " + taken)
                  << "\n";
    }
    const json list = listed(shared, found, com1, taken);
    if (mapped) {
        ::setenv("ZELQOR_COM1", mapped->c_str(), 1);
    } else {
        ::unsetenv("ZELQOR_COM1");
    }
    if (shared.json) {
        for (const json& reader : list) {
            std::cout << reader.dump() << "\n";
        }
        std::cout << std::flush;
    } else if (found.empty() && com1 != "simulator") {
        std::cout << "no reader found: plug one in, or name it with --reader (pcsc, a libnfc "
                     "connstring, a device path)\n";
    }
    return kSuccess;
}

// Each reader as a line, or gathered for JSON; the simulator first when COM1 names it.
json ReadersCommand::listed(const SharedOptions& shared, const std::vector<zelqor_reader>& found,
                            const std::string& com1, const std::string& taken) const
{
    json list = json::array();
    if (com1 == "simulator") {
        list.push_back({{"backend", "simulator"},
                        {"reader", "simulator"},
                        {"name", "the built-in simulated reader"},
                        {"usable", true},
                        {"state", "ready"},
                        {"com1", true}});
        if (!shared.json) {
            std::cout << "simulator (the built-in simulated reader): ready\n";
        }
    }
    for (const zelqor_reader& reader : found) {
        const std::string state = readerState(reader, m_options.probe && reader.mapping == com1);
        list.push_back({{"backend", reader.backend},
                        {"reader", reader.mapping},
                        {"name", reader.name},
                        {"usable", reader.status == ZELQOR_OK && reader.probed != 0},
                        {"probed", reader.probed != 0 || m_options.probe},
                        {"state", state},
                        {"com1", taken == reader.mapping}});
        if (!shared.json) {
            std::cout << reader.mapping << " (" << reader.backend << ", " << reader.name
                      << "): " << state << (taken == reader.mapping ? "  <- COM1" : "") << "\n";
        }
    }
    if (m_options.probe && std::none_of(found.begin(), found.end(), [&](const zelqor_reader& r) {
            return r.mapping == com1;
        })) {
        // Named but not listed, as a line outside /dev's usual names: probed all the same.
        const std::string state = probed(com1);
        list.push_back({{"backend", "as named"},
                        {"reader", com1},
                        {"name", "the port --reader names"},
                        {"usable", state == "a reader answers"},
                        {"probed", true},
                        {"state", state},
                        {"com1", true}});
        if (!shared.json) {
            std::cout << com1 << " (named): " << state << "  <- COM1\n";
        }
    }
    return list;
}

} // namespace

CommandRow readersCommand()
{
    return {"readers",
            "every reader the library sees, its backend, and why one cannot be used",
            {{"readers", "each reader with what --reader takes to name it, and the one COM1 "
                         "takes; nothing is sent to any of them"},
             {"--json readers", "the same as one JSON object a reader, a line each, for scripts"},
             {"--reader /dev/ttyUSB0 readers --probe",
              "also open that serial line, and no other, to see whether a reader answers"}},
            [] { return std::make_unique<ReadersCommand>(); }};
}

} // namespace cli
