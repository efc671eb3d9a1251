// The card key change of the dialog's second page: each filled-in sector verified, then its
// trailer written, or refused, or the command ended.

#include "KeyDialogFixture.h"
#include "app/Application.h"
#include "card/ConversionError.h"
#include "card/HexCodec.h"
#include "gui/Cp936Text.h"
#include "reader/zelqor.h"

#include <QTest>

#include <optional>

using namespace ostrel;
using namespace ostrel::card;

namespace {

// Each constant is 32 hex digits, the 16 bytes of a trailer as typed into one sector's row. The
// refusal rows below show that 31 or 33 characters are not accepted.
const QString kDeliveryTrailer = QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
const QString kNewTrailer = QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5");
const QString kOtherTrailer = QStringLiteral("C0C1C2C3C4C57F078800D0D1D2D3D4D5");

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name.
class CardKeyChangeTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and before each of its data rows, so every run
    // starts from a fresh fixture and an untouched dialog.
    void init() { f.emplace(); }
    void cleanup() { f.reset(); }

    void allRowsEmptyDoNothing();
    void trailerIsWrittenToBlockThreeOfTheSector_data();
    void trailerIsWrittenToBlockThreeOfTheSector();
    void verificationFollowsTheMode_data();
    void verificationFollowsTheMode();
    void typedKeyIsConvertedAgainBeforeEachSector();
    void modeAndPasswordAreReadForEachSector();
    void wrongControlStringIsRefusedForItsOwnSectorOnly_data();
    void wrongControlStringIsRefusedForItsOwnSectorOnly();
    void malformedPasswordStopsBeforeAnyWrite_data();
    void malformedPasswordStopsBeforeAnyWrite();
    void malformedControlStringStopsAfterItsVerification_data();
    void malformedControlStringStopsAfterItsVerification();
    void failedCallEndsTheCommand_data();
    void failedCallEndsTheCommand();

private:
    // Held in an optional so that init and cleanup can build and destroy the fixture for each run.
    std::optional<KeyDialogFixture> f;
};

void CardKeyChangeTest::allRowsEmptyDoNothing()
{
    // With no row filled in there is nothing to verify: no reader call is made and no message box
    // appears.
    f->dialog->ButtonChangeClick();
    QCOMPARE(readerCalls(), QStringList());
    QCOMPARE(f->boxes.texts(), QStringList());
}

void CardKeyChangeTest::trailerIsWrittenToBlockThreeOfTheSector_data()
{
    QTest::addColumn<int>("sector");
    QTest::addColumn<QString>("controlString");
    QTest::newRow("sector 0") << 0 << kNewTrailer;
    QTest::newRow("sector 7, lower case") << 7 << kNewTrailer.toLower();
    // Consistent access bytes go as typed, also when they lock the keys; byte 9 is anything.
    QTest::newRow("sector 15, keys locked") << 15 << kOtherTrailer;
    // This row's access bytes differ from the other trailers, yet it is written unchanged, just
    // like the locked-keys row.
    QTest::newRow("byte 9 inverted") << 9 << QStringLiteral("A0A1A2A3A4A5787788FFB0B1B2B3B4B5");
}

void CardKeyChangeTest::trailerIsWrittenToBlockThreeOfTheSector()
{
    QFETCH(int, sector);
    QFETCH(QString, controlString);
    f->fillControlString(sector, controlString);

    f->dialog->ButtonChangeClick();

    // The trailer is block sector*4+3, so sector 7 writes block 31 and sector 15 writes block 63.
    // Combo index 0 is the default, which authenticates with mode 0.
    QCOMPARE(readerCalls(),
             QStringList({QStringLiteral("rc_authentication(0,%1)").arg(sector),
                          QStringLiteral("rc_write(%1)").arg(sector * 4 + 3), "rc_beep()"}));
    // The data written is the typed text, upper-cased, in Latin-1. The lower-case row is what
    // shows that case is folded.
    QCOMPARE(callData(1), controlString.toUpper().toLatin1());
    // The write gets HexBuffer itself. After the command the buffer must be all zero, so the typed
    // trailer does not stay in it.
    QCOMPARE(callPointer(1), static_cast<const void*>(HexBuffer));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(HexBuffer), sizeof HexBuffer),
             QByteArray(sizeof HexBuffer, 0));
    QCOMPARE(f->boxes.texts(), QStringList());
}

void CardKeyChangeTest::verificationFollowsTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("key");
    const QStringList written{"rc_write(19)", "rc_beep()"};
    // Modes 0 and 1 verify through rc_authentication with a stored key, so a password that is not
    // hex is never converted and raises nothing.
    QTest::newRow("KEYA held, password not hex")
        << 0 << QStringLiteral("not hex!") << QStringList{"rc_authentication(0,4)"} + written
        << QByteArray();
    QTest::newRow("KEYB held, password not hex")
        << 1 << QStringLiteral("非十六进制") << QStringList{"rc_authentication(1,4)"} + written
        << QByteArray();
    // In the typed modes an empty or all-blank password leads to no rc_load_key, and the write
    // goes ahead on its own.
    QTest::newRow("typed KEYA, empty") << 2 << QString() << written << QByteArray();
    QTest::newRow("typed KEYA, blanks only")
        << 2 << QStringLiteral("   ") << written << QByteArray();
    // The blanks are trimmed, which leaves 10 hex digits for 5 bytes. The key loaded is padded
    // with 00 to six bytes, giving "C0C1C2C3C400".
    QTest::newRow("typed KEYA, blanks around")
        << 2 << QStringLiteral(" C0C1C2C3C4 ") << QStringList{"rc_load_key(2,4)"} + written
        << QByteArray("C0C1C2C3C400");
    QTest::newRow("typed KEYB") << 3 << QStringLiteral("B0B1B2B3B4B5")
                                << QStringList{"rc_load_key(3,4)"} + written
                                << QByteArray("B0B1B2B3B4B5");
}

void CardKeyChangeTest::verificationFollowsTheMode()
{
    QFETCH(int, mode);
    QFETCH(QString, password);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, key);
    f->dialog->ComboBoxPwdType->setCurrentIndex(mode);
    f->dialog->EditPassword->setText(password);
    f->fillControlString(4, kNewTrailer);

    f->dialog->ButtonChangeClick();

    QCOMPARE(readerCalls(), calls);
    if (!key.isEmpty()) {
        QCOMPARE(callData(0), key);
    }
    // The trailer is the data of the call just before rc_beep, which is the rc_write.
    QCOMPARE(callData(static_cast<int>(calls.size()) - 2), kNewTrailer.toLatin1());
    QCOMPARE(f->boxes.texts(), QStringList());
}

void CardKeyChangeTest::typedKeyIsConvertedAgainBeforeEachSector()
{
    f->dialog->ComboBoxPwdType->setCurrentIndex(3);
    f->dialog->EditPassword->setText(QStringLiteral("e0e1e2e3e4e5"));
    f->fillControlString(1, kNewTrailer);
    f->fillControlString(6, kOtherTrailer);
    f->fillControlString(12, kDeliveryTrailer);

    f->dialog->ButtonChangeClick();

    // Blocks 7, 27 and 51 are sectors 1, 6 and 12 times four, plus three.
    QCOMPARE(readerCalls(), QStringList({"rc_load_key(3,1)", "rc_write(7)", "rc_beep()",
                                         "rc_load_key(3,6)", "rc_write(27)", "rc_beep()",
                                         "rc_load_key(3,12)", "rc_write(51)", "rc_beep()"}));
    // Calls 0, 3 and 6 are the three rc_load_key calls. Each one carries the lower-case password
    // upper-cased again, one conversion per sector.
    for (int loadKey : {0, 3, 6}) {
        QCOMPARE(callData(loadKey), QByteArray("E0E1E2E3E4E5"));
    }
    QCOMPARE(callData(1), kNewTrailer.toLatin1());
    QCOMPARE(callData(4), kOtherTrailer.toLatin1());
    QCOMPARE(callData(7), kDeliveryTrailer.toLatin1());
}

