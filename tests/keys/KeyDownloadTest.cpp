// The key download of the dialog's first page: sixteen rows, each downloaded, refused or skipped.

#include "KeyDialogFixture.h"
#include "app/Application.h"
#include "card/ConversionError.h"
#include "card/HexCodec.h"
#include "gui/Cp936Text.h"
#include "reader/zelqor.h"

#include <QLineEdit>
#include <QTest>

#include <optional>

using namespace ostrel;
using namespace ostrel::card;

class KeyDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.emplace(); }
    void cleanup() { f.reset(); }

    void allRowsEmptyDoNothing();
    void oneKeyIsDownloadedWithTheSelectedKeyType_data();
    void oneKeyIsDownloadedWithTheSelectedKeyType();
    void wrongLengthIsRefusedForItsOwnSectorOnly_data();
    void wrongLengthIsRefusedForItsOwnSectorOnly();
    void refusalsComeOneByOneInSectorOrder();
    void keyTypeIsReadForEachSector();
    void malformedKeyEndsTheCommand_data();
    void malformedKeyEndsTheCommand();
    void conversionErrorOfAClickIsShownAndTheDialogStaysOpen();
    void failedDownloadEndsTheCommand();
    void keyStillBeingTypedIsTakenByTheClick();

private:
    std::optional<KeyDialogFixture> f;
};

void KeyDownloadTest::allRowsEmptyDoNothing()
{
    f->dialog->ButtonDownloadClick();
    QCOMPARE(readerCalls(), QStringList());
    QCOMPARE(f->boxes.texts(), QStringList());
}

void KeyDownloadTest::oneKeyIsDownloadedWithTheSelectedKeyType_data()
{
    QTest::addColumn<int>("keyType");
    QTest::newRow("KEYA") << 0;
    QTest::newRow("KEYB") << 1;
}

void KeyDownloadTest::oneKeyIsDownloadedWithTheSelectedKeyType()
{
    QFETCH(int, keyType);
    f->dialog->ComboBoxKeyType->setCurrentIndex(keyType);
    f->fillKey(5, QStringLiteral("A0a1A2b3C4F5"));

    f->dialog->ButtonDownloadClick();

    QCOMPARE(readerCalls(),
             QStringList({QStringLiteral("rc_download_key(%1,5)").arg(keyType), "rc_beep()"}));
    QCOMPARE(callData(0), QByteArray("A0A1A2B3C4F5"));
    QCOMPARE(callPointer(0), static_cast<const void*>(HexBuffer));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(HexBuffer), sizeof HexBuffer),
             QByteArray(sizeof HexBuffer, 0));
    QCOMPARE(f->boxes.texts(), QStringList());
}

void KeyDownloadTest::wrongLengthIsRefusedForItsOwnSectorOnly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("blank in front (13)") << QStringLiteral(" A0A1A2A3A4A5");
    QTest::newRow("blank behind (13)") << QStringLiteral("A0A1A2A3A4A5 ");
    QTest::newRow("eleven digits") << QStringLiteral("A0A1A2A3A4A");
    QTest::newRow("one digit") << QStringLiteral("A");
    QTest::newRow("a block (32)") << QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5");
    // Twelve characters, but fourteen code page 936 bytes.
    QTest::newRow("double-byte (14 bytes)") << QStringLiteral("啊啊A2A3A4A5C6");
}

void KeyDownloadTest::wrongLengthIsRefusedForItsOwnSectorOnly()
{
    QFETCH(QString, value);
    f->fillKey(2, QStringLiteral("B0B1B2B3B4B5"));
    f->fillKey(3, value);
    f->fillKey(4, QStringLiteral("C0C1C2C3C4C5"));

    f->dialog->ButtonDownloadClick();

    QCOMPARE(readerCalls(), QStringList({"rc_download_key(0,2)", "rc_beep()",
                                         "rc_download_key(0,4)", "rc_beep()"}));
    QCOMPARE(callData(0), QByteArray("B0B1B2B3B4B5"));
    QCOMPARE(callData(2), QByteArray("C0C1C2C3C4C5"));
    QCOMPARE(f->boxes.texts(), QStringList{displayed("请输入正确的密码字符串！")});
    QCOMPARE(f->callsAtBox, QList<int>{2});
    QCOMPARE(f->boxes.shown.at(0).caption, displayed(kApplicationTitle));
}

void KeyDownloadTest::refusalsComeOneByOneInSectorOrder()
{
    f->fillKey(0, QStringLiteral("A0A1A2A3A4"));
    f->fillKey(1, QStringLiteral("B0B1B2B3B4B5"));
    f->fillKey(7, QStringLiteral(" B0B1B2B3B4B5"));
    f->fillKey(8, QStringLiteral("C0C1C2C3C4C5"));
    f->fillKey(15, QStringLiteral("D0D1D2D3D4D5D6"));

    f->dialog->ButtonDownloadClick();

    QCOMPARE(readerCalls(), QStringList({"rc_download_key(0,1)", "rc_beep()",
                                         "rc_download_key(0,8)", "rc_beep()"}));
    QCOMPARE(f->boxes.texts(), QStringList(3, displayed("请输入正确的密码字符串！")));
    QCOMPARE(f->callsAtBox, QList<int>({0, 2, 4}));
}

