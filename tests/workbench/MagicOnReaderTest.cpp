// The workbench's magic-card menu on the simulated reader, once for each kind of card it holds: a
// new UID, a wipe and a seal, each checked through the card itself afterwards, not only the
// window's words. A question answered Cancel writes nothing; a genuine card is refused. The
// simulator's card is the process's, of the kind ZELQOR_SIM_MAGIC names (ctest runs it once a
// kind), and keeps what a case did for the next.

#include "CardThroughTheLibrary.h"
#include "WorkbenchFixture.h"

#include "tests/e2e/ReaderWindowFixture.h"
#include "tests/support/ReaderBackend.h"
#include "workbench/ReasonWords.h"
#include "workbench/UidDialog.h"
#include "workbench/WritePlanDialog.h"

#include "jobs/CardRead.h"
#include "jobs/CardReader.h"
#include "mifare/HexText.h"
#include "mifare/Trailer.h"
#include "reader/zelqor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <atomic>

using namespace ostrel;

namespace {

// The library's reader, counting every write, ordinary or through the backdoor, wipe and seal.
class CountingReader : public jobs::ZelqorReader
{
public:
    explicit CountingReader(std::atomic<int>& writes) : m_writes(writes) {}
    jobs::Status write(std::size_t block, const jobs::Block& data) override
    {
        ++m_writes;
        return ZelqorReader::write(block, data);
    }
    jobs::Status backdoorWrite(std::size_t block, const jobs::Block& data) override
    {
        ++m_writes;
        return ZelqorReader::backdoorWrite(block, data);
    }
    jobs::Status backdoorWipe() override
    {
        ++m_writes;
        return ZelqorReader::backdoorWipe();
    }
    jobs::Status backdoorSeal() override
    {
        ++m_writes;
        return ZelqorReader::backdoorSeal();
    }

private:
    std::atomic<int>& m_writes;
};

// Whether the card still takes `data` into `block` through the gen1 backdoor, read back the same.
bool takesABackdoorWrite(std::size_t block, const jobs::Block& data)
{
    jobs::ZelqorReader reader;
    jobs::CardFacts facts;
    reader.halt();
    std::uint8_t kind = ZELQOR_BACKDOOR_NONE;
    jobs::Block back{};
    return reader.activate(true, facts) == ZELQOR_OK && reader.backdoorOpen(kind) == ZELQOR_OK &&
           kind != ZELQOR_BACKDOOR_NONE && reader.backdoorWrite(block, data) == ZELQOR_OK &&
           reader.backdoorRead(block, back) == ZELQOR_OK && back == data;
}

QString words(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source);
}

QString reasonWords(jobs::ReasonCode code)
{
    return ReasonWords::of(jobs::reasonOf(code));
}

// The question of a wipe without the backdoor, as the window asks it.
constexpr const char* kOrdinaryWipe =
    "%1\n这张卡没有 gen1 后门：以普通格式化清空，需要各扇区的密钥；"
    "每块数据和密钥都恢复出厂状态，块 0 保持不变。\n继续吗？";

const mifare::Uid kNewUid{0x2B, 0xAD, 0xF0, 0x0D};

} // namespace

class MagicOnReaderTest : public QObject
{
    Q_OBJECT

    ReaderBackend& m_backend;
    WorkbenchFixture f;
    QByteArray m_kind;
    std::atomic<int> m_writes{0};
    bool m_attached = false;
    QString m_typed;
    QString m_bccShown;
    QList<Prompts::Question> m_asked;

    bool present()
    {
        m_attached = m_backend.attach();
        if (!m_attached || rc_init(1, 115200) != ZELQOR_OK) {
            return false;
        }
        f.makeReader = [this]() -> std::unique_ptr<jobs::CardReader> {
            return std::make_unique<CountingReader>(m_writes);
        };
        f.start();
        Prompts::setQuestionResponder([this](const Prompts::Question& question) {
            f.questions << question.text;
            m_asked << question;
            return f.answer;
        });
        f.onDialog = [this](QDialog& dialog) {
            if (auto* uid = qobject_cast<UidDialog*>(&dialog)) {
                uid->uidEdit()->setText(m_typed);
                m_bccShown = uid->bccLabel()->text();
            }
        };
        return true;
    }

