// The key settings dialog on the simulated reader and card: a new key downloaded and written
// into a sector trailer opens that sector from then on, and a typo in the access bytes never
// reaches the card.
//
// The simulated card and the reader's key memory keep their contents for the whole process,
// so each case works on a sector of its own.

#include "Application.h"
#include "BoxRecorder.h"
#include "KeyOption.h"
#include "Main.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

const QString kDeliveryTrailerRead = QStringLiteral("000000000000FF078069FFFFFFFFFFFF");

struct SimulatorFixture
{
    SimulatorFixture() { mainForm.show(); }

    QString lastLogLine() const
    {
        const LogLineStore& lines = mainForm.MainRichEdit->store();
        return lines.isEmpty() ? QString() : lines.line(lines.lineCount() - 1).toString();
    }

    // Reads `sector` on the data page; the log line that ends the command.
    QString readSector(int sector, int mode, const QString& password = {})
    {
        mainForm.ListBoxDataSector->setCurrentRow(sector);
        mainForm.ComboBoxDataOpPwdType->setCurrentIndex(mode);
        mainForm.EditDataOpPassword->setText(password);
        mainForm.ButtonDataBlockReadClick();
        return lastLogLine();
    }

    BoxRecorder boxes;
    TMainForm mainForm;
};

// Runs `use` on the key settings dialog once the menu's exec() shows it, then closes it.
void whenKeyDialogShown(const std::function<void(TKeyOptionForm&)>& use, int attemptsLeft = 500)
{
    QTimer::singleShot(10, [=] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<TKeyOptionForm*>(modal))
                use(*dialog);
            modal->close();
        } else if (attemptsLeft > 0) {
            whenKeyDialogShown(use, attemptsLeft - 1);
        }
    });
}

void fillRow(QTableWidget* grid, int sector, const QString& value)
{
    const auto found = grid->findItems(QStringLiteral("扇区%1").arg(sector), Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    grid->item(found.front()->row(), 1)->setText(value);
}

} // namespace

class KeyChangeOnSimulatorTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.emplace(); }
    void cleanup() { f.reset(); }

    void newKeyAOpensTheSectorAndTheOldOneNoLonger();
    void inconsistentAccessBytesLeaveTheSectorUsable();
    void verificationWithoutActiveCardEndsTheChange();
    void downloadWithoutConnectionEndsTheDownload();

private:
    std::optional<SimulatorFixture> f;
};

void KeyChangeOnSimulatorTest::newKeyAOpensTheSectorAndTheOldOneNoLonger()
{
    // The key change makes no card request of its own.
    f->mainForm.ButtonFindCardClick();
    QCOMPARE(f->lastLogLine(), QStringLiteral("寻卡操作成功！"));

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
    f->mainForm.Menu_Password_Change->trigger();
    QVERIFY(used);
    QCOMPARE(f->boxes.texts(), QStringList());

    QCOMPARE(f->readSector(5, 0), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f->mainForm.EditDataBlock3->text(), kDeliveryTrailerRead);
    QCOMPARE(f->readSector(5, 2, QStringLiteral("FFFFFFFFFFFF")),
             QStringLiteral("扇区5：密码校验失败！"));
    QCOMPARE(f->readSector(5, 2, QStringLiteral("A0A1A2A3A4A5")), QStringLiteral("读卡操作成功！"));
}

void KeyChangeOnSimulatorTest::inconsistentAccessBytesLeaveTheSectorUsable()
{
    f->mainForm.ButtonFindCardClick();
    TKeyOptionForm dialog(&f->mainForm);
    fillRow(dialog.ValueListEditor1, 6, QStringLiteral("FFFFFFFFFFFFFF078169FFFFFFFFFFFF"));
    // The sector after the refused one is still written: only its byte 9 changes.
    fillRow(dialog.ValueListEditor1, 7, QStringLiteral("FFFFFFFFFFFFFF078000FFFFFFFFFFFF"));

    dialog.ButtonChangeClick();

    QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("请输入正确的控制字符串！")});
    QCOMPARE(f->readSector(6, 0), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f->mainForm.EditDataBlock3->text(), kDeliveryTrailerRead);
    QCOMPARE(f->readSector(7, 0), QStringLiteral("读卡操作成功！"));
    QCOMPARE(f->mainForm.EditDataBlock3->text(),
             QStringLiteral("000000000000FF078000FFFFFFFFFFFF"));
}

void KeyChangeOnSimulatorTest::verificationWithoutActiveCardEndsTheChange()
{
    // Connecting switched the field on: the card is idle until a request finds it.
    TKeyOptionForm dialog(&f->mainForm);
    fillRow(dialog.ValueListEditor1, 8, QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
    fillRow(dialog.ValueListEditor1, 9, QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));

    dialog.ButtonChangeClick();

    QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("扇区8：密码校验失败！")});
}

void KeyChangeOnSimulatorTest::downloadWithoutConnectionEndsTheDownload()
{
    f->mainForm.ButtonCloseClick();
    TKeyOptionForm dialog(&f->mainForm);
    fillRow(dialog.ValueListEditorDownloadKey, 3, QStringLiteral("A0A1A2A3A4A5"));
    fillRow(dialog.ValueListEditorDownloadKey, 4, QStringLiteral("A0A1A2A3A4A5"));

    dialog.ButtonDownloadClick();

    QCOMPARE(f->boxes.texts(), QStringList{QStringLiteral("扇区3：密码下载失败！")});
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    KeyChangeOnSimulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyChangeOnSimulatorTest.moc"
