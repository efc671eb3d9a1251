#include "KeyOption.h"

#include "card/AccessBits.h"
#include "card/HexCodec.h"
#include "card/SectorAccess.h"
#include "gui/Cp936Text.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "mifare/Types.h"
#include "reader/zelqor.h"
#include "widgets/ByteLengthValidator.h"

#include <QKeyEvent>

#include <cstdint>
#include <string>

namespace ostrel {

namespace {

// A grid row's name, by which the commands find it, is "扇区" and its sector in every language;
// the row shows it translated.
const QString kSectorRowPrefix = QStringLiteral("扇区");
constexpr const char* kSectorRowText = QT_TRANSLATE_NOOP("ostrel::TKeyOptionForm", "扇区%1");
constexpr int kRowNameRole = Qt::UserRole;

constexpr const char* kWrongKeyMessage =
    QT_TRANSLATE_NOOP("ostrel::TKeyOptionForm", "请输入正确的密码字符串！");
constexpr const char* kWrongControlStringMessage =
    QT_TRANSLATE_NOOP("ostrel::TKeyOptionForm", "请输入正确的控制字符串！");
constexpr const char* kDownloadFailedMessage =
    QT_TRANSLATE_NOOP("ostrel::TKeyOptionForm", "扇区%1：密码下载失败！");
constexpr const char* kVerificationFailedMessage =
    QT_TRANSLATE_NOOP("ostrel::TKeyOptionForm", "扇区%1：密码校验失败！");
constexpr const char* kWriteFailedMessage =
    QT_TRANSLATE_NOOP("ostrel::TKeyOptionForm", "扇区%1：控制字符串写入失败！");

constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kNameColumnWidth = 150;
constexpr int kValueColumnWidth = 437;
// Keys and trailers are typed as two hexadecimal digits per byte.
constexpr int kPasswordMaxBytes = 2 * mifare::kKeySize;
constexpr std::size_t kKeyTextLength = 2 * mifare::kKeySize;

constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

// The value of the row named "扇区<sector>", as code page 936 bytes exactly as typed.
std::string sectorValue(const QTableWidget& grid, int sector)
{
    const QString name = kSectorRowPrefix + QString::number(sector);
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QTableWidgetItem* nameItem = grid.item(row, kNameColumn);
        if (nameItem == nullptr || nameItem->data(kRowNameRole).toString() != name) {
            continue;
        }
        const QTableWidgetItem* valueItem = grid.item(row, kValueColumn);
        return valueItem == nullptr ? std::string() : toCp936Bytes(valueItem->text());
    }
    return {};
}

// A .ui file holds one default width per grid, not one per column.
void setColumnWidths(QTableWidget& grid)
{
    grid.setColumnWidth(kNameColumn, kNameColumnWidth);
    grid.setColumnWidth(kValueColumn, kValueColumnWidth);
}

// The form gives each row its name; the row keeps it and shows it in the window's language.
void showRowNames(QTableWidget& grid)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        QTableWidgetItem* nameItem = grid.item(row, kNameColumn);
        if (nameItem == nullptr) {
            continue;
        }
        const QString name = nameItem->text();
        nameItem->setData(kRowNameRole, name);
        if (name.startsWith(kSectorRowPrefix)) {
            nameItem->setText(
                TKeyOptionForm::tr(kSectorRowText).arg(name.mid(kSectorRowPrefix.size())));
        }
    }
}

} // namespace

TKeyOptionForm::TKeyOptionForm(QWidget* owner) : QDialog(owner, kWindowFlags)
{
    setupUi(this);
    setColumnWidths(*ValueListEditorDownloadKey);
    setColumnWidths(*ValueListEditor1);
    showRowNames(*ValueListEditorDownloadKey);
    showRowNames(*ValueListEditor1);
    EditPassword->setValidator(
        new ByteLengthValidator(kPasswordMaxBytes, cp936Length, EditPassword));
    connectGuarded(ButtonDownload, &QPushButton::clicked, this,
                   &TKeyOptionForm::ButtonDownloadClick);
    connectGuarded(ButtonChange, &QPushButton::clicked, this, &TKeyOptionForm::ButtonChangeClick);
}

void TKeyOptionForm::ButtonDownloadClick()
{
    for (int sector = 0; sector < int(mifare::kSectorCount); ++sector) {
        const std::string keyText = sectorValue(*ValueListEditorDownloadKey, sector);
        if (keyText.empty()) {
            continue;
        }
        if (keyText.size() != kKeyTextLength) {
            Dialogs::showMessage(tr(kWrongKeyMessage));
            continue;
        }
        const std::uint8_t* key = card::HexStringToBytes(keyText);
        const auto keyType = static_cast<std::uint8_t>(ComboBoxKeyType->currentIndex());
        const bool downloaded =
            rc_download_key(keyType, static_cast<std::uint8_t>(sector), key) == ZELQOR_OK;
        card::ClearHexBuffer();
        if (!downloaded) {
            Dialogs::showMessage(tr(kDownloadFailedMessage).arg(sector));
            return;
        }
        rc_beep();
    }
}

void TKeyOptionForm::ButtonChangeClick()
{
    for (int sector = 0; sector < int(mifare::kSectorCount); ++sector) {
        const std::string controlString = sectorValue(*ValueListEditor1, sector);
        if (controlString.empty()) {
            continue;
        }
        // Inconsistent access bytes would block the sector for good, so they count as a typo.
        if (controlString.size() != mifare::kBlockHexDigits ||
            !card::controlStringAccessBitsConsistent(controlString)) {
            Dialogs::showMessage(tr(kWrongControlStringMessage));
            continue;
        }
        if (!card::VerifySector(sector, ComboBoxPwdType->currentIndex(),
                                toCp936Bytes(EditPassword->text()))) {
            Dialogs::showMessage(tr(kVerificationFailedMessage).arg(sector));
            return;
        }
        // Converted only now: the verification above may have used HexBuffer for the password.
        const std::uint8_t* trailer = card::HexStringToBytes(controlString);
        const auto address = static_cast<std::uint8_t>(mifare::trailerOf(std::size_t(sector)));
        const bool written = rc_write(address, trailer) == ZELQOR_OK;
        card::ClearHexBuffer();
        if (!written) {
            Dialogs::showMessage(tr(kWriteFailedMessage).arg(sector));
            return;
        }
        rc_beep();
    }
}

void TKeyOptionForm::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no Cancel button: it closes only through its title bar, not on Escape.
    if (event->matches(QKeySequence::Cancel)) {
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ostrel
