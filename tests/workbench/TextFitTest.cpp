// Every text of the workbench fits its control in the run's language and the design font (the
// Chinese through fontconfig's fallback, Noto Sans CJK as the GUI tests install it): the window
// at its default size and at the least it can be made, with a card of each layout read, each
// side panel, each kind of sector in the access conditions, a job's stage, the banner without a
// connection and Each card's rows; the plans of a write, a format and a clone, with what they
// refuse, the reports and the questions, each at its own size and at its least.

#include "TextFitChecks.h"
#include "WorkbenchFixture.h"

#include "app/Application.h"
#include "tests/fakes/RecordingReader.h"
#include "tests/fakes/WindowTexts.h"
#include "workbench/CloneJob.h"
#include "workbench/EachCardPanel.h"
#include "workbench/KeyPanel.h"
#include "workbench/SectorAccessPanel.h"
#include "workbench/UidDialog.h"
#include "workbench/WritePlanDialog.h"

#include "jobs/AccessRules.h"
#include "jobs/WritePlan.h"
#include "mifare/CardUid.h"
#include "mifare/ManufacturerBlock.h"
#include "mifare/ValueBlock.h"
#include "reader/zelqor.h"

#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

using namespace ostrel;
using textfit::Misfits;

namespace {

const std::vector<std::uint8_t> kCardUid{0x0A, 0x1B, 0x2C, 0x3D};
const std::vector<std::uint8_t> kFileUid{0xC0, 0xFF, 0xEE, 0x42};
// Keys no list of the workbench holds: this sector stays unknown.
constexpr mifare::Key kSecretKey{0x5E, 0xC2, 0xE7, 0x4B, 0x19, 0xD0};
constexpr std::size_t kSecretSector = 1;
constexpr std::size_t kValueSector = 2;
// Its access bits can never change again.
constexpr std::size_t kFrozenSector = 3;
constexpr std::size_t kEditedSector = 4;

const mifare::Layout& layoutNamed(const QString& name)
{
    return name == QLatin1String("4K")     ? mifare::kClassic4K
           : name == QLatin1String("Mini") ? mifare::kClassicMini
                                           : mifare::kClassic1K;
}

jobs::AccessField fieldOf(int data, int trailer)
{
    const auto condition = [](int c) { return mifare::AccessCondition(c); };
    return jobs::accessFieldOf(
        {condition(data), condition(data), condition(data), condition(trailer)}, 0x69);
}

// Counting bytes, block 0 of `uid` as the layout's, a value block, a sector of secret keys and
// one of frozen access bits.
jobs::CardImage cardOf(const mifare::Layout& layout, const std::vector<std::uint8_t>& uid)
{
    jobs::CardImage card = countingImage(layout);
    card.setBlock(mifare::kManufacturerBlock,
                  mifare::writeManufacturerBlock(*card.block(mifare::kManufacturerBlock),
                                                 *mifare::CardUid::of(uid), mifare::sakOf(layout),
                                                 mifare::atqaOf(layout, uid.size())));
    card.setKey(kSecretSector, mifare::KeyType::A, kSecretKey);
    card.setKey(kSecretSector, mifare::KeyType::B, kSecretKey);
    const std::size_t value = layout.firstBlockOf(kValueSector);
    card.setBlock(value, mifare::makeValueBlock(-123456, std::uint8_t(value)));
    card.setAccessField(kFrozenSector, fieldOf(0, 4));
    return card;
}

// A card in memory: a sector opens with its trailer's keys, which read back as zeros; a write
// changes the memory, except block 0's, which it refuses as a genuine card does. A card done
// and halted is not found again.
class MemoryCard : public jobs::CardReader
{
public:
    explicit MemoryCard(jobs::CardImage& memory) : m_memory(memory) {}

