// What the window adds to a command: each command run through the real main window (and key
// dialog) on the simulated reader, with the event-loop turn that shows its outcome, against
// the same library calls made by a bare loop, in the same run. The window's share is judged
// against the least time the same calls need on a PN532 link at 115200 baud.

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/Main.h"
#include "card/SectorAccess.h"
#include "gui/Dialogs.h"
#include "keys/KeyOption.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"
#include "reader/zelqor.h"

#include <QByteArray>
#include <QTableWidget>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

using namespace ostrel;
using ostrel::card::kVerifyTypedKeyA;

namespace {

constexpr double kMostShareOfWire = 0.01;
constexpr double kMostOverheadSeconds = 0.2e-3;
constexpr int kBaud = 115200;
// One start bit, eight data bits, one stop bit.
constexpr int kBitsPerByte = 10;

// Bytes on the wire for one call: command frame, the PN532's ACK and its response frame. A
// normal frame is 00 00 FF LEN LCS TFI data DCS 00: 8 bytes around the data after the TFI.
constexpr int frame(int dataBytes)
{
    return 8 + dataBytes;
}
constexpr int kAck = 6;
// InListPassiveTarget 4A 01 00 → 4B, NbTg, Tg, ATQA(2), SAK, UID length, UID(4).
constexpr int kRequestBytes = frame(3) + kAck + frame(11);
// InDataExchange 40 01 60 blk key(6) uid(4) → 41 status.
constexpr int kAuthenticateBytes = frame(14) + kAck + frame(2);
// 40 01 30 blk → 41 status + 16 bytes.
constexpr int kReadBytes = frame(4) + kAck + frame(18);
// 40 01 A0 blk + 16 bytes → 41 status.
constexpr int kWriteBytes = frame(20) + kAck + frame(2);
// Increment 40 01 C1 blk + 4 bytes, then transfer 40 01 B0 blk; each → 41 status.
constexpr int kIncrementBytes = frame(8) + kAck + frame(2) + frame(4) + kAck + frame(2);

double wireSeconds(int bytes)
{
    return static_cast<double>(bytes * kBitsPerByte) / kBaud;
}

// The hex text the window takes: two upper-case digits a byte.
template <std::size_t size> QString hexText(const std::array<std::uint8_t, size>& bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), int(size)).toHex().toUpper());
}

