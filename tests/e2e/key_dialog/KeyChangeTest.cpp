// The key settings dialog on every backend: a new key downloaded and written into a sector
// trailer opens that sector from then on, a typo in the access bytes never reaches the card,
// and a trailer the card did not keep is reported.
//
// The simulated card and the reader's key memory keep their contents for the whole process,
// so each case works on a sector of its own.

#include "keys/KeyOption.h"
#include "tests/e2e/ReaderWindowFixture.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace ostrel;

namespace {

const QString kDeliveryTrailerRead = QStringLiteral("000000000000FF078069FFFFFFFFFFFF");
constexpr auto fillRow = &ReaderWindowFixture::fillRow;

// Runs `use` on the key settings dialog once the menu's exec() shows it, then closes it.
void whenKeyDialogShown(const std::function<void(TKeyOptionForm&)>& use, int attemptsLeft = 500)
{
    QTimer::singleShot(10, [=] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<TKeyOptionForm*>(modal)) {
                use(*dialog);
            }
            modal->close();
        } else if (attemptsLeft > 0) {
            whenKeyDialogShown(use, attemptsLeft - 1);
        }
    });
}

} // namespace

class KeyChangeTest : public QObject
{
    Q_OBJECT

public:
    explicit KeyChangeTest(ReaderBackend& backend) : f(backend) {}

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void newKeyAOpensTheSectorAndTheOldOneNoLonger();
    void inconsistentAccessBytesLeaveTheSectorUsable();
    void verificationWithoutActiveCardEndsTheChange();
    void downloadWithoutConnectionEndsTheDownload();
    void aTrailerTheCardDidNotKeepIsReportedAsAFailure();

private:
    QString lastLogLine() const
    {
        const LogLineStore& lines = f.window->MainRichEdit->store();
        return lines.isEmpty() ? QString() : lines.line(lines.lineCount() - 1).toString();
    }

    // Reads `sector` on the data page; the log line that ends the command.
    QString readSector(int sector, int mode, const QString& password = {})
    {
        f.readSector(sector, mode, password);
        return lastLogLine();
    }

    ReaderWindowFixture f;
};

void KeyChangeTest::newKeyAOpensTheSectorAndTheOldOneNoLonger()
{
    // The key change makes no card request of its own.
    f.window->ButtonFindCardClick();
    QCOMPARE(lastLogLine(), QStringLiteral("寻卡操作成功！"));

    bool used = false;
    whenKeyDialogShown([&](TKeyOptionForm& dialog) {
        used = true;
        // The trailer still holds the delivery key, so it is verified with that one typed.
        dialog.PageControl1->setCurrentWidget(dialog.TabSheet2);
        fillRow(dialog.ValueListEditor1, 5, QStringLiteral("A0A1A2A3A4A5FF078069FFFFFFFFFFFF"));
        dialog.ComboBoxPwdType->setCurrentIndex(2);
        dialog.EditPassword->setText(QStringLiteral("FFFFFFFFFFFF"));
        QTest::mouseClick(dialog.ButtonChange, Qt::LeftButton);

        dialog.PageControl1->setCurrentWidget(dialog.TabSheetDownloadKey);
        fillRow(dialog.ValueListEditorDownloadKey, 5, QStringLiteral("A0A1A2A3A4A5"));
        QTest::mouseClick(dialog.ButtonDownload, Qt::LeftButton);
    });
    f.window->Menu_Password_Change->trigger();
    QVERIFY(used);
    QCOMPARE(f.boxes->texts(), QStringList());

    QCOMPARE(readSector(5, 0), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f.window->EditDataBlock3->text(), kDeliveryTrailerRead);
    QCOMPARE(readSector(5, 2, QStringLiteral("FFFFFFFFFFFF")),
             QStringLiteral("扇区5：密码校验失败！"));
    QCOMPARE(readSector(5, 2, QStringLiteral("A0A1A2A3A4A5")), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f.window->EditDataBlock3->text(), kDeliveryTrailerRead);
}

void KeyChangeTest::inconsistentAccessBytesLeaveTheSectorUsable()
{
    f.window->ButtonFindCardClick();
    TKeyOptionForm dialog(f.window.get());
    fillRow(dialog.ValueListEditor1, 6, QStringLiteral("FFFFFFFFFFFFFF078169FFFFFFFFFFFF"));
    // The sector after the refused one is still written: only its byte 9 changes.
    fillRow(dialog.ValueListEditor1, 7, QStringLiteral("FFFFFFFFFFFFFF078000FFFFFFFFFFFF"));

    dialog.ButtonChangeClick();

    QCOMPARE(f.boxes->texts(), QStringList{QStringLiteral("请输入正确的控制字符串！")});
    QCOMPARE(readSector(6, 0), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f.window->EditDataBlock3->text(), kDeliveryTrailerRead);
    QCOMPARE(readSector(7, 0), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f.window->EditDataBlock3->text(), QStringLiteral("000000000000FF078000FFFFFFFFFFFF"));
}

void KeyChangeTest::verificationWithoutActiveCardEndsTheChange()
{
    // Connecting switched the field on: the card is idle until a request finds it.
    TKeyOptionForm dialog(f.window.get());
    fillRow(dialog.ValueListEditor1, 8, QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
    fillRow(dialog.ValueListEditor1, 9, QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));

    dialog.ButtonChangeClick();

    QCOMPARE(f.boxes->texts(), QStringList{QStringLiteral("扇区8：密码校验失败！")});
}

void KeyChangeTest::downloadWithoutConnectionEndsTheDownload()
{
    f.window->ButtonCloseClick();
    TKeyOptionForm dialog(f.window.get());
    fillRow(dialog.ValueListEditorDownloadKey, 3, QStringLiteral("A0A1A2A3A4A5"));
    fillRow(dialog.ValueListEditorDownloadKey, 4, QStringLiteral("A0A1A2A3A4A5"));

    dialog.ButtonDownloadClick();

    QCOMPARE(f.boxes->texts(), QStringList{QStringLiteral("扇区3：密码下载失败！")});
}

void KeyChangeTest::aTrailerTheCardDidNotKeepIsReportedAsAFailure()
{
    f.window->ButtonFindCardClick();
    TKeyOptionForm dialog(f.window.get());
    dialog.ComboBoxPwdType->setCurrentIndex(2);
    dialog.EditPassword->setText("FFFFFFFFFFFF");
    // Access bytes FF 0F 00 make the trailer 000: Key A then writes the keys, never the bits.
    fillRow(dialog.ValueListEditor1, 4, "FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF");
    dialog.ButtonChangeClick();
    QCOMPARE(f.boxes->texts(), QStringList());

    fillRow(dialog.ValueListEditor1, 4, "FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
    dialog.ButtonChangeClick();
    QCOMPARE(f.boxes->texts(), QStringList{"扇区4：控制字符串写入失败！"});
    readSector(4, 0);
    QCOMPARE(f.window->EditDataBlock3->text(), QStringLiteral("000000000000FF0F0069FFFFFFFFFFFF"));
}

READER_TEST_MAIN(KeyChangeTest)
#include "KeyChangeTest.moc"