    jobs::Status connect() override { return ZELQOR_OK; }
    void disconnect() override {}
    jobs::Status activate(bool includeHalted, jobs::CardFacts& facts) override
    {
        if (m_halted && !includeHalted) {
            return ZELQOR_ERR_NO_CARD;
        }
        m_halted = false;
        facts.uid = kCardUid;
        facts.layout = m_memory.layout();
        return ZELQOR_OK;
    }
    jobs::Status halt() override
    {
        m_halted = true;
        return ZELQOR_OK;
    }
    jobs::Status setAuthenticationTimeout(std::uint16_t) override { return ZELQOR_OK; }
    jobs::Status authenticate(std::size_t sector, jobs::KeyType type, const jobs::Key& key) override
    {
        if (sector >= m_memory.layout().sectorCount()) {
            return ZELQOR_ERR_BAD_ARGUMENT;
        }
        m_sector = sector;
        m_open = m_memory.key(sector, type) == key;
        return m_open ? ZELQOR_OK : ZELQOR_ERR_AUTH_FAILED;
    }
    jobs::Status read(std::size_t block, jobs::Block& data) override
    {
        if (!m_open || m_memory.layout().sectorOf(block) != m_sector) {
            return ZELQOR_ERR_ACCESS_DENIED;
        }
        data = *m_memory.block(block);
        if (m_memory.layout().isTrailer(block)) {
            std::fill_n(data.begin() + mifare::kKeyAOffset, mifare::kKeySize, 0);
            std::fill_n(data.begin() + mifare::kKeyBOffset, mifare::kKeySize, 0);
        }
        return ZELQOR_OK;
    }
    jobs::Status write(std::size_t block, const jobs::Block& data) override
    {
        if (!m_open || m_memory.layout().sectorOf(block) != m_sector ||
            block == mifare::kManufacturerBlock) {
            return ZELQOR_ERR_ACCESS_DENIED;
        }
        m_memory.setBlock(block, data);
        return ZELQOR_OK;
    }

protected:
    jobs::CardImage& m_memory;

private:
    bool m_open = false;
    bool m_halted = false;
    std::size_t m_sector = 0;
};

// Layouts done: a wrapped label's new width may ask for a new height, which lays out again.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

} // namespace

// The card in memory as a gen1a answers the backdoor: opened, and block 0 read through it.
class Gen1Card : public MemoryCard
{
public:
    using MemoryCard::MemoryCard;
    jobs::Status backdoorOpen(std::uint8_t& kind) override
    {
        kind = ZELQOR_BACKDOOR_GEN1A;
        return ZELQOR_OK;
    }
    jobs::Status backdoorRead(std::size_t block, jobs::Block& data) override
    {
        data = *m_memory.block(block);
        return ZELQOR_OK;
    }
};

class TextFitTest : public QObject
{
    Q_OBJECT

    WorkbenchFixture f;
    jobs::CardImage m_card;
    // Whether the window is looked at at the least size it can be made.
    bool m_least = false;
    Misfits m_misfits;
    QStringList m_questions;
    QMessageBox::StandardButton m_answer = QMessageBox::Discard;

    // The window as it stands, at this row's size.
    void look(QWidget& window)
    {
        settle();
        if (m_least) {
            window.resize(1, 1);
            settle();
        }
        m_misfits << textfit::misfitsIn(window);
    }

    // A dialog or a question at its own size, and at its least.
    void lookAtBothSizes(QWidget& window)
    {
        window.show();
        settle();
        m_misfits << textfit::misfitsIn(window);
        window.resize(1, 1);
        settle();
        m_misfits << textfit::misfitsIn(window);
        window.hide();
    }

    // Each misfit on a line of its own, since a failure's message is cut short.
    bool noMisfits()
    {
        m_misfits.removeDuplicates();
        for (const QString& misfit : m_misfits) {
            qWarning().noquote() << misfit;
        }
        return m_misfits.isEmpty();
    }

    void startWith(const mifare::Layout& layout)
    {
        m_card = cardOf(layout, kCardUid);
        f.window->readCard();
        QVERIFY(f.waitForJob());
        QCOMPARE(f.window->model().image().layout(), layout);
    }