void KeyDownloadTest::keyTypeIsReadForEachSector()
{
    f->fillKey(3, QStringLiteral("B0B1B2B3B4B5"));
    f->fillKey(4, QStringLiteral("too short"));
    f->fillKey(5, QStringLiteral("C0C1C2C3C4C5"));
    f->boxes.onBox = [this](const Dialogs::Box&) {
        f->dialog->ComboBoxKeyType->setCurrentIndex(1);
    };

    f->dialog->ButtonDownloadClick();

    QCOMPARE(readerCalls(), QStringList({"rc_download_key(0,3)", "rc_beep()",
                                         "rc_download_key(1,5)", "rc_beep()"}));
}

void KeyDownloadTest::malformedKeyEndsTheCommand_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("six double-byte characters")
        << QStringLiteral("啊啊啊啊啊啊") << QStringLiteral("'0x啊' is not a valid integer value");
    QTest::newRow("letter beyond F")
        << QStringLiteral("A0A1G2A3A4A5") << QStringLiteral("'0xG2' is not a valid integer value");
    QTest::newRow("blank inside") << QStringLiteral("A0A1A2 3A4A5")
                                  << QStringLiteral("'0x 3' is not a valid integer value");
}

void KeyDownloadTest::malformedKeyEndsTheCommand()
{
    QFETCH(QString, value);
    QFETCH(QString, message);
    f->fillKey(2, QStringLiteral("B0B1B2B3B4B5"));
    f->fillKey(6, value);
    f->fillKey(9, QStringLiteral("C0C1C2C3C4C5"));

    const QString raised = f->conversionErrorOf(&TKeyOptionForm::ButtonDownloadClick);

    QCOMPARE(raised, message);
    QCOMPARE(readerCalls(), QStringList({"rc_download_key(0,2)", "rc_beep()"}));
    QCOMPARE(f->boxes.texts(), QStringList());
}

void KeyDownloadTest::conversionErrorOfAClickIsShownAndTheDialogStaysOpen()
{
    f->fillKey(2, QStringLiteral("B0B1B2B3B4B5"));
    f->fillKey(6, QStringLiteral("啊啊啊啊啊啊"));
    f->dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->dialog.get()));

    QTest::mouseClick(f->dialog->ButtonDownload, Qt::LeftButton);

    QCOMPARE(readerCalls(), QStringList({"rc_download_key(0,2)", "rc_beep()"}));
    QCOMPARE(f->boxes.shown.size(), 1);
    const Dialogs::Box& box = f->boxes.shown.at(0);
    QCOMPARE(box.icon, Dialogs::Icon::Error);
    QCOMPARE(box.caption, displayed(kApplicationTitle));
    QCOMPARE(box.text, QStringLiteral("'0x啊' is not a valid integer value."));
    QVERIFY(f->dialog->isVisible());
    QCOMPARE(f->dialog->ValueListEditorDownloadKey->item(6, 1)->text(),
             QStringLiteral("啊啊啊啊啊啊"));
}

void KeyDownloadTest::failedDownloadEndsTheCommand()
{
    RecordingReader::instance().queueResults("rc_download_key", {ZELQOR_OK, ZELQOR_ERR_NO_CARD});
    f->fillKey(2, QStringLiteral("B0B1B2B3B4B5"));
    f->fillKey(5, QStringLiteral("C0C1C2C3C4C5"));
    f->fillKey(8, QStringLiteral("D0D1D2D3D4D5"));

    f->dialog->ButtonDownloadClick();

    QCOMPARE(readerCalls(),
             QStringList({"rc_download_key(0,2)", "rc_beep()", "rc_download_key(0,5)"}));
    QCOMPARE(f->boxes.texts(), QStringList{displayed("扇区%1：密码下载失败！").arg(5)});
    QCOMPARE(f->callsAtBox, QList<int>{3});
}

void KeyDownloadTest::keyStillBeingTypedIsTakenByTheClick()
{
    f->dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->dialog.get()));
    QTableWidget* grid = f->dialog->ValueListEditorDownloadKey;
    const QPoint cell = grid->visualItemRect(grid->item(5, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, QStringLiteral("A0A1A2A3A4A5"));

    QTest::mouseClick(f->dialog->ButtonDownload, Qt::LeftButton);

    QCOMPARE(readerCalls(), QStringList({"rc_download_key(0,5)", "rc_beep()"}));
    QCOMPARE(callData(0), QByteArray("A0A1A2A3A4A5"));
}

int main(int argc, char** argv)
{
    Application app(argc, argv, builtTranslations());
    KeyDownloadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyDownloadTest.moc"
