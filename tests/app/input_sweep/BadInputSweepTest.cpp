// Every class of bad input, typed or pasted into every edit and grid cell of both windows, then
// every command of that page run: each ends with its box or its error display, and the journal
// of the fake shows that nothing reached the reader after the point where the command stops.

#include "tests/app/main_window/MainWindowFixture.h"

#include "keys/KeyOption.h"
#include "tests/fakes/UserInput.h"

#include <QTableWidget>

#include <functional>

using namespace ostrel;

namespace {

using Handler = void (TMainForm::*)();
using DialogHandler = void (TKeyOptionForm::*)();

// What a command makes of the text of the input under test.
enum Effect
{
    Unused,  // empty: what the input stands for is skipped
    Used,    // converted: `detail` is the hex of the bytes sent, or the value in decimal
    Refused, // wrong length: the command's box, this sector skipped, the command goes on
    Raises,  // conversion error naming "0x" + `detail`: the command ends there
    Notice,  // empty operation value: the notice, and nothing called
};

struct SweepCase
{
    const char* name;
    QString text;
    Effect effect;
    QString detail;
};

const QString kDigits32 = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const QString kTrailer = QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
const QString kStoredKey = QStringLiteral("C0C1C2C3C4C5");
const QString kWrongKey = displayed("请输入正确的密码字符串！");
const QString kWrongControlString = displayed("请输入正确的控制字符串！");
const QString kEmptyValue = displayed("请输入正确的操作值！");
// Outside code page 936: it becomes '?', one byte.
const QString kNoCp936 = QStringLiteral("😀");

// A typed key of at most 12 characters, trimmed before it is converted.
const QList<SweepCase> kPasswordCases{
    {"empty", "", Unused, ""},
    {"blanks only", "    ", Unused, ""},
    // Two blanks on each side: a pair of them would raise if either end were left untrimmed.
    {"blanks around", "  A0A1A2A3  ", Used, "A0A1A2A30000"},
    {"odd length", "A0A1A2A3A4A", Used, "A0A1A2A3A400"},
    {"over-long: cut at 12", "A0A1A2A3A4A5B6", Used, "A0A1A2A3A4A5"},
    {"not hex", "A0G1A2A3A4A5", Raises, "G1"},
    {"double-byte", QStringLiteral("A0啊A2A3A4A5"), Raises, QStringLiteral("啊")},
    {"outside code page 936", "A0" + kNoCp936 + "1A2A3A4A5", Raises, "?1"},
    {"nine significant digits", "123456789", Used, "123456780000"},
    {"0x typed", "0xA1A2A3A4A5", Raises, "0x"},
};

// A block of at most 32 characters, converted as typed.
const QList<SweepCase> kBlockCases{
    {"empty", "", Unused, ""},
    {"blanks only", "    ", Raises, "  "},
    {"blanks around", " " + kDigits32.mid(2, 30) + " ", Raises, " 1"},
    {"odd length", kDigits32.left(31), Used, "00112233445566778899AABBCCDDEE00"},
    {"over-long: cut at 32", kDigits32 + "01", Used, kDigits32},
    {"not hex", "00G1" + kDigits32.mid(4), Raises, "G1"},
    {"double-byte", QStringLiteral("00啊") + kDigits32.mid(4), Raises, QStringLiteral("啊")},
    {"outside code page 936", "00" + kNoCp936 + kDigits32.mid(3), Raises, "?1"},
    {"nine significant digits", "123456789", Used, "12345678" + QString(24, u'0')},
    {"0x typed", "0x" + kDigits32.mid(2), Raises, "0x"},
};

// The operation value: hex digits without prefix, nothing trimmed, no length limit.
const QList<SweepCase> kValueCases{
    {"empty", "", Notice, ""},
    {"blanks only", "   ", Raises, "   "},
    {"blanks around", " 1 ", Raises, " 1 "},
    {"odd length", "123", Used, "291"},
    {"over-long, leading zeros", QString(39, u'0') + "1", Used, "1"},
    {"not hex", "1G", Raises, "1G"},
    {"double-byte", QStringLiteral("1啊"), Raises, QStringLiteral("1啊")},
    {"outside code page 936", "1" + kNoCp936, Raises, "1?"},
    {"nine significant digits", "123456789", Raises, "123456789"},
    {"0x typed", "0x1", Raises, "0x1"},
};

// A key cell: exactly 12 characters, no limit while typing.
const QList<SweepCase> kKeyCellCases{
    {"empty", "", Unused, ""},
    {"blanks only", "    ", Refused, ""},
    {"blanks around", " A0A1A2A3A4A5 ", Refused, ""},
    {"blanks around, 12 long", " A0A1A2A3A4 ", Raises, " A"},
    {"odd length", "A0A1A2A3A4A", Refused, ""},
    {"over-long", "A0A1A2A3A4A5B6", Refused, ""},
    {"not hex", "A0G1A2A3A4A5", Raises, "G1"},
    {"double-byte", QStringLiteral("A0啊A2A3A4A5"), Raises, QStringLiteral("啊")},
    {"outside code page 936", "A0" + kNoCp936 + "1A2A3A4A5", Raises, "?1"},
    {"nine significant digits", "123456789", Refused, ""},
    {"0x typed", "0xA1A2A3A4A5", Raises, "0x"},
};

// A control string cell: exactly 32 characters; bad pairs lie outside the access bytes.
const QList<SweepCase> kControlStringCases{
    {"empty", "", Unused, ""},
    {"blanks only", "    ", Refused, ""},
    {"blanks around", " " + kTrailer + " ", Refused, ""},
    {"blanks around, 32 long", " " + kTrailer.mid(1, 30) + " ", Raises, " F"},
    {"odd length", kTrailer.left(31), Refused, ""},
    {"over-long", kTrailer + "00", Refused, ""},
    {"not hex", "FFG1" + kTrailer.mid(4), Raises, "G1"},
    {"double-byte", QStringLiteral("FF啊") + kTrailer.mid(4), Raises, QStringLiteral("啊")},
    {"outside code page 936", "FF" + kNoCp936 + kTrailer.mid(3), Raises, "?F"},
    {"nine significant digits", "123456789", Refused, ""},
    {"0x typed", "0x" + kTrailer.mid(2), Raises, "0x"},
};

void addRows(const QString& input, const QList<SweepCase>& cases)
{
    for (const SweepCase& sweep : cases) {
        for (const bool pasted : {false, true}) {
            const QString name = input + ", " + sweep.name + (pasted ? ", pasted" : ", typed");
            QTest::newRow(qPrintable(name))
                << input << sweep.text << pasted << static_cast<int>(sweep.effect) << sweep.detail;
        }
    }
}

void addColumns()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<int>("effect");
    QTest::addColumn<QString>("detail");
}

QString conversionError(const QString& detail)
{
    return "'0x" + detail + "' is not a valid integer value.";
}

// One character at a time, whole code points, as a keyboard delivers them.
void typeInto(QWidget* target, const QString& text)
{
    for (const char32_t point : text.toUcs4()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                        QString::fromUcs4(&point, 1));
        QApplication::sendEvent(target, &press);
    }
}

void enter(QLineEdit* edit, const QString& text, bool pasted)
{
    edit->clear();
    if (pasted) {
        pasteInto(edit, text);
    } else {
        typeInto(edit, text);
    }
}

// Opens the cell's editor, enters the text there and commits it with Return.
void enterCell(QTableWidget* grid, int row, const QString& text, bool pasted)
{
    QTableWidgetItem* item = grid->item(row, 1);
    QVERIFY(item != nullptr);
    grid->setCurrentItem(item);
    grid->editItem(item);
    // Every earlier editor is deleted by now, so the viewport holds this one only.
    const QList<QLineEdit*> editors = grid->viewport()->findChildren<QLineEdit*>();
    QCOMPARE(editors.size(), 1);
    QLineEdit* editor = editors.front();
    enter(editor, text, pasted);
    // The delegate commits and closes on a queued call, then deletes the editor later.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The journal as "name(args:bytes)": the serial pointers' entry values are left out, and the
// bytes are those of the key or block buffer passed.
QStringList journal(const std::vector<ReaderCall>& calls)
{
    QStringList lines;
    for (const ReaderCall& call : calls) {
        const bool serialCall = call.name == "rc_card" || call.name == "rc_anticoll";
        QStringList args;
        for (std::size_t i = 0; i + (serialCall ? 1 : 0) < call.args.size(); ++i) {
            args << QString::number(call.args[i]);
        }
        QString line = QString::fromStdString(call.name) + u'(' + args.join(u',');
        if (call.name == "rc_load_key" || call.name == "rc_download_key" ||
            call.name == "rc_write") {
            line += u':' + QByteArray(reinterpret_cast<const char*>(call.data.data()),
                                      static_cast<qsizetype>(call.data.size()))
                               .toHex()
                               .toUpper();
        }
        lines << line + u')';
    }
    return lines;
}

QString hexRepeat(int digit, int bytes)
{
    return QString(2 * bytes, QChar(u'0' + digit));
}

QString valueImage(int address)
{
    const QString a = QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
    const QString inverted =
        QStringLiteral("%1").arg(address ^ 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return "00000000FFFFFFFF00000000" + a + inverted + a + inverted;
}

// What one command must show and call.
struct Expected
{
    QStringList calls;
    QStringList boxes;
};

// The sector every page sweep works on: block 0 is writable there, addresses 4 to 7.
constexpr int kSector = 1;
constexpr int kFirstAddress = 4 * kSector;

// The verification of a page in mode `mode` (0 stored KEYA, 2 typed KEYA) with the typed key's
// effect; false when it raises.
bool verify(int mode, Effect keyEffect, const QString& key, Expected& expected)
{
    if (mode != 2) {
        expected.calls << QStringLiteral("rc_authentication(%1,%2)").arg(mode).arg(kSector);
        return true;
    }
    if (keyEffect == Raises) {
        expected.boxes << conversionError(key);
        return false;
    }
    if (keyEffect == Used) {
        expected.calls << QStringLiteral("rc_load_key(2,%1:%2)").arg(kSector).arg(key);
    }
    return true;
}

} // namespace

class BadInputSweepTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    QLineEdit* edit(const QString& name) const
    {
        auto* found = f.window->findChild<QLineEdit*>(name);
        return found;
    }

    Expected run(Handler handler)
    {
        f.markJournal();
        f.boxes->shown.clear();
        f.run(handler);
        return {journal(f.commandCalls()), f.boxes->texts()};
    }

    static void compare(const Expected& actual, const Expected& expected, const char* command)
    {
        const QByteArray where = QByteArray("command ") + command;
        if (actual.calls != expected.calls || actual.boxes != expected.boxes) {
            qWarning("%s: calls %s, boxes %s", where.constData(),
                     qPrintable(actual.calls.join(u' ')), qPrintable(actual.boxes.join(u' ')));
        }
        QCOMPARE(actual.calls, expected.calls);
        QCOMPARE(actual.boxes, expected.boxes);
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void devicePageIgnoresTheTimeOut_data();
    void devicePageIgnoresTheTimeOut();
    void dataPage_data();
    void dataPage();
    void valuePage_data();
    void valuePage();
    void keyDownload_data();
    void keyDownload();
    void cardKeyChange_data();
    void cardKeyChange();
};

void BadInputSweepTest::devicePageIgnoresTheTimeOut_data()
{
    addColumns();
    addRows("EditTimeOut", kValueCases);
}

// No command reads the time-out edit: whatever it holds, the commands of the page run as usual.
void BadInputSweepTest::devicePageIgnoresTheTimeOut()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    enter(edit(input), text, pasted);
    compare(run(&TMainForm::ButtonFindCardClick), {{"rc_card(0)", "rc_beep()"}, {}}, "寻卡");
    compare(run(&TMainForm::ButtonAntiCollisionClick), {{"rc_anticoll()", "rc_beep()"}, {}},
            "防撞");
    compare(run(&TMainForm::ButtonSelectCardClick), {{"rc_select(0)", "rc_beep()"}, {}}, "选择");
    compare(run(&TMainForm::ButtonHaltCardClick), {{"rc_halt()", "rc_beep()"}, {}}, "终止");
    compare(run(&TMainForm::ButtonCloseClick), {{"rc_exit()"}, {}}, "断开");
    compare(run(&TMainForm::ButtonOpenClick), {{"_lib_ver()", "rc_init(1,9600)"}, {}}, "连接");
}

