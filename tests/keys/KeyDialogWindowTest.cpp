// The key settings dialog as a window: its pages, grids, defaults and input limits.

#include "KeyDialogFixture.h"
#include "app/Application.h"
#include "tests/fakes/UserInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <optional>

using namespace ostrel;

namespace {

QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

void verifyDesignDefaults(const TKeyOptionForm& dialog)
{
    QCOMPARE(dialog.PageControl1->currentWidget(), dialog.TabSheetDownloadKey);
    for (const QTableWidget* grid : {dialog.ValueListEditorDownloadKey, dialog.ValueListEditor1}) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            QCOMPARE(grid->item(row, 1)->text(), QString());
        }
    }
    QCOMPARE(dialog.ComboBoxKeyType->currentText(), QStringLiteral("KEYA"));
    QCOMPARE(dialog.ComboBoxPwdType->currentIndex(), 0);
    QCOMPARE(dialog.EditPassword->text(), QString());
}

} // namespace

class KeyDialogWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.emplace(); }
    void cleanup() { f.reset(); }

    void windowIsTheDesignedOne();
    void pagesHoldTheirControls();
    void gridHasSixteenFixedRows_data();
    void gridHasSixteenFixedRows();
    void valueCellTakesAnyLength();
    void passwordHoldsTwelveCodePage936Bytes_data();
    void passwordHoldsTwelveCodePage936Bytes();
    void passwordPasteAndDropAreCutAtTwelveBytes_data();
    void passwordPasteAndDropAreCutAtTwelveBytes();
    void escapeDoesNotCloseTheDialog();
    void newDialogStartsFromTheDesignDefaults();

private:
    std::optional<KeyDialogFixture> f;
};

void KeyDialogWindowTest::windowIsTheDesignedOne()
{
    const TKeyOptionForm& dialog = *f->dialog;
    QCOMPARE(dialog.windowTitle(), displayed("密码设置"));
    QCOMPARE(dialog.size(), QSize(632, 446));
    QCOMPARE(dialog.minimumSize(), QSize(632, 446));
    QCOMPARE(dialog.maximumSize(), QSize(632, 446));
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.PageControl1->geometry(), QRect(0, 0, 632, 446));
    QCOMPARE(dialog.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(dialog.font().pointSize(), 8);
    verifyDesignDefaults(dialog);
}

void KeyDialogWindowTest::pagesHoldTheirControls()
{
    const TKeyOptionForm& d = *f->dialog;
    QCOMPARE(d.PageControl1->count(), 2);
    QCOMPARE(d.PageControl1->tabText(0), displayed("下载密码"));
    QCOMPARE(d.PageControl1->tabText(1), displayed("修改卡密码"));
    QCOMPARE(d.PageControl1->widget(1), d.TabSheet2);

    QCOMPARE(d.ValueListEditorDownloadKey->parentWidget(), d.TabSheetDownloadKey);
    QCOMPARE(d.LabelKeyType->text(), displayed("密码类型："));
    QCOMPARE(itemsOf(d.ComboBoxKeyType), QStringList({"KEYA", "KEYB"}));
    QVERIFY(!d.ComboBoxKeyType->isEditable());
    QCOMPARE(d.ButtonDownload->text(), displayed("下载"));
    QCOMPARE(d.ButtonDownload->geometry(), QRect(528, 368, 75, 25));

    QCOMPARE(d.ValueListEditor1->parentWidget(), d.TabSheet2);
    QCOMPARE(d.LabelPwdType->text(), displayed("校验方式："));
    QCOMPARE(itemsOf(d.ComboBoxPwdType),
             QStringList({displayed("用KEYA校验"), displayed("用KEYB校验"),
                          displayed("直接校验KEYA"), displayed("直接校验KEYB")}));
    QVERIFY(!d.ComboBoxPwdType->isEditable());
    QCOMPARE(d.LabelDataOpPwd->text(), displayed("密码："));
    QCOMPARE(d.EditPassword->geometry().topLeft(), QPoint(264, 368));
    QCOMPARE(d.ButtonChange->text(), displayed("修改"));
    QCOMPARE(d.ButtonChange->geometry(), QRect(528, 368, 75, 25));
    // Enter in the password edit must not start a key change.
    QVERIFY(!d.ButtonChange->autoDefault() && !d.ButtonDownload->autoDefault());
}

void KeyDialogWindowTest::gridHasSixteenFixedRows_data()
{
    QTest::addColumn<bool>("changePage");
    QTest::addColumn<QString>("valueTitle");
    QTest::newRow("下载密码") << false << displayed("密码");
    QTest::newRow("修改卡密码") << true << displayed("控制字符串");
}