void CardKeyChangeTest::modeAndPasswordAreReadForEachSector()
{
    f->dialog->ComboBoxPwdType->setCurrentIndex(2);
    f->dialog->EditPassword->setText(QStringLiteral("C0C1C2C3C4C5"));
    f->fillControlString(0, kNewTrailer);
    f->fillControlString(1, QStringLiteral("too short"));
    f->fillControlString(2, kNewTrailer);
    f->fillControlString(3, QStringLiteral("too short"));
    f->fillControlString(4, kNewTrailer);
    // The callback runs when each of the two "too short" rows shows its box. The first box changes
    // the password, so sector 2 loads D0…D5. The second box switches to mode 1, so sector 4 uses
    // rc_authentication(1,4).
    int boxesSeen = 0;
    f->boxes.onBox = [&](const Dialogs::Box&) {
        if (++boxesSeen == 1) {
            f->dialog->EditPassword->setText(QStringLiteral("D0D1D2D3D4D5"));
        } else {
            f->dialog->ComboBoxPwdType->setCurrentIndex(1);
        }
    };

    f->dialog->ButtonChangeClick();

    QCOMPARE(readerCalls(), QStringList({"rc_load_key(2,0)", "rc_write(3)", "rc_beep()",
                                         "rc_load_key(2,2)", "rc_write(11)", "rc_beep()",
                                         "rc_authentication(1,4)", "rc_write(19)", "rc_beep()"}));
    QCOMPARE(callData(0), QByteArray("C0C1C2C3C4C5"));
    QCOMPARE(callData(3), QByteArray("D0D1D2D3D4D5"));
}

void CardKeyChangeTest::wrongControlStringIsRefusedForItsOwnSectorOnly_data()
{
    QTest::addColumn<QString>("controlString");
    QTest::newRow("blank behind (33)") << kNewTrailer + u' ';
    QTest::newRow("blank in front (33)") << u' ' + kNewTrailer;
    QTest::newRow("31 characters") << kNewTrailer.left(31);
    QTest::newRow("a key only (12)") << kNewTrailer.left(12);
    // One double-byte character plus 31 single characters make 33 bytes, which fails the length
    // check.
    QTest::newRow("double-byte (33 bytes)") << kNewTrailer.left(31) + QStringLiteral("啊");
    // Access bytes whose copies disagree would block the sector for ever.
    QTest::newRow("inconsistent FF0781") << QStringLiteral("A0A1A2A3A4A5FF078169B0B1B2B3B4B5");
    QTest::newRow("inconsistent 7F0788 with bit 0 of byte 7")
        << QStringLiteral("A0A1A2A3A4A57F068800B0B1B2B3B4B5");
    QTest::newRow("inconsistent lower case") << QStringLiteral("a0a1a2a3a4a5fe078069b0b1b2b3b4b5");
}

void CardKeyChangeTest::wrongControlStringIsRefusedForItsOwnSectorOnly()
{
    QFETCH(QString, controlString);
    f->fillControlString(2, kNewTrailer);
    f->fillControlString(3, controlString);
    f->fillControlString(4, kOtherTrailer);

    f->dialog->ButtonChangeClick();

    // Sector 3 is skipped without any reader call, while sectors 2 and 4 are both verified and
    // written.
    QCOMPARE(readerCalls(), QStringList({"rc_authentication(0,2)", "rc_write(11)", "rc_beep()",
                                         "rc_authentication(0,4)", "rc_write(19)", "rc_beep()"}));
    QCOMPARE(f->boxes.texts(), QStringList{displayed("请输入正确的控制字符串！")});
    // The box appears after three calls, between sector 2's beep and sector 4's verification, so
    // the refusal comes in sector order.
    QCOMPARE(f->callsAtBox, QList<int>{3});
    QCOMPARE(f->boxes.shown.at(0).caption, displayed(kApplicationTitle));
}

void CardKeyChangeTest::malformedPasswordStopsBeforeAnyWrite_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("typed KEYA, blank inside")
        << 2 << QStringLiteral("B0B1 B2B3")
        << QStringLiteral("'0x B' is not a valid integer value");
    QTest::newRow("typed KEYB, double-byte")
        << 3 << QStringLiteral("B0啊B2") << QStringLiteral("'0x啊' is not a valid integer value");
}

void CardKeyChangeTest::malformedPasswordStopsBeforeAnyWrite()
{
    QFETCH(int, mode);
    QFETCH(QString, password);
    QFETCH(QString, message);
    f->dialog->ComboBoxPwdType->setCurrentIndex(mode);
    f->dialog->EditPassword->setText(password);
    // Sector 1's row is refused with its box before sector 2's password conversion raises, so the
    // box is shown even though no reader call is ever made.
    f->fillControlString(1, QStringLiteral("too short"));
    f->fillControlString(2, kNewTrailer);
    f->fillControlString(5, kOtherTrailer);

    // Runs the click and returns the text of the conversion error it raised.
    const QString raised = f->conversionErrorOf(&TKeyOptionForm::ButtonChangeClick);

    QCOMPARE(raised, message);
    QCOMPARE(readerCalls(), QStringList());
    QCOMPARE(f->boxes.texts(), QStringList{displayed("请输入正确的控制字符串！")});
}

