// ostrel-card: whole-card jobs from the command line, on any reader the library drives.
#include "StderrCapture.h"
#include "jobs/AccessRules.h"
#include "jobs/FileFormats.h"
#include "jobs/KeySearch.h"
#include "jobs/PlanRun.h"
#include "jobs/SecretMemory.h"
#include "mifare/HexText.h"

#include "reader/zelqor.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

using namespace jobs;
using nlohmann::json;

// Documented in the man page; scripts rely on them.
enum ExitCode : int
{
    kSuccess = 0,
    kPartial = 1,
    kRefused = 2,
    kNoCard = 3,
    kReaderError = 4,
    kBadInput = 5,
};

struct Settings
{
    std::string reader;
    bool json = false;
    bool each = false;
    std::vector<std::string> keyFiles;
    std::string keyMap;
    std::string output;
    std::string format;
    std::string fill;
    bool merge = false;
    std::string save;
    std::string input;
    std::string second;
    std::string toFormat;
    bool dryRun = false;
    bool allowPermanent = false;
    std::string accessHex;
    std::vector<std::string> conditions;
    std::string generalByte = "69";
    bool probe = false;
};

class Failure : public std::runtime_error
{
public:
    Failure(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    g_interrupted = true;
}

// A bar on stderr while a job runs, only where a person watches.
class ProgressBar
{
public:
    ProgressBar(const char* what, bool shown) : m_what(what), m_shown(shown) {}
    ~ProgressBar() { finish(); }
    Progress callback()
    {
        if (!m_shown) {
            return {};
        }
        return [this](std::size_t done, std::size_t total) { draw(done, total); };
    }
    void finish()
    {
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            m_drawn = false;
        }
    }

private:
    void draw(std::size_t done, std::size_t total)
    {
        constexpr std::size_t kWidth = 32;
        const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
        std::fprintf(stderr, "\r%s [%s%s] %zu/%zu", m_what, std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), done, total);
        std::fflush(stderr);
        m_drawn = true;
    }
    const char* m_what;
    bool m_shown;
    bool m_drawn = false;
};

// Why no job could start on a card.
int exitForStatus(Status status)
{
    return status == ZELQOR_ERR_NO_CARD || status == ZELQOR_ERR_NOT_1K ? kNoCard : kReaderError;
}

// A card that goes away once the job has begun is no "no card": the job is cut off.
constexpr int kCutOff = kReaderError;

std::string uidText(const CardFacts& identity)
{
    return identity.uid.empty() ? "?" : mifare::hexOf(identity.uid.data(), identity.uid.size());
}

const DumpFormat* chosenFormat(const std::string& name)
{
    if (name.empty()) {
        return nullptr;
    }
    const DumpFormat* format = formatNamed(name);
    if (!format) {
        throw Failure(kBadInput, "--format " + name + ": not one of " + formatNamesText());
    }
    return format;
}

std::uint8_t fillByte(const std::string& text)
{
    const auto bytes = mifare::bytesOfHex(text);
    if (!bytes || bytes->size() != 1) {
        throw Failure(kBadInput, "--fill " + text + ": not one byte of hex, e.g. 00");
    }
    return (*bytes)[0];
}

// Keys given (a saved map, the keys of a file to restore), then the key files, then the built-in
// ones: a file named for the job is likelier to hold the card's keys (mfoc -f goes first too),
// and the usual dictionaries begin with the well-known keys anyway.
std::vector<Key> candidateKeys(const Settings& settings, const std::vector<Key>& first)
{
    std::vector<Key> keys = first;
    if (!settings.keyMap.empty()) {
        const KeyMap map = parseKeyMap(readWholeFile(settings.keyMap), settings.keyMap);
        for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
            for (const auto& key : {map.a[sector], map.b[sector]}) {
                if (key) {
                    keys.push_back(*key);
                }
            }
        }
    }
    for (const std::string& file : settings.keyFiles) {
        const auto fromFile = loadDictionary(file);
        keys.insert(keys.end(), fromFile.begin(), fromFile.end());
    }
    for (const KnownKey& known : wellKnownKeys()) {
        keys.push_back(known.key);
    }
    return uniqueKeys(std::move(keys));
}

