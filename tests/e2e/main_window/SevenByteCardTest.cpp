// A MIFARE Classic 1K with a 7-byte UID through the real main window, on every backend: the
// window shows its NUID as the serial number, and its blocks read and write like any 1K's.

#include "tests/e2e/ReaderWindowFixture.h"
#include "tests/support/ProcessEnvironment.h"

using namespace ostrel;

namespace {

constexpr const char* kUid = "04183F09321B85";
// The NUID of that UID, as NXP derives it for systems made for 4-byte serial numbers.
const QString kSerial = "4F505D7D";
const QString kDeliveryTrailer = "000000000000FF078069FFFFFFFFFFFF";

} // namespace

class SevenByteCardTest : public QObject
{
    Q_OBJECT

    ReaderBackend& m_backend;
    ReaderWindowFixture f;

public:
    explicit SevenByteCardTest(ReaderBackend& backend) : m_backend(backend), f(backend) {}

private slots:
    // The emulator and the virtual PC/SC card take the UID as an option; the simulator's card
    // has it from main.
    void initTestCase() { m_backend.setOptions({"--uid", kUid}); }
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void theSerialIsTheNuidAndBlocksReadAndWrite()
    {
        // Also at the PN532's own speed, after connecting again.
        f.selectBaud("115200");
        f.reconnect();
        QTest::mouseClick(f.window->ButtonFindCard, Qt::LeftButton);
        QCOMPARE(f.window->LabelCardSNValue->text(), kSerial);
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作成功！"});
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(0);
        f.window->ListBoxDataSector->setCurrentRow(2);
        f.window->ListBoxDataSector->setCurrentRow(1);
        f.window->EditDataBlock0->setText("0123456789ABCDEF0123456789ABCDEF");
        f.window->EditDataBlock1->setText(QString(32, QLatin1Char('0')));
        f.window->EditDataBlock2->setText(QString(32, QLatin1Char('0')));
        f.window->ButtonDataBlockWriteClick();
        QCOMPARE(f.lastLines(1).value(0).endsWith("成功！"), true);
        f.window->ButtonDataBlockReadClick();
        QCOMPARE(f.dataEdits().value(0), QString("0123456789ABCDEF0123456789ABCDEF"));
        QCOMPARE(f.dataEdits().value(3), kDeliveryTrailer);
    }
};

// The simulator reads ZELQOR_SIM_UID once, at the process's first rc_init; set here, before any
// thread starts. The other backends' cards do not read it.
int main(int argc, char** argv)
{
    if (!ostrel::testing::setVariable("ZELQOR_SIM_UID", kUid)) {
        return 1;
    }
    return runOnBackend<SevenByteCardTest>(argc, argv);
}

#include "SevenByteCardTest.moc"