    QString saved(const jobs::CardImage& image, const QString& name)
    {
        f.save(image, name);
        return f.path(name);
    }

    void editAndWrite(const mifare::Layout& layout);
    void formatAndRefusedPlans(const mifare::Layout& layout);
    void cloneOntoTheCard(const mifare::Layout& layout);
    void askQuestions(const mifare::Layout& layout);

private slots:
    // The magic-card menu's UID dialog and questions, each answered Cancel, on a card that answers
    // the gen1 backdoor and on one that does not; the refusal of a seal on the latter.
    void theMagicCardQuestionsFit_data()
    {
        QTest::addColumn<bool>("gen1");
        QTest::newRow("gen1a") << true;
        QTest::newRow("no backdoor") << false;
    }
    void theMagicCardQuestionsFit()
    {
        QFETCH(bool, gen1);
        if (gen1) {
            f.makeReader = [this] { return std::make_unique<Gen1Card>(m_card); };
        }
        startWith(mifare::kClassic1K);
        f.onDialog = [this](QDialog& dialog) {
            if (auto* uid = qobject_cast<UidDialog*>(&dialog)) {
                uid->uidEdit()->setText(QStringLiteral("2BADF00D"));
            }
            lookAtBothSizes(dialog);
        };
        m_answer = QMessageBox::Cancel;
        for (void (WorkbenchWindow::*item)() :
             {&WorkbenchWindow::setUid, &WorkbenchWindow::wipeMagic, &WorkbenchWindow::lockCard}) {
            (f.window.get()->*item)();
            QVERIFY(f.waitForJob());
            look(*f.window);
        }
        QCOMPARE(m_questions.size(), gen1 ? 3 : 2);
        QCOMPARE(*m_card.block(mifare::kManufacturerBlock),
                 *cardOf(mifare::kClassic1K, kCardUid).block(mifare::kManufacturerBlock));
        QVERIFY2(noMisfits(), "texts that do not fit, each named above");
    }

    void init()
    {
        m_misfits.clear();
        m_questions.clear();
        m_least = false;
        f.makeReader = [this] { return std::make_unique<MemoryCard>(m_card); };
        f.start();
        Prompts::setQuestionResponder([this](const Prompts::Question& question) {
            m_questions << question.text;
            lookAtBothSizes(*Prompts::questionBox(f.window.get(), question));
            return m_answer;
        });
        f.onDialog = [this](QDialog& dialog) { lookAtBothSizes(dialog); };
    }
    void cleanup()
    {
        f.window->keyPanel()->setKeyFiles({});
        f.onDialog = {};
        f.finish();
        // The jobs ran on the test's card, never on the main window's library.
        QVERIFY(RecordingReader::instance().calls().empty());
    }