json keyMapJson(const KeyMap& map)
{
    json sectors = json::array();
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        const auto shown = [](const std::optional<Key>& key) {
            return key ? json(mifare::hexOf(*key)) : json(nullptr);
        };
        sectors.push_back(
            {{"sector", sector}, {"keyA", shown(map.a[sector])}, {"keyB", shown(map.b[sector])}});
    }
    return sectors;
}

// The library's lines, without the "zelqor: " before each, joined by "; ": its reason for a
// reader it could not open becomes part of ostrel-card's own line, so an error stays one line.
std::string libraryReason(const std::string& written)
{
    std::string reason;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        std::string_view part(line);
        if (part.starts_with("zelqor: ")) {
            part.remove_prefix(8);
        }
        if (!part.empty()) {
            reason += (reason.empty() ? "" : "; ") + std::string(part);
        }
    }
    return reason;
}

// One card in the field, found and ready; the reader stays connected for the job.
class Session
{
public:
    ~Session() { m_reader.disconnect(); }

    void connect()
    {
        ostrel::StderrCapture libraryLines;
        const Status status = m_reader.connect();
        const std::string said = libraryReason(libraryLines.text());
        if (status != ZELQOR_OK) {
            throw Failure(kReaderError, std::string("reader: cannot connect: ") +
                                            statusText(status) +
                                            (said.empty() ? readerNote() : ": " + said));
        }
        if (!said.empty()) {
            std::fprintf(stderr, "ostrel-card: %s\n", said.c_str());
        }
    }
    // Waits for a card with --each (halted cards stay asleep), else asks once.
    CardFacts card(bool wait)
    {
        CardFacts identity;
        while (true) {
            const Status status = m_reader.activate(!wait, identity);
            if (status == ZELQOR_OK) {
                return identity;
            }
            if (!wait || status != ZELQOR_ERR_NO_CARD || g_interrupted) {
                throw Failure(exitForStatus(status),
                              std::string("card: ") + statusText(status) +
                                  (status == ZELQOR_ERR_NO_CARD ? " in the reader's field" : ""));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    CardReader& reader() { return m_reader; }

private:
    std::string readerNote() const
    {
        const char* mapped = std::getenv("ZELQOR_COM1");
        return std::string(" (reader ") +
               (mapped && *mapped ? mapped : "the first one found, as ZELQOR_COM1 is not set") +
               "; name one with --reader)";
    }
    ZelqorReader m_reader;
};

struct JobResult
{
    int code = kSuccess;
    std::string line; // the one-line summary, also printed with --each
    json data = json::object();
};

bool terminalProgress(const Settings& settings)
{
    return !settings.json && ::isatty(STDERR_FILENO) != 0;
}

// With `image`, the search reads the card in the same sessions.
KeySearch searchKeys(Session& session, const Settings& settings, const std::vector<Key>& first,
                     CardImage* image = nullptr)
{
    ProgressBar bar(image ? "read" : "keys", terminalProgress(settings));
    KeySearch search =
        findKeys(session.reader(), candidateKeys(settings, first), bar.callback(), image);
    if (search.lost != 0) {
        throw Failure(kCutOff, std::string("keys: the card went away: ") + statusText(search.lost));
    }
    return search;
}

JobResult keysJob(Session& session, const Settings& settings, const CardFacts&)
{
    const KeySearch search = searchKeys(session, settings, {});
    JobResult result;
    if (!settings.save.empty()) {
        const bool binary = formatOfPath(settings.save) == formatNamed("bin");
        writeWholeFile(settings.save,
                       binary ? renderKeyMapBinary(search.keys) : renderKeyMapText(search.keys));
    }
    result.code = search.keys.complete() ? kSuccess : kPartial;
    result.line = std::to_string(search.keys.found()) + " of 32 keys found";
    result.data["keys"] = keyMapJson(search.keys);
    result.data["attempts"] = search.attempts;
    if (!settings.json && !settings.each) {
        std::cout << renderKeyMapText(search.keys);
    }
    return result;
}

std::filesystem::path perCardPath(const Settings& settings, const CardFacts& identity)
{
    std::filesystem::path path = settings.output;
    if (settings.each) {
        // One file a card: the UID goes before the extension.
        path.replace_filename(path.stem().string() + "-" + uidText(identity) +
                              path.extension().string());
    }
    return path;
}

JobResult dumpJob(Session& session, const Settings& settings, const CardFacts& identity)
{
    const std::filesystem::path path = perCardPath(settings, identity);
    const auto format = chosenFormat(settings.format);
    CardImage image;
    image.identity = identity;
    const KeySearch search = searchKeys(session, settings, {}, &image);
    std::size_t added = 0;
    if (settings.merge && std::filesystem::exists(path)) {
        CardImage old = loadImage(path, format);
        added = old.mergeFrom(image);
        image = old;
    }
    const std::size_t unknown = kImageSize - image.knownBytes();
    if (!settings.fill.empty()) {
        image.fill(fillByte(settings.fill));
    }
    saveImage(path, image, format);
    JobResult result;
    result.code = unknown == 0 ? kSuccess : kPartial;
    result.line = "saved " + path.string() + ": " + std::to_string(kImageSize - unknown) +
                  " of 1024 bytes known" +
                  (settings.merge ? ", " + std::to_string(added) + " new" : "");
    result.data["file"] = path.string();
    result.data["unknownBytes"] = unknown;
    result.data["keys"] = keyMapJson(search.keys);
    return result;
}

std::string blockLine(const BlockReport& block)
{
    return "block " + std::string(block.block < 10 ? " " : "") + std::to_string(block.block) +
           ": " + outcomeName(block.outcome) +
           (block.detail.empty() ? "" : " (" + block.detail + ")");
}

// The first sector of the run's untouched end, whose keys it never looked for; mifare::kSectorCount
// if the run reached every sector.
std::size_t firstSectorNotReached(const WriteReport& report)
{
    std::size_t first = mifare::kSectorCount;
    while (first > 0 &&
           std::all_of(report.blocks.begin(), report.blocks.end(),
                       [&](const BlockReport& block) {
                           return mifare::sectorOf(block.block) != first - 1 ||
                                  block.outcome == Outcome::NotReached;
                       }) &&
           !report.keysNow.a[first - 1] && !report.keysNow.b[first - 1]) {
        --first;
    }
    return first;
}

// The refusals of a plan, on stderr, and the job's result for them.
JobResult refusal(const WritePlan& plan, const char* what)
{
    for (const std::string& refusal : plan.refusals) {
        std::cerr << "ostrel-card: " << what << ": refused: " << refusal << "\n";
    }
    JobResult result;
    result.code = kRefused;
    result.line = std::string("refused, nothing written: ") + plan.refusals.front();
    result.data["refusals"] = plan.refusals;
    return result;
}

// --dry-run: the plan, checked, and nothing written.
JobResult planJob(Session& session, const Settings& settings, const CardFacts& identity,
                  const CardImage& target, const std::vector<Key>& first, const char* what)
{
    RestoreOptions dryRun;
    dryRun.dryRun = true;
    dryRun.uid = identity.uid;
    ProgressBar bar("read", terminalProgress(settings));
    const RestoreRun run =
        restoreCard(session.reader(), target, candidateKeys(settings, first),
                    PlanOptions{settings.allowPermanent}, bar.callback(), dryRun);
    bar.finish();
    if (run.report.lost != 0) {
        throw Failure(kCutOff,
                      std::string("keys: the card went away: ") + statusText(run.report.lost));
    }
    const WritePlan& plan = run.plan;
    if (plan.refused()) {
        return refusal(plan, what);
    }
    JobResult result;
    json blocks = json::array();
    for (const PlannedBlock& planned : plan.blocks) {
        const char* step = planned.step == Step::Write       ? "write"
                           : planned.step == Step::Unchanged ? "unchanged"
                                                             : "skip";
        if (!settings.json && !settings.each) {
            std::cout << "block " << (planned.block < 10 ? " " : "") << planned.block << ": "
                      << step << (planned.note.empty() ? "" : " (" + planned.note + ")") << "\n";
        }
        blocks.push_back({{"block", planned.block}, {"step", step}, {"note", planned.note}});
    }
    result.line = "plan: " + std::to_string(plan.writes()) + " blocks to write";
    result.data["plan"] = blocks;
    return result;
}

// The plan, checked; then, unless --dry-run, the writes and their report.
JobResult writeJob(Session& session, const Settings& settings, const CardFacts& identity,
                   const CardImage& target, const char* what)
{
    std::vector<Key> first;
    const KeyMap targetKeys = keysOfImage(target);
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        for (const auto& key : {targetKeys.a[sector], targetKeys.b[sector]}) {
            if (key) {
                first.push_back(*key);
            }
        }
    }
    if (settings.dryRun) {
        return planJob(session, settings, identity, target, first, what);
    }
    ProgressBar bar(what, terminalProgress(settings));
    const RestoreRun run = restoreCard(session.reader(), target, candidateKeys(settings, first),
                                       PlanOptions{settings.allowPermanent}, bar.callback());
    bar.finish();
    if (run.plan.refused()) {
        return refusal(run.plan, what);
    }
    const WriteReport& report = run.report;
    JobResult result;
    json blocks = json::array();
    for (const BlockReport& block : report.blocks) {
        if (!settings.json && !settings.each) {
            std::cout << blockLine(block) << "\n";
        }
        blocks.push_back({{"block", block.block},
                          {"outcome", outcomeName(block.outcome)},
                          {"detail", block.detail}});
    }
    result.data["blocks"] = blocks;
    result.data["keysNow"] = keyMapJson(report.keysNow);
    const std::size_t written = report.count(Outcome::Written);
    const std::size_t failed = report.count(Outcome::Failed);
    const std::size_t skipped = report.count(Outcome::Skipped);
    result.line = std::to_string(written) + " blocks written, " + std::to_string(failed) +
                  " failed, " + std::to_string(skipped) + " skipped";
    if (report.lost != 0) {
        result.code = kCutOff;
        result.line +=
            std::string("; cut off (") + statusText(report.lost) + "): run it again to finish";
        if (!settings.json) {
            std::cout << "Keys that open each sector now:\n" << renderKeyMapText(report.keysNow);
            if (const std::size_t first = firstSectorNotReached(report);
                first < mifare::kSectorCount) {
                const std::string which = first + 1 == mifare::kSectorCount
                                              ? "Sector 15 was"
                                              : "Sectors " + std::to_string(first) + " to 15 were";
                std::cout << which << " not reached: they keep the keys they had.\n";
            }
        }
    } else {
        result.code = failed + skipped == 0 ? kSuccess : kPartial;
    }
    return result;
}

JobResult restoreJob(Session& session, const Settings& settings, const CardFacts& identity)
{
    const CardImage target = loadImage(settings.input, chosenFormat(settings.format));
    return writeJob(session, settings, identity, target, "restore");
}

JobResult formatJob(Session& session, const Settings& settings, const CardFacts& identity)
{
    return writeJob(session, settings, identity, factoryImage(), "format");
}

JobResult infoJob(Session&, const Settings&, const CardFacts& identity)
{
    JobResult result;
    // A PC/SC reader shows neither ATQA nor SAK: said so, never shown as zeros.
    const std::string atqa = identity.atqa ? mifare::hexOf(*identity.atqa) : std::string();
    const std::string sak = identity.sak ? mifare::hexOf(&*identity.sak, 1) : std::string();
    const auto shown = [](const std::string& value) {
        return value.empty() ? std::string("not reported") : value;
    };
    const auto field = [](const std::string& value) {
        return value.empty() ? json(nullptr) : json(value);
    };
    result.line = "UID " + uidText(identity) + ", ATQA " + shown(atqa) + ", SAK " + shown(sak) +
                  ", MIFARE Classic 1K";
    result.data["uid"] = uidText(identity);
    result.data["type"] = "MIFARE Classic 1K";
    result.data["atqa"] = field(atqa);
    result.data["sak"] = field(sak);
    return result;
}

using CardJob = JobResult (*)(Session&, const Settings&, const CardFacts&);

void emit(const Settings& settings, const JobResult& result, const std::string& prefix)
{
    if (settings.json) {
        json line = result.data;
        line["exit"] = result.code;
        line["summary"] = result.line;
        std::cout << line.dump() << std::endl;
    } else {
        std::cout << prefix << result.line << std::endl;
    }
}

int runOnCards(const Settings& settings, CardJob job)
{
    Session session;
    session.connect();
    if (!settings.each) {
        const CardFacts identity = session.card(false);
        const JobResult result = job(session, settings, identity);
        emit(settings, result, "");
        return result.code;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::size_t cards = 0;
    std::size_t good = 0;
    while (!g_interrupted) {
        CardFacts identity;
        try {
            identity = session.card(true);
        } catch (const Failure& failure) {
            if (g_interrupted) {
                break;
            }
            throw;
        }
        ++cards;
        JobResult result;
        try {
            result = job(session, settings, identity);
        } catch (const Failure& failure) {
            result.code = failure.code();
            result.line = failure.what();
        } catch (const FileError& error) {
            result.code = kBadInput;
            result.line = error.what();
        }
        good += result.code == kSuccess ? 1 : 0;
        result.data["uid"] = uidText(identity);
        emit(settings, result, uidText(identity) + ": ");
        // Halted, it answers no plain request until it leaves the field and comes back.
        session.reader().halt();
    }
    if (settings.json) {
        std::cout << json{{"cards", cards}, {"succeeded", good}}.dump() << std::endl;
    } else {
        std::cout << cards << " cards, " << good << " done without fault" << std::endl;
    }
    return cards == good ? kSuccess : kPartial;
}

int aclDecode(const Settings& settings)
{
    const auto bytes = mifare::bytesOfHex(settings.accessHex);
    if (!bytes || (bytes->size() != 3 && bytes->size() != 4)) {
        throw Failure(kBadInput, "acl decode " + settings.accessHex +
                                     ": not 3 or 4 bytes of hex (trailer bytes 6 to 9)");
    }
    const AccessField field{(*bytes)[0], (*bytes)[1], (*bytes)[2],
                            bytes->size() == 4 ? (*bytes)[3] : std::uint8_t{0}};
    const TrailerRisk risk = assessTrailer(field);
    const Conditions conditions = conditionsOf(field);
    json data{{"access", mifare::hexOf(field.data(), bytes->size())},
              {"consistent", !risk.inconsistent}};
    if (risk.inconsistent) {
        if (settings.json) {
            std::cout << data.dump() << std::endl;
        }
        throw Failure(kRefused, "acl decode: " + risk.describe());
    }
    json blocks = json::array();
    for (std::size_t block = 0; block < mifare::kBlocksPerSector; ++block) {
        const bool trailer = block + 1 == mifare::kBlocksPerSector;
        const std::string text = trailer ? trailerConditionText(conditions[block])
                                         : dataConditionText(conditions[block]);
        blocks.push_back(
            {{"block", block}, {"condition", conditionDigits(conditions[block])}, {"text", text}});
        if (!settings.json) {
            std::cout << (trailer ? "trailer" : "block " + std::to_string(block)) << " ("
                      << conditionDigits(conditions[block]) << "): " << text << "\n";
        }
    }
    if (!risk.safe() && !settings.json) {
        std::cout << "warning: " << risk.describe() << "\n";
    }
    data["blocks"] = blocks;
    data["permanent"] = risk.describe();
    if (settings.json) {
        std::cout << data.dump() << std::endl;
    }
    return kSuccess;
}

int aclEncode(const Settings& settings)
{
    if (settings.conditions.size() != mifare::kBlocksPerSector) {
        throw Failure(kBadInput, "acl encode: give four conditions C1C2C3, blocks 0 to 2 and the "
                                 "trailer, e.g. 000 000 000 001");
    }
    Conditions conditions{};
    for (std::size_t block = 0; block < mifare::kBlocksPerSector; ++block) {
        const auto condition = conditionOfDigits(settings.conditions[block]);
        if (!condition) {
            throw Failure(kBadInput, "acl encode: " + settings.conditions[block] +
                                         " is not three binary digits C1C2C3");
        }
        conditions[block] = *condition;
    }
    const AccessField field = accessFieldOf(conditions, fillByte(settings.generalByte));
    const TrailerRisk risk = assessTrailer(field);
    if (settings.json) {
        std::cout << json{{"access", mifare::hexOf(field)}, {"permanent", risk.describe()}}.dump()
                  << std::endl;
    } else {
        std::cout << mifare::hexOf(field) << "\n";
        if (!risk.safe()) {
            std::cerr << "ostrel-card: warning: " << risk.describe() << "\n";
        }
    }
    return kSuccess;
}

int convertFiles(const Settings& settings)
{
    CardImage image = loadImage(settings.input, chosenFormat(settings.format));
    if (!settings.fill.empty()) {
        image.fill(fillByte(settings.fill));
    }
    saveImage(settings.second, image, chosenFormat(settings.toFormat));
    return kSuccess;
}

int diffFiles(const Settings& settings)
{
    const CardImage first = loadImage(settings.input, chosenFormat(settings.format));
    const CardImage second = loadImage(settings.second, chosenFormat(settings.toFormat));
    const auto shown = [](const CardImage& image, std::size_t block) {
        std::string text;
        for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
            const auto value = image.byte(block * mifare::kBlockSize + i);
            text += value ? mifare::hexOf(&*value, 1) : "--";
        }
        return text;
    };
    std::size_t differing = 0;
    json blocks = json::array();
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        const std::string a = shown(first, block);
        const std::string b = shown(second, block);
        if (a == b) {
            continue;
        }
        ++differing;
        blocks.push_back({{"block", block}, {"a", a}, {"b", b}});
        if (!settings.json) {
            std::cout << "block " << (block < 10 ? " " : "") << block << ": " << a << "\n"
                      << "          " << b << "\n";
        }
    }
    const CardFacts idA = first.identityOrBlock0();
    const CardFacts idB = second.identityOrBlock0();
    if (!idA.uid.empty() && !idB.uid.empty() && idA.uid != idB.uid) {
        ++differing;
        if (!settings.json) {
            std::cout << "UID: " << uidText(idA) << " / " << uidText(idB) << "\n";
        }
    }
    if (settings.json) {
        std::cout << json{{"differences", differing}, {"blocks", blocks}}.dump() << std::endl;
    } else if (differing == 0) {
        std::cout << "the same card\n";
    }
    return differing == 0 ? kSuccess : kPartial;
}

// What one listed reader's state is, in a word or the library's own line. Only a serial line
// is ever opened here, and only with --probe: the listing itself sends nothing anywhere.
std::string readerState(const zelqor_reader& reader, bool probe)
{
    if (reader.probed == 0 && probe) {
        ::setenv("ZELQOR_COM1", reader.mapping, 1);
        const Status status = rc_init(1, 115200);
        rc_exit();
        return status == ZELQOR_OK ? "a reader answers" : statusText(status);
    }
    return reader.status == ZELQOR_OK && reader.probed != 0 ? "ready" : reader.problem;
}

int readersJob(const Settings& settings)
{
    std::uint16_t total = 0;
    if (const Status status = rc_list_readers(nullptr, 0, &total); status != ZELQOR_OK) {
        throw Failure(kReaderError, std::string("readers: ") + statusText(status));
    }
    std::vector<zelqor_reader> found(total);
    std::uint16_t listed = 0;
    if (const Status status = rc_list_readers(found.data(), total, &listed); status != ZELQOR_OK) {
        throw Failure(kReaderError, std::string("readers: ") + statusText(status));
    }
    // A reader plugged in between the two calls waits for the next run.
    found.resize(std::min(listed, total));

    // A copy: probing a serial line sets ZELQOR_COM1 for a moment.
    const char* variable = std::getenv("ZELQOR_COM1");
    const std::optional<std::string> mapped =
        variable ? std::optional<std::string>(variable) : std::nullopt;
    const std::string com1 = mapped.value_or("");
    // With COM1 unset the library takes the first usable reader it lists, never a serial line.
    const auto firstUsable = std::find_if(found.begin(), found.end(), [](const zelqor_reader& r) {
        return r.status == ZELQOR_OK && r.probed != 0;
    });
    const std::string taken = !com1.empty()                ? com1
                              : firstUsable != found.end() ? firstUsable->mapping
                                                           : "";

    json list = json::array();
    if (!settings.json) {
        std::cout << "COM1: "
                  << (!com1.empty()   ? com1
                      : taken.empty() ? "not set, and no usable reader found"
                                      : "not set: " + taken)
                  << "\n";
    }
    if (com1 == "simulator") {
        list.push_back({{"backend", "simulator"},
                        {"reader", "simulator"},
                        {"name", "the built-in simulated reader"},
                        {"usable", true},
                        {"state", "ready"},
                        {"com1", true}});
        if (!settings.json) {
            std::cout << "simulator (the built-in simulated reader): ready\n";
        }
    }
    for (const zelqor_reader& reader : found) {
        const std::string state = readerState(reader, settings.probe);
        list.push_back({{"backend", reader.backend},
                        {"reader", reader.mapping},
                        {"name", reader.name},
                        {"usable", reader.status == ZELQOR_OK && reader.probed != 0},
                        {"probed", reader.probed != 0 || settings.probe},
                        {"state", state},
                        {"com1", taken == reader.mapping}});
        if (!settings.json) {
            std::cout << reader.mapping << " (" << reader.backend << ", " << reader.name
                      << "): " << state << (taken == reader.mapping ? "  <- COM1" : "") << "\n";
        }
    }
    if (mapped) {
        ::setenv("ZELQOR_COM1", mapped->c_str(), 1);
    } else {
        ::unsetenv("ZELQOR_COM1");
    }
    if (settings.json) {
        std::cout << list.dump() << std::endl;
    } else if (found.empty() && com1 != "simulator") {
        std::cout << "no reader found: plug one in, or name it with --reader (pcsc, a libnfc "
                     "connstring, a device path)\n";
    }
    return kSuccess;
}

} // namespace

