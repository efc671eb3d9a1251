/*
 * Runs the reader library's rc_ calls from the main window's controls and reports each outcome as
 * a line in the log pane. Every handler is connected through connectGuarded, reads its inputs from
 * the controls, calls the library and logs the translated success or failure text of a LogOutcome.
 * The data and value pages share one path: openSector requests the card and verifies the selected
 * sector, then readSector or writeSector walk its blocks and stop at the first failing one.
 * Whether the reader is connected is kept only as which of ButtonOpen and ButtonClose is enabled,
 * and the card workbench reads and drives that state through a ReaderHost.
 */
#include "Main.h"

#include "card/ConversionError.h"
#include "card/HexCodec.h"
#include "card/SectorAccess.h"
#include "card/ValueBlockImage.h"
#include "gui/Cp936Text.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "keys/KeyOption.h"
#include "mifare/Types.h"
#include "reader/zelqor.h"
#include "widgets/ByteLengthValidator.h"
#include "widgets/SectorSelectionModel.h"
#include "workbench/WorkbenchWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QScreen>

#include <cstring>

namespace ostrel {

// Set by main to the window it creates, and set back to null once the event loop has ended.
TMainForm* MainForm = nullptr;

namespace {

// Off by default; QT_LOGGING_RULES="ostrel.log.info=true" copies every log pane line to stderr.
Q_LOGGING_CATEGORY(lcLogPane, "ostrel.log", QtWarningMsg)

// Every text the window shows is written here once, in Chinese, and translated where it is
// shown.
constexpr const char* kStatusText =
    QT_TRANSLATE_NOOP("ostrel::TMainForm", "Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器");
constexpr const char* kAboutText =
    QT_TRANSLATE_NOOP("ostrel::TMainForm", "Ostrel(QZ)读卡器程序 V1.0");
constexpr const char* kAboutCaption = QT_TRANSLATE_NOOP("ostrel::TMainForm", "关于");
constexpr const char* kEmptyValueText =
    QT_TRANSLATE_NOOP("ostrel::TMainForm", "请输入正确的操作值！");
constexpr const char* kEmptyValueCaption = QT_TRANSLATE_NOOP("ostrel::TMainForm", "提示");

// Each pair holds the source texts of one command; only the half chosen by the reader's result is
// translated, at the moment it is logged.
constexpr LogOutcome kLineConnect{QT_TRANSLATE_NOOP("ostrel::TMainForm", "串口连接成功！"),
                                  QT_TRANSLATE_NOOP("ostrel::TMainForm", "串口连接失败！")};
constexpr const char* kLineDisconnected = QT_TRANSLATE_NOOP("ostrel::TMainForm", "串口断开成功！");
constexpr LogOutcome kLineFindCard{QT_TRANSLATE_NOOP("ostrel::TMainForm", "寻卡操作成功！"),
                                   QT_TRANSLATE_NOOP("ostrel::TMainForm", "寻卡操作失败！")};
constexpr LogOutcome kLineAntiCollision{QT_TRANSLATE_NOOP("ostrel::TMainForm", "防冲撞操作成功！"),
                                        QT_TRANSLATE_NOOP("ostrel::TMainForm", "防冲撞操作失败！")};
constexpr LogOutcome kLineSelectCard{QT_TRANSLATE_NOOP("ostrel::TMainForm", "选择卡操作成功！"),
                                     QT_TRANSLATE_NOOP("ostrel::TMainForm", "选择卡操作失败！")};
constexpr LogOutcome kLineHaltCard{QT_TRANSLATE_NOOP("ostrel::TMainForm", "中止卡操作成功！"),
                                   QT_TRANSLATE_NOOP("ostrel::TMainForm", "中止卡操作失败！")};
constexpr LogOutcome kLineDataRead{QT_TRANSLATE_NOOP("ostrel::TMainForm", "读卡操作成功！"),
                                   QT_TRANSLATE_NOOP("ostrel::TMainForm", "读卡操作失败！")};
constexpr LogOutcome kLineDataWrite{QT_TRANSLATE_NOOP("ostrel::TMainForm", "写卡操作成功！"),
                                    QT_TRANSLATE_NOOP("ostrel::TMainForm", "写卡操作失败！")};
constexpr LogOutcome kLineDataInit{QT_TRANSLATE_NOOP("ostrel::TMainForm", "初始化卡操作成功！"),
                                   QT_TRANSLATE_NOOP("ostrel::TMainForm", "初始化卡操作失败！")};
constexpr LogOutcome kLineValueRead{QT_TRANSLATE_NOOP("ostrel::TMainForm", "块值读出操作成功！"),
                                    QT_TRANSLATE_NOOP("ostrel::TMainForm", "块值读出操作失败！")};
constexpr LogOutcome kLineValueInc{QT_TRANSLATE_NOOP("ostrel::TMainForm", "加值操作成功！"),
                                   QT_TRANSLATE_NOOP("ostrel::TMainForm", "加值操作失败！")};
constexpr LogOutcome kLineValueDec{QT_TRANSLATE_NOOP("ostrel::TMainForm", "减值操作成功！"),
                                   QT_TRANSLATE_NOOP("ostrel::TMainForm", "减值操作失败！")};
constexpr LogOutcome kLineValueInit{QT_TRANSLATE_NOOP("ostrel::TMainForm", "初始化值操作成功！"),
                                    QT_TRANSLATE_NOOP("ostrel::TMainForm", "初始化值操作失败！")};
// The %1 takes the number of the sector that openSector tried to verify.
constexpr const char* kLineVerifyFailed =
    QT_TRANSLATE_NOOP("ostrel::TMainForm", "扇区%1：密码校验失败！");
// Put before a command's failure line when one block of the sector failed.
constexpr const char* kBlockPrefix = QT_TRANSLATE_NOOP("ostrel::TMainForm", "块%1：");

// Shown in the status bar by the workbench host's setBusy while a job holds the reader.
constexpr const char* kReaderBusyText =
    QT_TRANSLATE_NOOP("ostrel::TMainForm", "读卡器正忙：整卡工作台的任务进行中");

// Put before the typed value so it is read as hexadecimal: "64" becomes "0x64", which is 100.
const QString kHexPrefix = QStringLiteral("0x");

// Typed keys and blocks take two hexadecimal digits per byte.
constexpr int kPasswordBytes = 2 * mifare::kKeySize;
// The validators count code page 936 bytes, so a double-byte character takes two of these places.
constexpr int kBlockTextBytes = 2 * mifare::kBlockSize;
constexpr int kBlocksShown = mifare::kBlocksPerSector;
// All blocks but the last hold data; the last, the sector trailer, is only read.
constexpr int kDataBlocksShown = kBlocksShown - 1;

// The address of block `block` of `sector`, as the rc_ calls take it.
std::uint8_t blockAddress(int sector, int block)
{
    // The sector's first block on the kClassic1K layout plus the offset, narrowed to the byte the
    // library takes.
    return static_cast<std::uint8_t>(mifare::kClassic1K.firstBlockOf(sector) + block);
}

QString blockFailed(int block, const LogOutcome& outcome)
{
    // The block prefix with %1 as the block number, followed by the command's translated failure
    // text.
    return TMainForm::tr(kBlockPrefix).arg(block) + TMainForm::tr(outcome.failed);
}

QString serialNumberText(std::uint32_t serial)
{
    // Uppercase hexadecimal without leading zeros: a serial of 0x00A1B2C3 shows as A1B2C3.
    return QString::number(serial, 16).toUpper();
}

std::int32_t baudRate(const QString& text)
{
    bool ok = false;
    const int baud = text.toInt(&ok);
    if (!ok) {
        // The error propagates out of OpenReader to its caller, and is shown by runGuarded when
        // that caller is FormCreate or a guarded handler.
        throw card::ConversionError::notAnInteger(toCp936Bytes(text));
    }
    return baud;
}

void showSectorChange(const SectorBlocks& blocks, int sector)
{
    // Texts shown for the previous sector are cleared, so none of them is written or read as this
    // sector's.
    for (QLineEdit* edit : blocks) {
        edit->clear();
    }
    // Block 0 of sector 0 cannot be edited, and writeSector skips a disabled block 0.
    blocks[0]->setEnabled(sector != 0);
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // setupUi creates the named controls that everything below uses, so it runs first.
    setupUi(this);
    // There is no maximise button; together with the fixed size constraint, the window keeps its
    // form size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The central area and the status bar have fixed sizes in the form; the window takes
    // exactly those plus the menu bar, and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The stretch factor of 1 lets the label take the bar's free width.
    StatusBar1->addWidget(new QLabel(tr(kStatusText), StatusBar1), 1);
    // These two tabs stay in the form but are never shown.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet4), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet5), false);

    SectorSelectionModel::install(ListBoxDataSector);
    SectorSelectionModel::install(ListBoxValueSector);

    // Each validator is owned by its edit and limits it to two hexadecimal digits per byte.
    for (QLineEdit* edit : {EditDataOpPassword, EditValueOpPassword}) {
        edit->setValidator(new ByteLengthValidator(kPasswordBytes, cp936Length, edit));
    }
    for (QLineEdit* edit : dataPage().blocks) {
        edit->setValidator(new ByteLengthValidator(kBlockTextBytes, cp936Length, edit));
    }
    for (QLineEdit* edit : valuePage().blocks) {
        edit->setValidator(new ByteLengthValidator(kBlockTextBytes, cp936Length, edit));
    }

    // Every handler enters through the guard, so no error leaves our code through a Qt frame.
    connectGuarded(ButtonOpen, &QPushButton::clicked, this, &TMainForm::ButtonOpenClick);
    connectGuarded(ButtonClose, &QPushButton::clicked, this, &TMainForm::ButtonCloseClick);
    connectGuarded(ButtonFindCard, &QPushButton::clicked, this, &TMainForm::ButtonFindCardClick);
    connectGuarded(ButtonAntiCollision, &QPushButton::clicked, this,
                   &TMainForm::ButtonAntiCollisionClick);
    connectGuarded(ButtonSelectCard, &QPushButton::clicked, this,
                   &TMainForm::ButtonSelectCardClick);
    connectGuarded(ButtonHaltCard, &QPushButton::clicked, this, &TMainForm::ButtonHaltCardClick);
    connectGuarded(ButtonDataBlockRead, &QPushButton::clicked, this,
                   &TMainForm::ButtonDataBlockReadClick);
    connectGuarded(ButtonDataBlockWrite, &QPushButton::clicked, this,
                   &TMainForm::ButtonDataBlockWriteClick);
    connectGuarded(ButtonDataBlockInit, &QPushButton::clicked, this,
                   &TMainForm::ButtonDataBlockInitClick);
    connectGuarded(ButtonValueBlockRead, &QPushButton::clicked, this,
                   &TMainForm::ButtonValueBlockReadClick);
    connectGuarded(ButtonValueBlockInc, &QPushButton::clicked, this,
                   &TMainForm::ButtonValueBlockIncClick);
    connectGuarded(ButtonValueBlockDec, &QPushButton::clicked, this,
                   &TMainForm::ButtonValueBlockDecClick);
    connectGuarded(ButtonValueBlockInit, &QPushButton::clicked, this,
                   &TMainForm::ButtonValueBlockInitClick);
    connectGuarded(Menu_File_Exit, &QAction::triggered, this, &TMainForm::Menu_File_ExitClick);
    connectGuarded(Menu_Password_Download, &QAction::triggered, this,
                   &TMainForm::Menu_Password_DownloadClick);
    connectGuarded(Menu_Password_Change, &QAction::triggered, this,
                   &TMainForm::Menu_Password_ChangeClick);
    connectGuarded(Menu_Card_Workbench, &QAction::triggered, this,
                   &TMainForm::Menu_Card_WorkbenchClick);
    connectGuarded(Menu_Help_About, &QAction::triggered, this, &TMainForm::Menu_Help_AboutClick);

    // A failure in FormCreate, such as a baud text that is not a number, is shown, and
    // construction goes on.
    runGuarded([this] { FormCreate(); });

    // Connected only now, so selecting the first sectors at creation runs no sector handler.
    connectGuarded(ListBoxDataSector, &QListWidget::currentRowChanged, this,
                   &TMainForm::ListBoxDataSectorClick);
    connectGuarded(ListBoxValueSector, &QListWidget::currentRowChanged, this,
                   &TMainForm::ListBoxValueSectorClick);

    // Centres the window on the available area of its screen.
    move(screen()->availableGeometry().center() - rect().center());
}

void TMainForm::FormCreate()
{
    ListBoxDataSector->setCurrentRow(0);
    ListBoxValueSector->setCurrentRow(0);
    OpenReader();
}

void TMainForm::FormClose()
{
    CloseReader();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    runGuarded([this] { FormClose(); });
    // The close is accepted even when closing the reader failed, since the guard catches the
    // error.
    event->accept();
}

// Reader connection.

void TMainForm::ButtonOpenClick()
{
    OpenReader();
}

void TMainForm::ButtonCloseClick()
{
    CloseReader();
}

void TMainForm::OpenReader()
{
    // The buttons switch before rc_init, whatever it returns, so Close stays available after a
    // failed connection as well.
    ButtonOpen->setEnabled(false);
    ButtonClose->setEnabled(true);

    // The whole buffer is cleared and the last byte never read, so an unterminated text ends
    // inside it.
    char version[16] = {};
    _lib_ver(version);
    LabelSoftwareValue->setText(
        fromCp936Bytes(std::string(version, strnlen(version, sizeof version - 1))));

    // The port number is the combo row plus one, so the first entry is port 1.
    const auto port = static_cast<std::uint16_t>(ComboBoxPort->currentIndex() + 1);
    const std::int32_t baud = baudRate(ComboBoxBaud->currentText());
    appendLog(tr(rc_init(port, baud) == ZELQOR_OK ? kLineConnect.succeeded : kLineConnect.failed));
}

void TMainForm::CloseReader()
{
    ButtonOpen->setEnabled(true);
    ButtonClose->setEnabled(false);
    // The disconnect line is logged whatever rc_exit returns.
    rc_exit();
    appendLog(tr(kLineDisconnected));
}

// Card activation.

bool TMainForm::FindCard()
{
    std::uint32_t serial = 0;
    const bool found = rc_card(0, &serial) == ZELQOR_OK;
    // On failure the label is emptied, so no earlier card's number stays next to the failure line.
    LabelCardSNValue->setText(found ? serialNumberText(serial) : QString());
    appendLog(tr(found ? kLineFindCard.succeeded : kLineFindCard.failed));
    return found;
}

void TMainForm::ButtonFindCardClick()
{
    // Only the button beeps; openSector calls FindCard without a beep.
    if (FindCard()) {
        rc_beep();
    }
}

void TMainForm::ButtonAntiCollisionClick()
{
    std::uint32_t serial = 0;
    const bool found = rc_anticoll(&serial) == ZELQOR_OK;
    LabelCardSNValue->setText(found ? serialNumberText(serial) : QString());
    endActivation(found, kLineAntiCollision);
}

void TMainForm::ButtonSelectCardClick()
{
    endActivation(rc_select(0) == ZELQOR_OK, kLineSelectCard);
}

void TMainForm::ButtonHaltCardClick()
{
    endActivation(rc_halt() == ZELQOR_OK, kLineHaltCard);
}

void TMainForm::endActivation(bool succeeded, const LogOutcome& outcome)
{
    if (!succeeded) {
        appendLog(tr(outcome.failed));
        return;
    }
    rc_beep();
    appendLog(tr(outcome.succeeded));
}

// Data page.

void TMainForm::ListBoxDataSectorClick()
{
    showSectorChange(dataPage().blocks, ListBoxDataSector->currentRow());
}

void TMainForm::ButtonDataBlockReadClick()
{
    readSector(dataPage(), kLineDataRead);
}

void TMainForm::ButtonDataBlockWriteClick()
{
    writeSector(
        dataPage(),
        [](int, const QLineEdit& edit) {
            // Each edit's hexadecimal text goes through code page 936 bytes to the block's bytes.
            return card::HexStringToBytes(toCp936Bytes(edit.text()));
        },
        kLineDataWrite);
}

void TMainForm::ButtonDataBlockInitClick()
{
    // The array lives until this method returns, so the pointer the lambda hands to writeSector
    // stays valid throughout the write.
    const std::uint8_t zeros[mifare::kBlockSize] = {};
    // Only blocks whose edits hold text are zeroed.
    writeSector(
        dataPage(), [&zeros](int, const QLineEdit&) { return zeros; }, kLineDataInit);
}

// Value page.

void TMainForm::ListBoxValueSectorClick()
{
    showSectorChange(valuePage().blocks, ListBoxValueSector->currentRow());
}

void TMainForm::ButtonValueBlockReadClick()
{
    readSector(valuePage(), kLineValueRead);
}

void TMainForm::ButtonValueBlockIncClick()
{
    // rc_increment and rc_decrement match ValueOperation and are passed as plain function
    // pointers.
    changeValues(rc_increment, kLineValueInc);
}

void TMainForm::ButtonValueBlockDecClick()
{
    changeValues(rc_decrement, kLineValueDec);
}

void TMainForm::ButtonValueBlockInitClick()
{
    writeSector(
        valuePage(), [](int address, const QLineEdit&) { return card::MakeValueBlock(address, 0); },
        kLineValueInit);
}

// Menu.

void TMainForm::Menu_File_ExitClick()
{
    // close() raises closeEvent, which disconnects the reader.
    close();
}

void TMainForm::Menu_Password_DownloadClick()
{
    openKeySettings();
}

void TMainForm::Menu_Password_ChangeClick()
{
    // Both key menu items open the same dialog.
    openKeySettings();
}

// The workbench uses this window's connection; while its job has the reader, the pages and the
// key menu wait, so no frames of two commands interleave.
void TMainForm::Menu_Card_WorkbenchClick()
{
    // m_workbench is a QPointer, so once the workbench is destroyed it reads as null and a new one
    // is made here; otherwise the same window is reused.
    if (!m_workbench) {
        ReaderHost host;
        // The main window counts as connected while its Open button is disabled.
        host.connected = [this] { return !ButtonOpen->isEnabled(); };
        // An open connection is closed first, so the connection is made afresh with the current
        // port and baud.
        host.connect = [this] {
            if (!ButtonOpen->isEnabled()) {
                CloseReader();
            }
            OpenReader();
        };
        // While busy, the pages and the key menu are disabled and the status bar shows the busy
        // text, which is cleared afterwards.
        host.setBusy = [this](bool busy) {
            PageControl1->setEnabled(!busy);
            Menu_Password->setEnabled(!busy);
            if (busy) {
                StatusBar1->showMessage(tr(kReaderBusyText));
            } else {
                StatusBar1->clearMessage();
            }
        };
        // The reader factory that main registers with setProgramReader.
        host.makeReader = programReader();
        host.window = this;
        // Parented to this window, so it is destroyed with it; the host is moved in.
        m_workbench = new WorkbenchWindow(std::move(host), this);
    }
    m_workbench->show();
    m_workbench->raise();
    m_workbench->activateWindow();
}

void TMainForm::Menu_Help_AboutClick()
{
    Dialogs::about(this, tr(kAboutText), tr(kAboutCaption));
}

// Shared steps of the commands.

TMainForm::SectorPage TMainForm::dataPage() const
{
    // Returns a fresh view of the page's controls on each call; the block edits are in block
    // order.
    return {ListBoxDataSector,
            ComboBoxDataOpPwdType,
            EditDataOpPassword,
            {EditDataBlock0, EditDataBlock1, EditDataBlock2, EditDataBlock3}};
}

TMainForm::SectorPage TMainForm::valuePage() const
{
    return {ListBoxValueSector,
            ComboBoxValueOpPwdType,
            EditValueOpPassword,
            {EditValueBlock0, EditValueBlock1, EditValueBlock2, EditValueBlock3}};
}

void TMainForm::appendLog(const QString& line)
{
    MainRichEdit->appendLine(line);
    // The line also goes to stderr when the ostrel.log category's info level is enabled.
    qCInfo(lcLogPane).noquote() << line;
}

// Requests the card and verifies the page's sector; the sector, or nothing when either failed.
std::optional<int> TMainForm::openSector(const SectorPage& page)
{
    // FindCard logs its own success or failure line.
    if (!FindCard()) {
        return std::nullopt;
    }
    const int sector = page.sectors->currentRow();
    // The key type is the combo's row index, passed as it stands.
    const int mode = page.modes->currentIndex();
    // The password edit's text is passed as code page 936 bytes; a failed verification logs the
    // sector's number.
    if (!card::VerifySector(sector, mode, toCp936Bytes(page.password->text()))) {
        appendLog(tr(kLineVerifyFailed).arg(sector));
        return std::nullopt;
    }
    return sector;
}

void TMainForm::readSector(const SectorPage& page, const LogOutcome& outcome)
{
    const auto sector = openSector(page);
    if (!sector) {
        return;
    }
    // Every shown block is read, the trailer included; each is shown as hexadecimal and followed
    // by a beep.
    for (int block = 0; block < kBlocksShown; ++block) {
        std::uint8_t buffer[mifare::kBlockSize] = {};
        if (rc_read(blockAddress(*sector, block), buffer) != ZELQOR_OK) {
            // No bytes of an earlier read may stand next to the failure.
            for (int rest = block; rest < kBlocksShown; ++rest) {
                page.blocks[rest]->clear();
            }
            appendLog(blockFailed(block, outcome));
            return;
        }
        page.blocks[block]->setText(
            fromCp936Bytes(card::BytesToHexString(buffer, int(mifare::kBlockSize))));
        rc_beep();
    }
    appendLog(tr(outcome.succeeded));
}

// Writes the image of each data block whose edit holds text; block 0 only while its edit is
// enabled, which keeps the manufacturer block of sector 0 out of reach.
void TMainForm::writeSector(const SectorPage& page, const BlockImage& image,
                            const LogOutcome& outcome)
{
    const auto sector = openSector(page);
    if (!sector) {
        return;
    }
    // The sector trailer, the last block, is never written.
    for (int block = 0; block < kDataBlocksShown; ++block) {
        const QLineEdit& edit = *page.blocks[block];
        // An empty edit means that block is left unchanged.
        if ((block == 0 && !edit.isEnabled()) || edit.text().isEmpty()) {
            continue;
        }
        const std::uint8_t address = blockAddress(*sector, block);
        // Stops at the first block the reader refuses; blocks written before it stay written.
        if (rc_write(address, image(address, edit)) != ZELQOR_OK) {
            appendLog(blockFailed(block, outcome));
            return;
        }
        rc_beep();
    }
    appendLog(tr(outcome.succeeded));
}

// Increment and decrement act on the sector an earlier command opened: no request, no
// verification.
void TMainForm::changeValues(ValueOperation operation, const LogOutcome& outcome)
{
    // An empty value asks the user for one and sends nothing to the reader.
    if (EditValueOpValue->text().isEmpty()) {
        Dialogs::information(tr(kEmptyValueText), tr(kEmptyValueCaption));
        return;
    }
    const int sector = ListBoxValueSector->currentRow();
    // The value edit's text, prefixed with 0x, is read as one unsigned 32-bit number applied to
    // each data block.
    const std::uint32_t value =
        card::HexTextToInteger(toCp936Bytes(kHexPrefix + EditValueOpValue->text()));
    for (int block = 0; block < kDataBlocksShown; ++block) {
        // Stops at the first block the reader rejects; earlier blocks keep their changed values.
        if (operation(blockAddress(sector, block), value) != ZELQOR_OK) {
            appendLog(blockFailed(block, outcome));
            return;
        }
        rc_beep();
    }
    appendLog(tr(outcome.succeeded));
}

void TMainForm::openKeySettings()
{
    // The dialog is modal: exec returns when the key dialog closes, and the dialog is destroyed on
    // return.
    TKeyOptionForm dialog(this);
    dialog.exec();
}

} // namespace ostrel