    void theWindowFits_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("least");
        for (const char* layout : {"1K", "4K", "Mini"}) {
            QTest::addRow("%s, default size", layout) << layout << false;
            QTest::addRow("%s, least size", layout) << layout << true;
        }
    }
    void theWindowFits()
    {
        QFETCH(QString, layout);
        QFETCH(bool, least);
        m_least = least;
        const mifare::Layout& cardLayout = layoutNamed(layout);
        WorkbenchWindow& window = *f.window;
        QFile keys(f.path("keys.dic"));
        QVERIFY(keys.open(QIODevice::WriteOnly) && keys.write("A0A1A2A3A4A5\n") > 0);
        keys.close();
        window.keyPanel()->addKeyFile(keys.fileName());
        startWith(cardLayout);
        auto* side = window.findChild<QTabWidget*>();
        for (int tab = 0; tab < side->count(); ++tab) {
            side->setCurrentIndex(tab);
            look(window);
        }
        // At its default size the window shows each column of the map whole.
        if (!least) {
            QCOMPARE(window.map()->horizontalScrollBar()->maximum(), 0);
        }
        // Each kind of sector: factory, unknown, frozen, edited; a 4K's large one.
        side->setCurrentWidget(window.accessPanel());
        std::vector<std::size_t> sectors{0, kSecretSector, kFrozenSector, kEditedSector};
        if (cardLayout.sectorCount() > 32) {
            sectors.push_back(cardLayout.sectorCount() - 1);
        }
        for (const std::size_t sector : sectors) {
            window.map()->setCurrentIndex(window.model().index(int(cardLayout.trailerOf(sector)),
                                                               CardMapModel::kFirstByteColumn));
            QCOMPARE(window.accessPanel()->sector(), sector);
            look(window);
        }
        // A job's stage, at its last block.
        const auto blocks = qulonglong(cardLayout.blockCount());
        emit window.runner().progressed(
            QCoreApplication::translate("ostrel::CardJobs", "写入与校验"), blocks, blocks);
        look(window);
        QVERIFY(window.compareWith(saved(cardOf(cardLayout, kFileUid), "other.mfd")));
        look(window);
        f.connected = false;
        window.findKeys();
        QVERIFY(window.connectionBanner()->isVisible());
        look(window);
        QVERIFY2(noMisfits(), "texts that do not fit, each named above");
    }

    void theDialogsAndQuestionsFit_data()
    {
        QTest::addColumn<QString>("layout");
        for (const char* layout : {"1K", "4K", "Mini"}) {
            QTest::newRow(layout) << layout;
        }
    }
    void theDialogsAndQuestionsFit()
    {
        QFETCH(QString, layout);
        const mifare::Layout& cardLayout = layoutNamed(layout);
        startWith(cardLayout);
        editAndWrite(cardLayout);
        formatAndRefusedPlans(cardLayout);
        cloneOntoTheCard(cardLayout);
        askQuestions(cardLayout);
        QVERIFY2(noMisfits(), "texts that do not fit, each named above");
    }

    // The plan dialog as each kind of target card makes it, with block 0 first.
    void eachKindsClonePlanFits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("backdoorUnsupported");
        using jobs::MagicKind;
        for (const MagicKind kind : {MagicKind::Gen1a, MagicKind::Gen1b, MagicKind::Gen2,
                                     MagicKind::Fuid, MagicKind::Genuine, MagicKind::NotTested}) {
            QTest::newRow(jobs::nameOf(kind)) << int(kind) << false;
        }
        QTest::newRow("no backdoor on the reader") << int(MagicKind::NotTested) << true;
    }
    void eachKindsClonePlanFits()
    {
        QFETCH(int, kind);
        QFETCH(bool, backdoorUnsupported);
        jobs::MagicProbe probe;
        probe.kind = jobs::MagicKind(kind);
        probe.backdoorUnsupported = backdoorUnsupported;
        probe.ats = {0x05, 0x78, 0x80, 0x70, 0x02};
        const jobs::CardImage card = cardOf(mifare::kClassic1K, kCardUid);
        const jobs::CardImage target = cardOf(mifare::kClassic1K, kFileUid);
        jobs::KeyMap keys;
        for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
            keys.a[sector] = card.key(sector, jobs::KeyType::A);
            keys.b[sector] = card.key(sector, jobs::KeyType::B);
        }
        const jobs::WritePlan ordinary = jobs::planWrite(target, card, keys, {});
        const jobs::WritePlan plan =
            jobs::isGen1(probe.kind) ? backdoorPlan(target, card, ordinary) : ordinary;
        WritePlanDialog dialog(plan, card, f.window.get());
        dialog.addClone(kindWords(probe), card, *target.block(mifare::kManufacturerBlock),
                        block0Way(probe), cloneRefusals(target, card.identity, probe));
        lookAtBothSizes(dialog);
        QVERIFY2(noMisfits(), "texts that do not fit, each named above");
    }

    void eachCardFits_data()
    {
        QTest::addColumn<bool>("least");
        QTest::newRow("default size") << false;
        QTest::newRow("least size") << true;
    }
    void eachCardFits()
    {
        QFETCH(bool, least);
        m_least = least;
        m_card = cardOf(mifare::kClassic4K, kCardUid);
        WorkbenchWindow& window = *f.window;
        window.eachCardPanel()->setFolder(f.folder.path());
        window.eachCard();
        QVERIFY(QTest::qWaitFor(
            [&window] { return window.eachCardPanel()->table()->rowCount() == 1; }, 60000));
        look(window);
        window.cancelJob();
        QVERIFY(f.waitForJob());
        look(window);
        QVERIFY2(noMisfits(), "texts that do not fit, each named above");
    }
};

