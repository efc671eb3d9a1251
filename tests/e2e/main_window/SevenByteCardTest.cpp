// A MIFARE Classic 1K with a 7-byte UID through the real main window, on the simulated reader,
// over libnfc on the emulated PN532 and over PC/SC on each family's virtual reader: the window
// shows its NUID as the serial number, and its blocks read and write like any 1K's.

#include "ReaderWindowFixture.h"

#include <cstdlib>

namespace {

constexpr const char* kUid = "04183F09321B85";
// The NUID of that UID, as NXP derives it for systems made for 4-byte serial numbers.
const QString kSerial = "4F505D7D";
const QString kDeliveryTrailer = "000000000000FF078069FFFFFFFFFFFF";

// The simulator reads ZELQOR_SIM_UID once per process, at its first rc_init: this program's
// first case is the simulator's.
class SevenByteSimulator : public ReaderBackend
{
public:
    bool attach() override
    {
        return ::setenv("ZELQOR_SIM_UID", kUid, 1) == 0 &&
               ::setenv("ZELQOR_COM1", "simulator", 1) == 0;
    }
};

} // namespace

class SevenByteCardTest : public QObject
{
    Q_OBJECT

    SevenByteSimulator simulator;
    EmulatorBackend emulator;

    void findWriteAndReadBack(ReaderWindowFixture& f)
    {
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

private slots:
    void onTheSimulator()
    {
        ReaderWindowFixture f(simulator);
        f.start();
        findWriteAndReadBack(f);
        f.finish();
    }

    void onTheEmulatedPn532()
    {
        emulator.setOptions({"--uid", kUid});
        ReaderWindowFixture f(emulator);
        f.start();
        f.selectBaud("115200");
        f.reconnect();
        findWriteAndReadBack(f);
        f.finish();
    }

#ifdef OSTREL_E2E_PCSC
    void onEachPcscFamily_data()
    {
        QTest::addColumn<QString>("backend");
        for (const char* backend : {"pcsc_acs", "pcsc_hid", "pcsc_identiv"})
            QTest::newRow(backend) << QString(backend);
    }

    void onEachPcscFamily()
    {
        QFETCH(QString, backend);
        const std::unique_ptr<ReaderBackend> reader = readerBackendNamed(backend.toStdString());
        auto& pcsc = static_cast<PcscBackend&>(*reader);
        pcsc.setOptions({"--uid", kUid});
        ReaderWindowFixture f(pcsc);
        f.start();
        findWriteAndReadBack(f);
        f.finish();
    }
#endif
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    SevenByteCardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SevenByteCardTest.moc"