void KeyDialogWindowTest::gridHasSixteenFixedRows()
{
    QFETCH(bool, changePage);
    QFETCH(QString, valueTitle);
    QTableWidget* grid =
        changePage ? f->dialog->ValueListEditor1 : f->dialog->ValueListEditorDownloadKey;

    QCOMPARE(grid->geometry(), QRect(16, 8, 593, 329));
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), displayed("扇区"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), valueTitle);
    QCOMPARE(grid->columnWidth(0), 150);
    QCOMPARE(grid->columnWidth(1), 437);
    QCOMPARE(grid->rowCount(), 16);
    for (int row = 0; row < 16; ++row) {
        QCOMPARE(grid->item(row, 0)->text(), displayed("扇区%1").arg(row));
        QVERIFY(!grid->item(row, 0)->flags().testFlag(Qt::ItemIsEditable));
        QVERIFY(grid->item(row, 1)->flags().testFlag(Qt::ItemIsEditable));
    }
    QVERIFY(grid->verticalHeader()->isHidden());
    QVERIFY(!grid->verticalHeader()->sectionsMovable());
    QVERIFY(!grid->horizontalHeader()->sectionsMovable());
    QCOMPARE(grid->dragDropMode(), QAbstractItemView::NoDragDrop);
    QVERIFY(!grid->isSortingEnabled());
}

void KeyDialogWindowTest::valueCellTakesAnyLength()
{
    f->dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->dialog.get()));
    QTableWidget* grid = f->dialog->ValueListEditorDownloadKey;
    const QString typed = QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5C0C1C2C3C4C5");

    const auto doubleClick = [grid](int column) {
        const QPoint centre = grid->visualItemRect(grid->item(3, column)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        return grid->viewport()->findChild<QLineEdit*>();
    };
    QVERIFY(doubleClick(0) == nullptr);
    QLineEdit* editor = doubleClick(1);
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits an edit through a queued call.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(grid->item(3, 1)->text(), typed);
    QCOMPARE(grid->item(3, 0)->text(), displayed("扇区3"));
}

void KeyDialogWindowTest::passwordHoldsTwelveCodePage936Bytes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("sixteen digits")
        << QStringLiteral("0123456789ABCDEF") << QStringLiteral("0123456789AB");
    QTest::newRow("seven double-byte")
        << QStringLiteral("啊啊啊啊啊啊啊") << QStringLiteral("啊啊啊啊啊啊");
    QTest::newRow("mixed") << QStringLiteral("啊啊啊啊啊ABC") << QStringLiteral("啊啊啊啊啊AB");
    QTest::newRow("twelve blanks and digits")
        << QStringLiteral(" A0A1A2A3A4 5") << QStringLiteral(" A0A1A2A3A4 ");
}

void KeyDialogWindowTest::passwordHoldsTwelveCodePage936Bytes()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    f->dialog->show();
    f->dialog->PageControl1->setCurrentWidget(f->dialog->TabSheet2);
    QVERIFY(QTest::qWaitForWindowExposed(f->dialog.get()));

    for (const QChar c : typed) {
        QTest::sendKeyEvent(QTest::Click, f->dialog->EditPassword, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    }

    QCOMPARE(f->dialog->EditPassword->text(), kept);
}

void KeyDialogWindowTest::passwordPasteAndDropAreCutAtTwelveBytes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("after");
    QTest::newRow("sixteen digits")
        << QString() << 0 << QStringLiteral("0123456789ABCDEF") << QStringLiteral("0123456789AB");
    QTest::newRow("seven double-byte")
        << QString() << 0 << QStringLiteral("啊啊啊啊啊啊啊") << QStringLiteral("啊啊啊啊啊啊");
    QTest::newRow("double-byte after an odd count is not split")
        << QStringLiteral("A0A") << 3 << QStringLiteral("啊啊啊啊啊")
        << QStringLiteral("A0A啊啊啊啊");
    QTest::newRow("into the middle, the text after the cursor stays")
        << QStringLiteral("AB") << 1 << QStringLiteral("啊啊啊啊啊啊")
        << QStringLiteral("A啊啊啊啊啊B");
    QTest::newRow("full: nothing more fits")
        << QStringLiteral("A0A1A2A3A4A5") << 12 << QStringLiteral("FF")
        << QStringLiteral("A0A1A2A3A4A5");
}

void KeyDialogWindowTest::passwordPasteAndDropAreCutAtTwelveBytes()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, inserted);
    QFETCH(QString, after);
    f->dialog->show();
    f->dialog->PageControl1->setCurrentWidget(f->dialog->TabSheet2);
    QVERIFY(QTest::qWaitForWindowExposed(f->dialog.get()));

    verifyPasteAndDrop(f->dialog->EditPassword, before, cursor, inserted, after);
}

void KeyDialogWindowTest::escapeDoesNotCloseTheDialog()
{
    f->dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->dialog.get()));
    QTest::keyClick(f->dialog->ComboBoxKeyType, Qt::Key_Escape);
    QTest::keyClick(f->dialog.get(), Qt::Key_Escape);
    QVERIFY(f->dialog->isVisible());
}

void KeyDialogWindowTest::newDialogStartsFromTheDesignDefaults()
{
    f->fillKey(5, QStringLiteral("A0A1A2A3A4A5"));
    f->fillControlString(9, QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5"));
    f->dialog->ComboBoxKeyType->setCurrentIndex(1);
    f->dialog->ComboBoxPwdType->setCurrentIndex(3);
    f->dialog->EditPassword->setText(QStringLiteral("B0B1B2B3B4B5"));
    f->dialog->PageControl1->setCurrentWidget(f->dialog->TabSheet2);

    f->dialog = std::make_unique<TKeyOptionForm>(&f->owner);

    verifyDesignDefaults(*f->dialog);
}

int main(int argc, char** argv)
{
    Application app(argc, argv, builtTranslations());
    KeyDialogWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyDialogWindowTest.moc"