void BadInputSweepTest::dataPage_data()
{
    addColumns();
    addRows("EditDataOpPassword", kPasswordCases);
    for (int n = 0; n < 4; ++n) {
        addRows(QStringLiteral("EditDataBlock%1").arg(n), kBlockCases);
    }
}

// Sector 1, the other blocks holding 11.., 22.., 33.., 44..; the typed key in mode "直接校验KEYA",
// a block with the stored KEYA.
void BadInputSweepTest::dataPage()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(int, effect);
    QFETCH(QString, detail);
    f.window->PageControl1->setCurrentWidget(f.window->TabSheetData);
    f.window->ListBoxDataSector->setCurrentRow(kSector);
    const bool password = input == "EditDataOpPassword";
    const int mode = password ? 2 : 0;
    f.window->ComboBoxDataOpPwdType->setCurrentIndex(mode);
    const int typedBlock = password ? -1 : input.right(1).toInt();
    const std::array<QLineEdit*, 4> blocks{f.window->EditDataBlock0, f.window->EditDataBlock1,
                                           f.window->EditDataBlock2, f.window->EditDataBlock3};
    for (int n = 0; n < 4; ++n) {
        blocks[n]->setText(hexRepeat(n + 1, 16));
    }
    enter(edit(input), text, pasted);

    const Effect keyEffect = password ? static_cast<Effect>(effect) : Unused;
    const auto expectWrites = [&](bool zeros) {
        Expected expected{{"rc_card(0)"}, {}};
        if (!verify(mode, keyEffect, detail, expected)) {
            return expected;
        }
        for (int n = 0; n < 3; ++n) {
            QString bytes = zeros ? hexRepeat(0, 16) : hexRepeat(n + 1, 16);
            if (n == typedBlock) {
                if (effect == Unused) {
                    continue;
                }
                if (!zeros && effect == Raises) {
                    expected.boxes << conversionError(detail);
                    return expected;
                }
                if (!zeros) {
                    bytes = detail;
                }
            }
            expected.calls << QStringLiteral("rc_write(%1:%2)").arg(kFirstAddress + n).arg(bytes)
                           << "rc_beep()";
        }
        return expected;
    };
    compare(run(&TMainForm::ButtonDataBlockWriteClick), expectWrites(false), "写操作");
    compare(run(&TMainForm::ButtonDataBlockInitClick), expectWrites(true), "初始化");

    Expected read{{"rc_card(0)"}, {}};
    if (verify(mode, keyEffect, detail, read)) {
        for (int n = 0; n < 4; ++n) {
            read.calls << QStringLiteral("rc_read(%1)").arg(kFirstAddress + n) << "rc_beep()";
        }
    }
    compare(run(&TMainForm::ButtonDataBlockReadClick), read, "读操作");
}

