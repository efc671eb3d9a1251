// The PC/SC link: the APDUs libzelqor's PC/SC backend sends for each command in each reader
// family's dialect, counted in the log of tools/pcsc-card behind a private pcscd, against the
// least the dialect allows; and a whole-card read through the library against nfc-pcsc (npm)
// reading the same 64 blocks on the same virtual reader, in the same run.

#include "BenchSupport.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"
#include "mifare/ValueBlock.h"
#include "reader/zelqor.h"
#include "tests/support/PcscdProcess.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>

namespace {

// Goal for the whole-card read: the library's median time at most this share of nfc-pcsc's.
constexpr double kMostRatio = 0.8;
// Odd, so the median is the fifth of the nine sorted times.
constexpr int kRunsEach = 9;
// Key-type argument that rc_load_key receives along with each sector's factory key.
constexpr std::uint8_t kTypedKeyA = 2;

struct Family
{
    // Passed to the card tool as --dialect, and names the family's benchmark, e.g.
    // "pcsc/apdus/generic".
    const char* dialect;
    const char* readerName;
    // False skips the increment command for this family, and its table cell reads "none".
    bool valueCommands;
};

const Family kFamilies[] = {
    {"acs", "ACS ACR122U PICC Interface", true},
    {"hid", "HID Global OMNIKEY 5022 Smart Card Reader", true},
    {"identiv", "Identiv uTrust 3700 F CL Reader", true},
    {"generic", "Virtual PCD", false},
};

bool ok(std::int16_t status)
{
    return status == ZELQOR_OK;
}

bool requestCard()
{
    std::uint32_t serial = 0;
    // Mode 0; the serial the call reports is not used.
    return ok(rc_card(0, &serial));
}

bool openSector(int sector)
{
    return ok(rc_load_key(kTypedKeyA, std::uint8_t(sector), mifare::kFactoryKey.data()));
}

// Stops at the first failing step; a sector's key is loaded at its first block, e.g. with four
// blocks per sector, block 4 opens sector 1 before blocks 4 to 7 are read.
bool readCard()
{
    bool read = requestCard();
    mifare::Block data{};
    for (std::size_t block = 0; block < mifare::kBlockCount && read; ++block) {
        if (block % mifare::kBlocksPerSector == 0) {
            read = openSector(int(mifare::sectorOf(block)));
        }
        read = read && ok(rc_read(std::uint8_t(block), data.data()));
    }
    return read;
}

// The least APDUs for each command: GET DATA for the UID (the reader connects the card
// itself); one GENERAL AUTHENTICATE, and one LOAD KEYS the first time a key goes to its slot;
// a READ BINARY a block, an UPDATE BINARY and the READ BINARY that verifies it; one value
// command with the two reads that verify it.
struct LinkCommand
{
    // Row label; the command's index in the list names its counter, "apdus" plus the index.
    const char* name;
    // The fewest APDUs the command could send; the row is met when every counted family is at or
    // below it.
    int least;
    std::function<bool()> run;
    // Runs before counting starts, so its APDUs are not charged to the command.
    std::function<bool()> prepare = [] { return true; };
    // True only for the increment, which the generic family skips.
    bool needsValueCommands = false;
};

const std::vector<LinkCommand>& linkCommands()
{
    // Built once; apdus and printTable walk the same order, so counter "apdusN" and table row N
    // are the same command.
    static const std::vector<LinkCommand> kCommands{
        {"card request (rc_card mode 0)", 1, [] { return requestCard(); }},
        {"authentication, key in its slot", 1, [] { return openSector(2); }},
        {"block read", 1,
         [] {
             mifare::Block data{};
             return ok(rc_read(4, data.data()));
         }},
        {"block write + read-back", 2,
         [] {
             const mifare::Block data{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
             return ok(rc_write(5, data.data()));
         }},
        {"increment + reads before, after", 3, [] { return ok(rc_increment(6, 1)); },
         [] { return ok(rc_write(6, mifare::makeValueBlock(100, 6).data())); }, true},
        {"sector read as the data page", 6,
         [] {
             mifare::Block data{};
             // Least 6: the card request, the authentication, and one read per block from 4 to
             // sector 1's trailer, four reads when the trailer is block 7.
             bool read = requestCard() && openSector(1);
             for (std::size_t block = 4; block <= mifare::trailerOf(1) && read; ++block) {
                 read = ok(rc_read(std::uint8_t(block), data.data()));
             }
             return read;
         }},
        {"whole card on a new connection",
         1 + 1 + int(mifare::kSectorCount * (1 + mifare::kBlocksPerSector)),
         [] { return readCard(); },
         [] {
             // Reconnects in prepare, so the new connection's set-up APDUs fall outside the count
             // and the read starts on a fresh connection.
             rc_exit();
             return ok(rc_init(1, 115200));
         }},
    };
    return kCommands;
}

void apdus(benchmark::State& state, const Family& family)
{
    // A private pcscd with one virtual reader named for the family, running the card tool in its
    // dialect; if it does not start, the family is skipped with the reason it gives.
    ostrel::testing::PcscdProcess pcscd(family.readerName, {"--dialect", family.dialect});
    if (!pcscd.started()) {
        state.SkipWithError(pcscd.problem().c_str());
        return;
    }
    ::setenv("ZELQOR_COM1", "pcsc", 1);
    for (auto _ : state) {
        if (!ok(rc_init(1, 115200))) {
            state.SkipWithError("rc_init failed on the virtual reader");
            return;
        }
        for (std::size_t index = 0; index < linkCommands().size(); ++index) {
            const LinkCommand& command = linkCommands()[index];
            if (command.needsValueCommands && !family.valueCommands) {
                continue;
            }
            // The card request, sector 1's authentication and the prepare step run before the
            // count is taken, so each command is counted on a connected card with a key already
            // loaded.
            const bool ready = requestCard() && openSector(1) && command.prepare();
            const std::size_t before = pcscd.apdusReceived().size();
            const bool ran = ready && command.run();
            // The APDUs the tool logged between the two readings are the ones the command sent.
            const std::size_t sent = pcscd.apdusReceived().size() - before;
            if (!ran) {
                // The first failure ends the family: the connection is closed and no later command
                // is counted.
                state.SkipWithError((std::string(command.name) + " failed").c_str());
                rc_exit();
                return;
            }
            // Example: the block read sending one READ BINARY sets apdus2 to 1.
            state.counters["apdus" + std::to_string(index)] = double(sent);
        }
        rc_exit();
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Upper middle for an even count; empty gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

// nfc-pcsc's whole-card reads, as its own clock measures them inside node.
std::optional<std::vector<double>> nfcPcscReads(int runs)
{
    // One node run that reads the card `runs` times, given this process's PCSCLITE_CSOCK_NAME and
    // the folder holding the nfc-pcsc module, stopped after 60 seconds.
    const auto run =
        ostrel::testing::runTool({"node", OSTREL_PCSC_READ_CARD_JS, std::to_string(runs)},
                                 {{"PCSCLITE_CSOCK_NAME", std::getenv("PCSCLITE_CSOCK_NAME")},
                                  {"NODE_PATH", OSTREL_NFC_PCSC_MODULES}},
                                 std::chrono::seconds(60));
    // A non-zero exit gives nothing rather than partial times.
    if (run.exitCode != 0)
        return std::nullopt;
    std::vector<double> times;
    const std::regex number(R"([0-9]+\.?[0-9]*)");
    // Every number in the output is taken as milliseconds, e.g. "812.5" becomes 0.8125 s.
    for (std::sregex_iterator at(run.out.begin(), run.out.end(), number), end; at != end; ++at)
        times.push_back(std::stod(at->str()) / 1000);
    return times;
}

void wholeCard(benchmark::State& state)
{
    // The same setup as the apdus benchmark, for the first family only.
    ostrel::testing::PcscdProcess pcscd("ACS ACR122U PICC Interface", {"--dialect", "acs"});
    if (!pcscd.started()) {
        state.SkipWithError(pcscd.problem().c_str());
        return;
    }
    ::setenv("ZELQOR_COM1", "pcsc", 1);
    std::vector<double> ours, theirs;
    double ourApdus = 0;
    double theirApdus = 0;
    for (auto _ : state) {
        // Nine rounds, each the library's read and then nfc-pcsc's, on the same card and reader.
        for (int run = 0; run < kRunsEach; ++run) {
            // Both on one connection, from the card's request (theirs: the card event) on.
            if (!ok(rc_init(1, 115200))) {
                state.SkipWithError("rc_init failed on the virtual reader");
                return;
            }
            std::size_t before = pcscd.apdusReceived().size();
            // Timed from the card request that readCard sends first to its last block read.
            const double start = bench::monotonicSeconds();
            if (!readCard()) {
                state.SkipWithError("the library did not read the card");
                return;
            }
            ours.push_back(bench::monotonicSeconds() - start);
            // Overwritten each round, so the counter holds the last round's APDUs.
            ourApdus = double(pcscd.apdusReceived().size() - before);
            // Closes the library's connection before node takes the reader.
            rc_exit();
            before = pcscd.apdusReceived().size();
            const std::optional<std::vector<double>> read = nfcPcscReads(1);
            // Exactly one time is expected, since one read was asked for.
            if (!read || read->size() != 1) {
                state.SkipWithError("nfc-pcsc did not read the card (npm install nfc-pcsc@0.8.1 "
                                    "into the folder OSTREL_NFC_PCSC_MODULES names)");
                return;
            }
            theirs.push_back(read->front());
            // nfc-pcsc's own GET DATA on the card event counts with its reads.
            theirApdus = double(pcscd.apdusReceived().size() - before);
        }
    }
    // Medians are taken after all rounds; a skipped run returns before reaching them.
    state.counters["ours_seconds"] = median(ours);
    state.counters["theirs_seconds"] = median(theirs);
    state.counters["ours_apdus"] = ourApdus;
    state.counters["theirs_apdus"] = theirApdus;
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("PC/SC link: libzelqor's PC/SC backend on tools/pcsc-card behind a private "
                       "pcscd (vpcd), APDUs against each dialect's least, and a whole-card read "
                       "against nfc-pcsc (same run)",
                       {"measure", "ACS", "HID", "Identiv", "generic", "least", "met"});
    // The row index matches the "apdusN" counter the apdus benchmark set for that command.
    for (std::size_t index = 0; index < linkCommands().size(); ++index) {
        const LinkCommand& command = linkCommands()[index];
        std::vector<std::string> row{command.name};
        bool met = true;
        bool known = false;
        for (const Family& family : kFamilies) {
            const bench::Result* result = results.find(std::string("pcsc/apdus/") + family.dialect);
            // A default iterator when there is no result; the check below tests result first, so
            // it is never compared.
            const auto counter = result ? result->counters.find("apdus" + std::to_string(index))
                                        : decltype(result->counters.end()){};
            if (!result || counter == result->counters.end()) {
                // "none" marks a command the family does not support; "-" a count that is missing.
                row.push_back(command.needsValueCommands && !family.valueCommands ? "none" : "-");
                continue;
            }
            known = true;
            // Example: a family sending 2 against a least of 1 makes the row unmet; a row with no
            // counts at all is unknown.
            met = met && counter->second <= command.least;
            row.push_back(bench::formatNumber(counter->second, 0));
        }
        row.push_back(std::to_string(command.least));
        row.push_back(bench::verdict(known, met));
        table.addRow(row);
    }
    const bench::Result* whole = results.find("pcsc/whole_card");
    if (whole && whole->counters.count("ours_seconds")) {
        // Ratio of the two medians, e.g. 0.40 s over 0.60 s gives 0.67, within the goal.
        const double ratio =
            whole->counters.at("ours_seconds") / whole->counters.at("theirs_seconds");
        table.addRow({"whole-card read, ours / nfc-pcsc (ACS)",
                      bench::formatSeconds(whole->counters.at("ours_seconds")) + ", " +
                          bench::formatNumber(whole->counters.at("ours_apdus"), 0) + " APDUs",
                      bench::formatSeconds(whole->counters.at("theirs_seconds")) + ", " +
                          bench::formatNumber(whole->counters.at("theirs_apdus"), 0) + " APDUs",
                      "ratio " + bench::formatNumber(ratio, 2), "",
                      "≤ " + bench::formatNumber(kMostRatio, 1),
                      bench::verdict(true, ratio <= kMostRatio)});
    } else {
        table.addRow({"whole-card read, ours / nfc-pcsc (ACS)", "-", "-", "-", "", "≤ 0.8", "-"});
    }
    table.addNote("none: the generic dialect has no value command; the library answers "
                  "ZELQOR_ERR_NOT_SUPPORTED without a read-modify-write.");
    table.addNote("whole card: medians of " + std::to_string(kRunsEach) +
                  " reads each, in turns, each on one connection from the card's request on "
                  "(nfc-pcsc by node's clock from its card event); nfc-pcsc loads the key again "
                  "before every authentication.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    // Captures each family by reference; kFamilies is a static array, so it outlives the
    // registered benchmarks.
    for (const Family& family : kFamilies) {
        benchmark::RegisterBenchmark((std::string("pcsc/apdus/") + family.dialect).c_str(),
                                     [&family](benchmark::State& state) { apdus(state, family); })
            ->Iterations(1);
    }
    // Iterations(1): the benchmark repeats its reads itself and reports medians.
    benchmark::RegisterBenchmark("pcsc/whole_card", wholeCard)->Iterations(1);
    bench::CollectingReporter reporter;
    if (!bench::runAll(argc, argv, reporter))
        return 1;
    printTable(reporter);
    return 0;
}