void CardKeyChangeTest::malformedControlStringStopsAfterItsVerification_data()
{
    QTest::addColumn<QString>("controlString");
    QTest::addColumn<QString>("message");
    QTest::newRow("KEYB not hex") << QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4GZ")
                                  << QStringLiteral("'0xGZ' is not a valid integer value");
    QTest::newRow("access bytes not hex") << QStringLiteral("A0A1A2A3A4A5FF07X069B0B1B2B3B4B5")
                                          << QStringLiteral("'0xX0' is not a valid integer value");
    QTest::newRow("double-byte in KEYA") << QStringLiteral("啊A1A2A3A4A5FF078069B0B1B2B3B4B5")
                                         << QStringLiteral("'0x啊' is not a valid integer value");
}

void CardKeyChangeTest::malformedControlStringStopsAfterItsVerification()
{
    QFETCH(QString, controlString);
    QFETCH(QString, message);
    f->fillControlString(2, kNewTrailer);
    f->fillControlString(5, controlString);
    f->fillControlString(9, kOtherTrailer);

    const QString raised = f->conversionErrorOf(&TKeyOptionForm::ButtonChangeClick);

    QCOMPARE(raised, message);
    // Sector 2 completes. Sector 5 is verified before its trailer is converted, and the raised
    // error prevents its write, so sector 9 is never reached.
    QCOMPARE(readerCalls(), QStringList({"rc_authentication(0,2)", "rc_write(11)", "rc_beep()",
                                         "rc_authentication(0,5)"}));
    QCOMPARE(f->boxes.texts(), QStringList());
}

void CardKeyChangeTest::failedCallEndsTheCommand_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("failingCall");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("message");
    QTest::newRow("stored key refused") << 0 << QStringLiteral("rc_authentication")
                                        << QStringList{"rc_authentication(0,1)", "rc_write(7)",
                                                       "rc_beep()", "rc_authentication(0,4)"}
                                        << displayed("扇区%1：密码校验失败！").arg(4);
    QTest::newRow("typed key refused")
        << 3 << QStringLiteral("rc_load_key")
        << QStringList{"rc_load_key(3,1)", "rc_write(7)", "rc_beep()", "rc_load_key(3,4)"}
        << displayed("扇区%1：密码校验失败！").arg(4);
    // A refused write stops the command at once, after its rc_write and before any rc_beep.
    QTest::newRow("write refused")
        << 1 << QStringLiteral("rc_write")
        << QStringList{"rc_authentication(1,1)", "rc_write(7)", "rc_beep()",
                       "rc_authentication(1,4)", "rc_write(19)"}
        << displayed("扇区%1：控制字符串写入失败！").arg(4);
}

void CardKeyChangeTest::failedCallEndsTheCommand()
{
    QFETCH(int, mode);
    QFETCH(QString, failingCall);
    QFETCH(QStringList, calls);
    QFETCH(QString, message);
    // The first call of that name returns OK and the second returns AUTH_FAILED. So sector 1
    // succeeds, sector 4 fails, and sector 8 is never tried.
    RecordingReader::instance().queueResults(failingCall.toStdString(),
                                             {ZELQOR_OK, ZELQOR_ERR_AUTH_FAILED});
    f->dialog->ComboBoxPwdType->setCurrentIndex(mode);
    f->dialog->EditPassword->setText(QStringLiteral("B0B1B2B3B4B5"));
    f->fillControlString(1, kNewTrailer);
    f->fillControlString(4, kNewTrailer);
    f->fillControlString(8, kNewTrailer);

    f->dialog->ButtonChangeClick();

    QCOMPARE(readerCalls(), calls);
    QCOMPARE(f->boxes.texts(), QStringList{message});
    // The box comes after the last recorded call, meaning nothing is sent to the reader once the
    // failure is reported.
    QCOMPARE(f->callsAtBox, QList<int>{static_cast<int>(calls.size())});
}

int main(int argc, char** argv)
{
    Application app(argc, argv, builtTranslations());
    CardKeyChangeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CardKeyChangeTest.moc"