void BadInputSweepTest::valuePage_data()
{
    addColumns();
    addRows("EditValueOpPassword", kPasswordCases);
    for (int n = 0; n < 4; ++n) {
        addRows(QStringLiteral("EditValueBlock%1").arg(n), kBlockCases);
    }
    addRows("EditValueOpValue", kValueCases);
}

// Sector 1, every block edit marked; the typed key in mode "直接校验KEYA", else the stored KEYA;
// the operation value 1 unless it is the input under test.
void BadInputSweepTest::valuePage()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(int, effect);
    QFETCH(QString, detail);
    f.window->PageControl1->setCurrentWidget(f.window->TabSheetValue);
    f.window->ListBoxValueSector->setCurrentRow(kSector);
    const bool password = input == "EditValueOpPassword";
    const bool value = input == "EditValueOpValue";
    const int mode = password ? 2 : 0;
    f.window->ComboBoxValueOpPwdType->setCurrentIndex(mode);
    const int typedBlock = input.startsWith("EditValueBlock") ? input.right(1).toInt() : -1;
    for (QLineEdit* block : {f.window->EditValueBlock0, f.window->EditValueBlock1,
                             f.window->EditValueBlock2, f.window->EditValueBlock3}) {
        block->setText(kDigits32);
    }
    enter(edit(input), text, pasted);

    const Effect keyEffect = password ? static_cast<Effect>(effect) : Unused;
    Expected init{{"rc_card(0)"}, {}};
    if (verify(mode, keyEffect, detail, init)) {
        for (int n = 0; n < 3; ++n) {
            // Any text marks its block, blanks included; only an empty edit is skipped.
            if (n == typedBlock && effect == Unused) {
                continue;
            }
            init.calls << QStringLiteral("rc_write(%1:%2)")
                              .arg(kFirstAddress + n)
                              .arg(valueImage(kFirstAddress + n))
                       << "rc_beep()";
        }
    }
    compare(run(&TMainForm::ButtonValueBlockInitClick), init, "初始化");

    for (const auto& [handler, call, command] :
         {std::tuple{&TMainForm::ButtonValueBlockIncClick, "rc_increment", "加值"},
          std::tuple{&TMainForm::ButtonValueBlockDecClick, "rc_decrement", "减值"}}) {
        Expected expected;
        if (value && effect == Notice) {
            expected.boxes << kEmptyValue;
        } else if (value && effect == Raises) {
            expected.boxes << conversionError(detail);
        } else {
            const QString operand = value ? detail : QStringLiteral("1");
            for (int n = 0; n < 3; ++n) {
                expected.calls
                    << QStringLiteral("%1(%2,%3)").arg(call).arg(kFirstAddress + n).arg(operand)
                    << "rc_beep()";
            }
        }
        compare(run(handler), expected, command);
    }

    Expected read{{"rc_card(0)"}, {}};
    if (verify(mode, keyEffect, detail, read)) {
        for (int n = 0; n < 4; ++n) {
            read.calls << QStringLiteral("rc_read(%1)").arg(kFirstAddress + n) << "rc_beep()";
        }
    }
    compare(run(&TMainForm::ButtonValueBlockReadClick), read, "读出");
}