// A data block and a trailer edited, the trailer through the access conditions: the plan shows
// both, the new trailer in words; then the report of the write.
void TextFitTest::editAndWrite(const mifare::Layout& layout)
{
    CardMapModel& model = f.window->model();
    QVERIFY(model.setData(model.index(1, CardMapModel::kFirstByteColumn), "AA", Qt::EditRole));
    f.window->map()->setCurrentIndex(
        model.index(int(layout.trailerOf(kEditedSector)), CardMapModel::kFirstByteColumn));
    QComboBox* trailer = f.window->accessPanel()->groupChoice(SectorAccessPanel::kGroups - 1);
    emit trailer->activated(3);
    const int before = int(f.dialogTitles.size());
    f.window->writeToCard();
    QVERIFY(f.waitForJob());
    QCOMPARE(f.dialogTitles.size(), before + 2);
    QCOMPARE(m_card.accessField(kEditedSector), std::optional(fieldOf(0, 3)));
}

// A format's plan, cancelled; and plans the jobs refuse: a trailer that would lock its sector.
void TextFitTest::formatAndRefusedPlans(const mifare::Layout& layout)
{
    f.dialogResult = QDialog::Rejected;
    const int before = int(f.dialogTitles.size());
    f.window->formatCard();
    QVERIFY(f.waitForJob());
    jobs::CardImage locking = cardOf(layout, kCardUid);
    locking.setAccessField(0, {0xFF, 0xFF, 0xFF, 0x69});
    locking.setAccessField(kEditedSector, fieldOf(0, 7));
    QVERIFY(f.window->openFile(saved(locking, "locking.mct")));
    f.window->writeToCard();
    QVERIFY(f.waitForJob());
    QCOMPARE(f.dialogTitles.size(), before + 2);
    f.dialogResult = QDialog::Accepted;
}

// Another card's file onto this card: the plan with block 0 first, then the report, which says
// block 0 was refused; and a file whose block 0 the clone refuses.
void TextFitTest::cloneOntoTheCard(const mifare::Layout& layout)
{
    const int before = int(f.dialogTitles.size());
    QVERIFY(f.window->openFile(saved(cardOf(layout, kFileUid), "other.mfd"), false));
    f.window->cloneCard();
    QVERIFY(f.waitForJob());
    jobs::CardImage badBlock0 = cardOf(layout, kFileUid);
    badBlock0.setByte(4, 0x00);
    QVERIFY(f.window->openFile(saved(badBlock0, "bad-block0.mfd"), false));
    f.window->cloneCard();
    QVERIFY(f.waitForJob());
    QCOMPARE(f.dialogTitles.size(), before + 3);
}

// Unsaved changes before a read; a choice that would freeze a trailer for good.
void TextFitTest::askQuestions(const mifare::Layout& layout)
{
    CardMapModel& model = f.window->model();
    QVERIFY(model.setData(model.index(2, CardMapModel::kFirstByteColumn), "BB", Qt::EditRole));
    m_answer = QMessageBox::Discard;
    f.window->readCard();
    QVERIFY(f.waitForJob());
    f.window->map()->setCurrentIndex(
        model.index(int(layout.trailerOf(kEditedSector)), CardMapModel::kFirstByteColumn));
    m_answer = QMessageBox::No;
    emit f.window->accessPanel()->groupChoice(SectorAccessPanel::kGroups - 1)->activated(7);
    QCOMPARE(m_questions.size(), 2);
}

int main(int argc, char** argv)
{
    Application application(argc, argv, builtTranslations());
    TextFitTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "TextFitTest.moc"