    // Runs a menu item as its action does, and what follows it to the end.
    void runItem(const QString& name)
    {
        QAction* item = f.window->magicMenu()->findChild<QAction*>(name);
        QVERIFY2(item, qPrintable(name));
        item->trigger();
        QVERIFY(f.waitForJob());
        QVERIFY(f.waitForJob());
        QVERIFY(f.waitForJob());
    }

    QString statusLine() const { return f.window->statusLine()->text(); }

    bool kindIs(std::initializer_list<const char*> kinds) const
    {
        return std::any_of(kinds.begin(), kinds.end(),
                           [this](const char* kind) { return m_kind == kind; });
    }

public:
    explicit MagicOnReaderTest(ReaderBackend& backend) : m_backend(backend) {}

private slots:
    void initTestCase()
    {
        m_kind = qgetenv("ZELQOR_SIM_MAGIC");
        if (m_kind.isEmpty()) {
            m_kind = "genuine";
        }
    }

    void init()
    {
        m_writes = 0;
        m_typed = QStringLiteral("2BADF00D");
        m_bccShown.clear();
        m_asked.clear();
    }

    void cleanup()
    {
        f.finish();
        if (m_attached) {
            rc_exit();
            m_backend.detach();
        }
        m_attached = false;
    }

    // What the UID dialog takes, and the BCC it shows for it.
    void theUidDialogTakesOnlyAUidACardCanHave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("bcc");
        QTest::newRow("4 bytes") << "2badf00d" << true << "7B";
        QTest::newRow("7 bytes") << "04A1B2C3D4E5F6" << true << "9F 04";
        QTest::newRow("the cascade tag first") << "88112233" << false << "";
        QTest::newRow("odd digits") << "0102030" << false << "";
        QTest::newRow("5 bytes") << "0102030405" << false << "";
        QTest::newRow("not hex") << "ZZ" << false << "";
    }
    void theUidDialogTakesOnlyAUidACardCanHave()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QString, bcc);
        UidDialog dialog;
        QTest::keyClicks(dialog.uidEdit(), typed);
        QCOMPARE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled(), taken);
        QCOMPARE(dialog.uid().has_value(), taken);
        if (taken) {
            QCOMPARE(dialog.bccLabel()->text(), bcc);
        }
        QVERIFY(!dialog.uidEdit()->accessibleName().isEmpty());
    }

    // Each item asks before it writes; Cancel writes nothing, and a gen1 card still takes the
    // backdoor's writes.
    void aCancelledQuestionWritesNothing_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("uid") << "Set UID";
        QTest::newRow("wipe") << "Wipe magic card";
        QTest::newRow("lock") << "Lock UFUID";
    }
    void aCancelledQuestionWritesNothing()
    {
        QFETCH(QString, item);
        if (!kindIs({"gen1a", "ufuid"})) {
            QSKIP("a gen1 card's case");
        }
        QVERIFY(present());
        const CardSeen before = cardAsTheLibraryReadsIt();
        QCOMPARE(before.status, ZELQOR_OK);
        f.answer = QMessageBox::Cancel;
        runItem(item);
        QCOMPARE(f.questions.size(), 1);
        QCOMPARE(m_writes.load(), 0);
        // Enter answers Cancel.
        QCOMPARE(m_asked.front().defaultButton, QMessageBox::Cancel);
        const std::unique_ptr<QMessageBox> box = Prompts::questionBox(nullptr, m_asked.front());
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        QVERIFY2(statusLine().contains(words("ostrel::WorkbenchWindow", "%1：已取消，什么都没写入")
                                           .section(QStringLiteral("%1"), 1)),
                 qPrintable(statusLine()));
        const CardSeen after = cardAsTheLibraryReadsIt();
        QCOMPARE(after.uid, before.uid);
        for (std::size_t block = 0; block < before.image.layout().blockCount(); ++block) {
            QCOMPARE(after.image.block(block), before.image.block(block));
        }
        QVERIFY(takesABackdoorWrite(1, *before.image.block(1)));
    }

    // The question names the old and the new UID and block 0's new bytes; the card selected again
    // answers with the new UID, and the map holds the card read again.
    void aNewUidIsTheOneTheLibraryThenSees()
    {
        if (!kindIs({"gen1a", "ufuid"})) {
            QSKIP("a gen1 card's case");
        }
        QVERIFY(present());
        const CardSeen before = cardAsTheLibraryReadsIt();
        QCOMPARE(before.status, ZELQOR_OK);
        f.answer = QMessageBox::Yes;
        runItem(QStringLiteral("Set UID"));
        QCOMPARE(m_bccShown, QStringLiteral("7B"));
        QCOMPARE(f.questions.size(), 1);
        const QString question = f.questions.front();
        QVERIFY2(question.contains(uidText(before.uid)), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("2BADF00D7B")), qPrintable(question));
        const CardSeen after = cardAsTheLibraryReadsIt();
        QCOMPARE(after.status, ZELQOR_OK);
        QCOMPARE(after.uid, std::vector<std::uint8_t>(kNewUid.begin(), kNewUid.end()));
        QVERIFY2(statusLine().contains(QStringLiteral("2BADF00D")), qPrintable(statusLine()));
        QCOMPARE(f.window->cardAsRead().identity.uid, after.uid);
        // SAK, ATQA and the rest of block 0 kept.
        QCOMPARE(
            QByteArray::fromRawData(reinterpret_cast<const char*>(after.image.block(0)->data()), 16)
                .mid(5),
            QByteArray::fromRawData(reinterpret_cast<const char*>(before.image.block(0)->data()),
                                    16)
                .mid(5));
    }

    // A UID of another size than the card's is refused before the question.
    void aUidOfAnotherSizeIsRefused()
    {
        if (!kindIs({"gen1a"})) {
            QSKIP("a gen1a's case");
        }
        QVERIFY(present());
        const CardSeen before = cardAsTheLibraryReadsIt();
        m_typed = QStringLiteral("04A1B2C3D4E5F6");
        f.answer = QMessageBox::Yes;
        runItem(QStringLiteral("Set UID"));
        QVERIFY(f.questions.isEmpty());
        QCOMPARE(m_writes.load(), 0);
        QCOMPARE(cardAsTheLibraryReadsIt().uid, before.uid);
    }

    // A gen1a with data and a key of its own comes back in the factory state but for block 0.
    void aWipedGen1aIsAFactoryCard()
    {
        if (!kindIs({"gen1a"})) {
            QSKIP("a gen1a's case");
        }
        QVERIFY(present());
        jobs::Block data{};
        data.fill(0x5A);
        jobs::Block trailer = mifare::kFactoryTrailer;
        mifare::setKey(trailer, jobs::KeyType::A, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
        QVERIFY(takesABackdoorWrite(4, data));
        QVERIFY(takesABackdoorWrite(7, trailer));
        const CardSeen before = cardAsTheLibraryReadsIt();
        f.answer = QMessageBox::Yes;
        runItem(QStringLiteral("Wipe magic card"));
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(f.dialogTitles.contains(words("ostrel::WorkbenchWindow", "清空魔术卡：报告")));
        const CardSeen after = cardAsTheLibraryReadsIt();
        QCOMPARE(after.status, ZELQOR_OK);
        QCOMPARE(after.uid, before.uid);
        const jobs::CardImage factory = jobs::factoryImage();
        QCOMPARE(after.image.block(0), before.image.block(0));
        for (std::size_t block = 1; block < factory.layout().blockCount(); ++block) {
            QCOMPARE(after.image.block(block), factory.block(block));
        }
        QCOMPARE(f.window->cardAsRead().block(4), factory.block(4));
    }

    // The seal is permanent: the question names the card's UID; Cancel sends nothing and the card
    // still takes the backdoor's writes, Yes seals it.
    void aUfuidIsSealedOnlyWhenConfirmed()
    {
        if (!kindIs({"ufuid"})) {
            QSKIP("a UFUID's case");
        }
        QVERIFY(present());
        const CardSeen before = cardAsTheLibraryReadsIt();
        f.answer = QMessageBox::Cancel;
        runItem(QStringLiteral("Lock UFUID"));
        QCOMPARE(m_writes.load(), 0);
        QVERIFY(takesABackdoorWrite(1, *before.image.block(1)));
        f.answer = QMessageBox::Yes;
        runItem(QStringLiteral("Lock UFUID"));
        QCOMPARE(f.questions.size(), 2);
        QVERIFY2(f.questions.back().contains(uidText(before.uid)), qPrintable(f.questions.back()));
        QVERIFY2(statusLine().contains(words("ostrel::WorkbenchWindow",
                                             "已封存：卡不再回应 gen1 后门，块 0 永久固定")),
                 qPrintable(statusLine()));
        QVERIFY(!takesABackdoorWrite(1, *before.image.block(1)));
        QCOMPARE(cardAsTheLibraryReadsIt().uid, before.uid);
    }

    // A gen1a has nothing to seal: confirmed, the report says it is not locked, and the card still
    // takes the backdoor's writes.
    void aGen1aIsNeverSaidToBeSealed()
    {
        if (!kindIs({"gen1a"})) {
            QSKIP("a gen1a's case");
        }
        QVERIFY(present());
        const CardSeen before = cardAsTheLibraryReadsIt();
        f.answer = QMessageBox::Yes;
        runItem(QStringLiteral("Lock UFUID"));
        QCOMPARE(f.questions.size(), 1);
        QVERIFY2(
            statusLine().contains(
                words("ostrel::WorkbenchWindow", "未封存：%1").section(QStringLiteral("%1"), 0, 0)),
            qPrintable(statusLine()));
        QVERIFY(takesABackdoorWrite(1, *before.image.block(1)));
    }

    // A genuine card: its block 0 refused by the card, the seal refused before any question, and
    // nothing of the card changed. A wipe is an ordinary format there, as for a gen2: its question
    // says so, and Cancel writes nothing.
    void aGenuineCardIsRefused_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("uid") << "Set UID" << 1 << reasonWords(jobs::ReasonCode::GenuineBlock0)
                             << false;
        QTest::newRow("wipe") << "Wipe magic card" << 1
                              << words("ostrel::WorkbenchWindow", "%1：已取消，什么都没写入")
                                     .section(QStringLiteral("%1"), 1)
                              << true;
        QTest::newRow("lock") << "Lock UFUID" << 0
                              << words("ostrel::MagicJobs", "不是 UFUID：卡不回应 gen1 后门（%1）")
                                     .section(QStringLiteral("%1"), 0, 0)
                              << false;
    }
    void aGenuineCardIsRefused()
    {
        QFETCH(QString, item);
        QFETCH(int, questions);
        QFETCH(QString, said);
        QFETCH(bool, cancel);
        if (!kindIs({"genuine"})) {
            QSKIP("a genuine card's case");
        }
        QVERIFY(present());
        const CardSeen before = cardAsTheLibraryReadsIt();
        QCOMPARE(before.status, ZELQOR_OK);
        f.answer = cancel ? QMessageBox::Cancel : QMessageBox::Yes;
        runItem(item);
        QCOMPARE(f.questions.size(), questions);
        if (cancel) {
            QCOMPARE(m_writes.load(), 0);
            QVERIFY2(f.questions.front().contains(
                         words("ostrel::WorkbenchWindow", kOrdinaryWipe).section(u'\n', 1, 1)),
                     qPrintable(f.questions.front()));
        }
        QVERIFY2(statusLine().contains(said), qPrintable(statusLine()));
        const CardSeen after = cardAsTheLibraryReadsIt();
        QCOMPARE(after.uid, before.uid);
        for (std::size_t block = 0; block < before.image.layout().blockCount(); ++block) {
            QCOMPARE(after.image.block(block), before.image.block(block));
        }
    }
};

READER_TEST_MAIN(MagicOnReaderTest)
#include "MagicOnReaderTest.moc"