void BadInputSweepTest::keyDownload_data()
{
    addColumns();
    for (const int row : {0, 7, 15}) {
        addRows(QStringLiteral("ValueListEditorDownloadKey row %1").arg(row), kKeyCellCases);
    }
}

// The rows beside the one under test hold good keys: a refused row lets the download go on to
// the next, a conversion error ends it.
void BadInputSweepTest::keyDownload()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(int, effect);
    QFETCH(QString, detail);
    const int typedRow = input.section(u' ', -1).toInt();
    TKeyOptionForm dialog(f.window.get());
    QTableWidget* grid = dialog.ValueListEditorDownloadKey;
    for (const int row : {typedRow - 1, typedRow + 1}) {
        if (row >= 0 && row < 16) {
            grid->item(row, 1)->setText(kStoredKey);
        }
    }
    enterCell(grid, typedRow, text, pasted);

    Expected expected;
    for (int row = std::max(typedRow - 1, 0); row <= std::min(typedRow + 1, 15); ++row) {
        QString key = kStoredKey;
        if (row == typedRow) {
            if (effect == Unused) {
                continue;
            }
            if (effect == Refused) {
                expected.boxes << kWrongKey;
                continue;
            }
            if (effect == Raises) {
                expected.boxes << conversionError(detail);
                break;
            }
            key = detail;
        }
        expected.calls << QStringLiteral("rc_download_key(0,%1:%2)").arg(row).arg(key)
                       << "rc_beep()";
    }
    f.markJournal();
    runGuarded([&] { dialog.ButtonDownloadClick(); });
    compare({journal(f.commandCalls()), f.boxes->texts()}, expected, "下载");

    // The other page's grid is empty: its command calls nothing.
    f.markJournal();
    f.boxes->shown.clear();
    runGuarded([&] { dialog.ButtonChangeClick(); });
    compare({journal(f.commandCalls()), f.boxes->texts()}, {}, "修改");
}