const std::uint8_t* const kKey = mifare::kFactoryKey.data();
const QString kKeyText = hexText(mifare::kFactoryKey);
const QString kDataText = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const std::uint8_t kData[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
// Delivery keys and access bytes, so that rewriting the trailers changes nothing.
const QString kTrailerText = hexText(mifare::kFactoryTrailer);
const std::uint8_t* const kTrailer = mifare::kFactoryTrailer.data();
constexpr int kDataSector = 1;
constexpr int kValueSector = 2;
constexpr int kSectors = int(mifare::kSectorCount);

struct Command
{
    const char* name;
    int wireBytes;
    // Sets the window up for the command; runs before each side is measured.
    std::function<void(TMainForm&)> prepare;
    std::function<void(TMainForm&)> inWindow;
    // The same library calls; whether every one of them succeeded.
    std::function<bool()> bare;
    // The log's last line after a successful command, if it logs one.
    QString successLine;
};

std::unique_ptr<TMainForm> window;
std::unique_ptr<TKeyOptionForm> keyDialog;
QString unexpectedBox;

void openDataSector(TMainForm& w)
{
    w.ListBoxDataSector->setCurrentRow(kDataSector);
    w.ComboBoxDataOpPwdType->setCurrentIndex(kVerifyTypedKeyA);
    w.EditDataOpPassword->setText(kKeyText);
}

void openValueSector(TMainForm& w)
{
    w.ListBoxValueSector->setCurrentRow(kValueSector);
    w.ComboBoxValueOpPwdType->setCurrentIndex(kVerifyTypedKeyA);
    w.EditValueOpPassword->setText(kKeyText);
    // Makes the blocks value blocks and leaves the sector open for the value operations; only
    // blocks whose edits hold text are initialised.
    for (QLineEdit* edit : {w.EditValueBlock0, w.EditValueBlock1, w.EditValueBlock2})
        edit->setText(QStringLiteral("x"));
    w.ButtonValueBlockInitClick();
    w.EditValueOpValue->setText(QStringLiteral("1"));
}

void openCardForKeyChange(TMainForm& w)
{
    keyDialog = std::make_unique<TKeyOptionForm>(&w);
    keyDialog->ComboBoxPwdType->setCurrentIndex(kVerifyTypedKeyA);
    keyDialog->EditPassword->setText(kKeyText);
    for (int sector = 0; sector < kSectors; ++sector)
        keyDialog->ValueListEditor1->setItem(sector, 1, new QTableWidgetItem(kTrailerText));
    w.ButtonFindCardClick();
}

bool bareOpen(int sector)
{
    std::uint32_t serial = 0;
    return rc_card(0, &serial) == ZELQOR_OK &&
           rc_load_key(kVerifyTypedKeyA, static_cast<std::uint8_t>(sector), kKey) == ZELQOR_OK;
}

const std::vector<Command>& commands()
{
    static const std::vector<Command> kCommands{
        {"data read", kRequestBytes + kAuthenticateBytes + 4 * kReadBytes, openDataSector,
         [](TMainForm& w) { w.ButtonDataBlockReadClick(); },
         [] {
             bool ok = bareOpen(kDataSector);
             mifare::Block block{};
             for (int index = 0; index < int(mifare::kBlocksPerSector); ++index) {
                 ok &= rc_read(static_cast<std::uint8_t>(
                                   mifare::kClassic1K.firstBlockOf(kDataSector) + index),
                               block.data()) == ZELQOR_OK;
                 rc_beep();
             }
             return ok;
         },
         QStringLiteral("读卡操作成功！")},
        {"data write", kRequestBytes + kAuthenticateBytes + 3 * kWriteBytes,
         [](TMainForm& w) {
             openDataSector(w);
             for (QLineEdit* edit : {w.EditDataBlock0, w.EditDataBlock1, w.EditDataBlock2})
                 edit->setText(kDataText);
         },
         [](TMainForm& w) { w.ButtonDataBlockWriteClick(); },
         [] {
             bool ok = bareOpen(kDataSector);
             for (int index = 0; index < 3; ++index) {
                 ok &= rc_write(static_cast<std::uint8_t>(
                                    mifare::kClassic1K.firstBlockOf(kDataSector) + index),
                                kData) == ZELQOR_OK;
                 rc_beep();
             }
             return ok;
         },
         QStringLiteral("写卡操作成功！")},
        {"value increment", 3 * kIncrementBytes, openValueSector,
         [](TMainForm& w) { w.ButtonValueBlockIncClick(); },
         [] {
             bool ok = true;
             for (int index = 0; index < 3; ++index) {
                 ok &= rc_increment(static_cast<std::uint8_t>(
                                        mifare::kClassic1K.firstBlockOf(kValueSector) + index),
                                    1) == ZELQOR_OK;
                 rc_beep();
             }
             return ok;
         },
         QStringLiteral("加值操作成功！")},
        {"key change, 16 sectors", kSectors * (kAuthenticateBytes + kWriteBytes),
         openCardForKeyChange, [](TMainForm&) { keyDialog->ButtonChangeClick(); },
         [] {
             bool ok = true;
             for (int sector = 0; sector < kSectors; ++sector) {
                 const auto trailer = static_cast<std::uint8_t>(mifare::trailerOf(sector));
                 ok &= rc_load_key(kVerifyTypedKeyA, static_cast<std::uint8_t>(sector), kKey) ==
                           ZELQOR_OK &&
                       rc_write(trailer, kTrailer) == ZELQOR_OK;
                 rc_beep();
             }
             return ok;
         },
         QString()},
    };
    return kCommands;
}

std::string benchName(const Command& command, bool inWindow)
{
    return std::string("commands/") + command.name + (inWindow ? "/window" : "/bare");
}

// A command that failed would measure a short cut, so any box or wrong last line ends it.
bool failed(benchmark::State& state, const Command& command)
{
    if (!unexpectedBox.isEmpty()) {
        state.SkipWithError(("a box was shown: " + unexpectedBox.toStdString()).c_str());
        return true;
    }
    if (command.successLine.isEmpty())
        return false;
    const LogLineStore& log = window->MainRichEdit->store();
    const QString last = log.line(log.lineCount() - 1).toString();
    if (last != command.successLine) {
        state.SkipWithError(("the command logged " + last.toStdString()).c_str());
        return true;
    }
    return false;
}

void registerAll()
{
    for (const Command& command : commands()) {
        benchmark::RegisterBenchmark(benchName(command, true).c_str(),
                                     [&command](benchmark::State& state) {
                                         command.prepare(*window);
                                         QCoreApplication::processEvents();
                                         for (auto _ : state) {
                                             command.inWindow(*window);
                                             QCoreApplication::processEvents();
                                         }
                                         failed(state, command);
                                     })
            ->MinTime(0.3)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(benchName(command, false).c_str(),
                                     [&command](benchmark::State& state) {
                                         command.prepare(*window);
                                         QCoreApplication::processEvents();
                                         bool ok = true;
                                         for (auto _ : state)
                                             ok &= command.bare();
                                         if (!ok)
                                             state.SkipWithError("a library call failed");
                                     })
            ->MinTime(0.3)
            ->Repetitions(3);
    }
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table(
        "Command overhead: the window's command and its event-loop turn against "
        "the same library calls in a bare loop (simulated reader, same run)",
        {"command", "window", "bare loop", "window adds", "PN532 wire floor", "goal", "met"});
    for (const Command& command : commands()) {
        const bench::Result* ours = results.find(benchName(command, true));
        const bench::Result* bare = results.find(benchName(command, false));
        const double wire = wireSeconds(command.wireBytes);
        const double most = std::min(kMostShareOfWire * wire, kMostOverheadSeconds);
        std::optional<double> added;
        if (ours && bare)
            added = ours->secondsPerIteration - bare->secondsPerIteration;
        table.addRow({command.name, ours ? bench::formatSeconds(ours->secondsPerIteration) : "-",
                      bare ? bench::formatSeconds(bare->secondsPerIteration) : "-",
                      added ? bench::formatSeconds(*added) : "-",
                      bench::formatSeconds(wire) + " (" + std::to_string(command.wireBytes) + " B)",
                      "< " + bench::formatSeconds(most),
                      bench::verdict(added.has_value(), added && *added < most)});
    }
    table.addNote("goal: under 1 % of the wire floor and under 0.2 ms. Wire floor: command, ACK "
                  "and response frames of each call at 115200 baud, 10 bits a byte; a beep "
                  "sends nothing to a PN532.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("ZELQOR_COM1", "simulator", 1);
    Application application(argc, argv);
    Dialogs::setResponder([](const Dialogs::Box& box) { unexpectedBox = box.text; });
    window = std::make_unique<TMainForm>();
    MainForm = window.get();
    window->show();
    QCoreApplication::processEvents();

    registerAll();
    bench::CollectingReporter reporter;
    const bool ran = bench::runAll(argc, argv, reporter);
    keyDialog.reset();
    window.reset();
    MainForm = nullptr;
    if (!ran)
        return 1;
    printTable(reporter);
    return 0;
}