int main(int argc, char** argv)
{
    protectSecretsFromCoreDumps(); // before any key is read: see jobs/SecretMemory.h
    Settings settings;
    CLI::App app{"Whole-card jobs for MIFARE Classic 1K cards on any reader Ostrel drives"};
    app.require_subcommand(1);
    app.add_option("--reader", settings.reader,
                   "the reader, as ZELQOR_COM1 takes it: simulator, pcsc, a libnfc connstring "
                   "or a device path (default: what COM1 maps to)");
    app.add_flag("--json", settings.json, "JSON lines on stdout, for scripts");
    app.add_flag("--each", settings.each,
                 "wait for each next card, do the job, one line per card, until interrupted");
    const auto addKeys = [&settings](CLI::App* command) {
        command
            ->add_option("-k,--key-file", settings.keyFiles,
                         "a dictionary: one 12-digit hex key a line, # comments")
            ->check(CLI::ExistingFile);
        command->add_option("--keys", settings.keyMap, "a key map saved by 'keys --save'")
            ->check(CLI::ExistingFile);
    };

    auto* readers = app.add_subcommand(
        "readers", "every reader the library sees, its backend, and why one cannot be used");
    readers->add_flag("--probe", settings.probe, "open each one (sends frames to serial lines)");
    auto* info = app.add_subcommand("info", "UID, ATQA, SAK and type of the card in the field");
    auto* keys = app.add_subcommand("keys", "which key, A and B, opens each sector");
    addKeys(keys);
    keys->add_option("--save", settings.save,
                     "save the map: FILE.bin as Proxmark3's 192-byte key file, else as text");
    auto* dump = app.add_subcommand("dump", "the whole card to a file");
    addKeys(dump);
    dump->add_option("-o,--output", settings.output, "the file")->required();
    dump->add_option("--format", settings.format, formatNamesText());
    dump->add_option("--fill", settings.fill, "the byte for what could not be read, e.g. 00");
    dump->add_flag("--merge", settings.merge, "add what this read found to the existing file");
    auto* restore = app.add_subcommand("restore", "write a dump back to the card");
    addKeys(restore);
    restore->add_option("file", settings.input, "the dump")->required()->check(CLI::ExistingFile);
    restore->add_option("--format", settings.format, "the dump's format, if not by its name");
    restore->add_flag("--dry-run", settings.dryRun, "print the plan only");
    restore->add_flag("--allow-permanent", settings.allowPermanent,
                      "write trailers that make keys or access bits unchangeable for good");
    auto* format = app.add_subcommand("format", "back to the factory state where keys are known");
    addKeys(format);
    format->add_flag("--dry-run", settings.dryRun, "print the plan only");
    auto* acl = app.add_subcommand("acl", "access conditions in words and back");
    acl->require_subcommand(1);
    auto* decode = acl->add_subcommand("decode", "trailer bytes 6..8 (or 6..9) in words");
    decode->add_option("bytes", settings.accessHex, "e.g. FF078069")->required();
    auto* encode = acl->add_subcommand("encode", "bytes from four conditions C1C2C3");
    encode->add_option("conditions", settings.conditions, "blocks 0, 1, 2, trailer")->required();
    encode->add_option("--byte", settings.generalByte, "byte 9 (default 69)");
    auto* diff = app.add_subcommand("diff", "compare two dumps, any formats");
    diff->add_option("a", settings.input)->required()->check(CLI::ExistingFile);
    diff->add_option("b", settings.second)->required()->check(CLI::ExistingFile);
    auto* convert = app.add_subcommand("convert", "one dump format to another, losslessly");
    convert->add_option("in", settings.input)->required()->check(CLI::ExistingFile);
    convert->add_option("out", settings.second)->required();
    convert->add_option("--from", settings.format, "the input's format, if not by its name");
    convert->add_option("--to", settings.toFormat, "the output's format, if not by its name");
    convert->add_option("--fill", settings.fill, "the byte for unknown bytes, e.g. 00");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        std::cerr << "ostrel-card: " << error.what() << "\n";
        return kBadInput;
    }
    // The library reads the port's mapping at rc_init; set it before any thread exists.
    if (!settings.reader.empty()) {
        ::setenv("ZELQOR_COM1", settings.reader.c_str(), 1);
    }
    try {
        if (*readers) {
            return readersJob(settings);
        }
        if (*decode) {
            return aclDecode(settings);
        }
        if (*encode) {
            return aclEncode(settings);
        }
        if (*diff) {
            return diffFiles(settings);
        }
        if (*convert) {
            return convertFiles(settings);
        }
        // Where the result goes is checked before the card is touched.
        if (const std::string& output = *dump ? settings.output : settings.save; !output.empty()) {
            checkWritable(output, {.secret = true});
        }
        CardJob job = *info      ? infoJob
                      : *keys    ? keysJob
                      : *dump    ? dumpJob
                      : *restore ? restoreJob
                                 : formatJob;
        return runOnCards(settings, job);
    } catch (const Failure& failure) {
        std::cerr << "ostrel-card: " << failure.what() << "\n";
        return failure.code();
    } catch (const FileError& error) {
        std::cerr << "ostrel-card: " << error.what() << "\n";
        return kBadInput;
    } catch (const FileAccessError& error) {
        std::cerr << "ostrel-card: " << error.what() << "\n";
        return kBadInput;
    }
}