void BadInputSweepTest::cardKeyChange_data()
{
    addColumns();
    for (const int row : {0, 7, 15}) {
        addRows(QStringLiteral("ValueListEditor1 row %1").arg(row), kControlStringCases);
    }
    addRows("EditPassword", kPasswordCases);
}

// Control strings in the rows beside the one under test, or in rows 4 and 5 when the typed key
// (mode "直接校验KEYB") is under test; the stored KEYA otherwise.
void BadInputSweepTest::cardKeyChange()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(int, effect);
    QFETCH(QString, detail);
    const bool password = input == "EditPassword";
    const int typedRow = password ? -1 : input.section(u' ', -1).toInt();
    TKeyOptionForm dialog(f.window.get());
    dialog.PageControl1->setCurrentWidget(dialog.TabSheet2);
    QTableWidget* grid = dialog.ValueListEditor1;
    const QList<int> filled =
        password ? QList<int>{4, 5} : QList<int>{typedRow - 1, typedRow, typedRow + 1};
    for (const int row : filled) {
        if (row >= 0 && row < 16 && row != typedRow) {
            grid->item(row, 1)->setText(kTrailer);
        }
    }
    dialog.ComboBoxPwdType->setCurrentIndex(password ? 3 : 0);
    if (password) {
        enter(dialog.EditPassword, text, pasted);
    } else {
        enterCell(grid, typedRow, text, pasted);
    }

    Expected expected;
    for (const int row : filled) {
        if (row < 0 || row > 15) {
            continue;
        }
        if (row == typedRow && effect == Unused) {
            continue;
        }
        if (row == typedRow && effect == Refused) {
            expected.boxes << kWrongControlString;
            continue;
        }
        if (password && effect == Raises) {
            expected.boxes << conversionError(detail);
            break;
        }
        if (password && effect == Used) {
            expected.calls << QStringLiteral("rc_load_key(3,%1:%2)").arg(row).arg(detail);
        } else if (!password) {
            expected.calls << QStringLiteral("rc_authentication(0,%1)").arg(row);
        }
        if (row == typedRow && effect == Raises) {
            expected.boxes << conversionError(detail);
            break;
        }
        expected.calls << QStringLiteral("rc_write(%1:%2)").arg(4 * row + 3).arg(kTrailer)
                       << "rc_beep()";
    }
    f.markJournal();
    runGuarded([&] { dialog.ButtonChangeClick(); });
    compare({journal(f.commandCalls()), f.boxes->texts()}, expected, "修改");

    // The other page's grid is empty: its command calls nothing.
    f.markJournal();
    f.boxes->shown.clear();
    runGuarded([&] { dialog.ButtonDownloadClick(); });
    compare({journal(f.commandCalls()), f.boxes->texts()}, {}, "下载");
}

MAIN_WINDOW_TEST_MAIN(BadInputSweepTest)
#include "BadInputSweepTest.moc"
