// The jobs' reasons in the window's language: every note and refusal of a write plan, every
// detail of a write report and every line of a clone's plan, seen in the dialogs as the user sees
// them. The Chinese window holds no English sentence and the English one no Chinese; a trailer
// that would become permanent is allowed in the access conditions, never by a command's flag.

#include "WorkbenchFixture.h"

#include "app/Application.h"
#include "tests/fakes/WindowTexts.h"
#include "workbench/CloneJob.h"
#include "workbench/ReasonWords.h"
#include "workbench/WritePlanDialog.h"

#include "jobs/WritePlan.h"
#include "mifare/CardUid.h"
#include "mifare/ManufacturerBlock.h"
#include "reader/zelqor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

using namespace ostrel;

namespace {

// A run of three English words or more is a sentence. A word has a small letter: the card's
// names ("Key A", "MIFARE Classic 1K", "gen1a", UID, BCC) and hex bytes are none.
QString latinSentence(QString text)
{
    text.remove(QStringLiteral("MIFARE Classic"));
    static const QRegularExpression sentence(QStringLiteral(
        "\\b[A-Za-z]*[a-z][A-Za-z]*\\b(?:[ ,:;()'-]+\\b[A-Za-z]*[a-z][A-Za-z]*\\b){2,}"));
    return sentence.match(text).captured();
}

bool hasChinese(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// Fails on a text in the other language, or naming the command line's flag.
void checkLanguage(const QStringList& texts)
{
    for (const QString& text : texts) {
        QVERIFY2(!text.contains(QStringLiteral("allow-permanent")), qPrintable(text));
        if (runsInEnglish()) {
            QVERIFY2(!hasChinese(text), qPrintable(text));
        } else {
            QVERIFY2(latinSentence(text).isEmpty(), qPrintable(text));
        }
    }
}

// Every text a dialog shows: its title, labels, buttons, and each cell and list line.
QStringList visibleTexts(const QDialog& dialog)
{
    QStringList texts{dialog.windowTitle()};
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    for (const QTableWidget* table : dialog.findChildren<QTableWidget*>()) {
        for (int column = 0; column < table->columnCount(); ++column) {
            texts << table->horizontalHeaderItem(column)->text();
            for (int row = 0; row < table->rowCount(); ++row) {
                if (const QTableWidgetItem* item = table->item(row, column)) {
                    texts << item->text();
                }
            }
        }
    }
    for (const QListWidget* list : dialog.findChildren<QListWidget*>()) {
        for (int row = 0; row < list->count(); ++row) {
            texts << list->item(row)->text();
        }
    }
    texts.removeAll(QString());
    return texts;
}

jobs::KeyMap factoryKeys(const mifare::Layout& layout = mifare::kClassic1K)
{
    jobs::KeyMap keys;
    for (std::size_t sector = 0; sector < layout.sectorCount(); ++sector) {
        keys.a[sector] = mifare::kFactoryKey;
        keys.b[sector] = mifare::kFactoryKey;
    }
    return keys;
}

jobs::AccessField fieldOf(const jobs::Conditions& conditions)
{
    return jobs::accessFieldOf(conditions, 0x69);
}

// Each block of `plan` whose reason is `code`.
std::size_t countOf(const jobs::WritePlan& plan, jobs::ReasonCode code)
{
    return std::size_t(std::count_if(
        plan.blocks.begin(), plan.blocks.end(),
        [code](const jobs::PlannedBlock& planned) { return planned.reason.code == code; }));
}

} // namespace

class ReasonWordsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every reason the jobs give has words in the window's language, in both.
    void everyReasonHasTheWindowsWords()
    {
        for (int code = 1; code <= int(jobs::kLastReasonCode); ++code) {
            jobs::Reason reason = jobs::reasonOf(jobs::ReasonCode(code));
            reason.status = ZELQOR_ERR_AUTH_FAILED;
            reason.risk.accessFrozen = true;
            reason.access = fieldOf({0, 0, 0, 4});
            const QString words = ReasonWords::of(reason);
            QVERIFY2(!words.isEmpty(), qPrintable(QString::number(code)));
            checkLanguage({words});
        }
        for (jobs::Status status = ZELQOR_ERR_NOT_CLASSIC; status <= ZELQOR_OK; ++status) {
            checkLanguage({ReasonWords::status(status)});
        }
    }

    // Plans that give each kind of note and refusal, as the plan dialog shows them.
    void thePlanDialogSpeaksTheWindowsLanguage_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("code"); // a reason the plan must hold
        using jobs::ReasonCode;
        const std::pair<const char*, ReasonCode> cases[] = {
            {"a block partly unknown", ReasonCode::PartlyUnknown},
            {"block 0 changed", ReasonCode::Block0NeverWritten},
            {"a sector no key opens", ReasonCode::NoKeyOpensSector},
            {"data blocks written", ReasonCode::WithKey},
            {"a new trailer", ReasonCode::WithKeyChanging},
            {"a trailer no key may write", ReasonCode::NoKeyWritesTrailer},
            {"a block no key may write", ReasonCode::NoKeyWritesBlock},
            {"a block after its new trailer", ReasonCode::AfterNewTrailer},
            {"a permanent trailer", ReasonCode::TrailerRefused},
            {"inconsistent access bytes", ReasonCode::TrailerRiskRefused},
            {"a file of another layout", ReasonCode::LayoutMismatch},
        };
        for (int i = 0; i < int(std::size(cases)); ++i) {
            QTest::newRow(cases[i].first) << i << int(cases[i].second);
        }
    }
    void thePlanDialogSpeaksTheWindowsLanguage()
    {
        QFETCH(int, which);
        QFETCH(int, code);
        const jobs::WritePlan plan = planOfCase(which);
        const auto wanted = jobs::ReasonCode(code);
        const bool inRefusals =
            std::any_of(plan.refusalReasons.begin(), plan.refusalReasons.end(),
                        [wanted](const jobs::Reason& reason) { return reason.code == wanted; });
        QVERIFY(inRefusals || countOf(plan, wanted) > 0);
        WritePlanDialog dialog(plan, countingImage(mifare::kClassic1K));
        const QStringList texts = visibleTexts(dialog);
        checkLanguage(texts);
        if (wanted == jobs::ReasonCode::TrailerRefused) {
            // The window's way to allow it: the condition chosen in the sector's access
            // conditions, and confirmed.
            const QString refusal = dialog.refusals()->item(0)->text();
            QVERIFY2(refusal.contains(runsInEnglish() ? QStringLiteral("access conditions")
                                                      : QStringLiteral("访问条件")),
                     qPrintable(refusal));
            QVERIFY(!refusal.contains(QStringLiteral("allow-permanent")));
            // The command line's words stay as they were, which the check above refuses.
            const QString english = QString::fromStdString(plan.refusals[0]);
            QVERIFY(english.contains(QStringLiteral("--allow-permanent")));
            QVERIFY(!latinSentence(english).isEmpty());
        }
    }

    // Reports with each kind of detail, as the report dialog shows them.
    void theReportDialogSpeaksTheWindowsLanguage()
    {
        using jobs::ReasonCode;
        jobs::WriteReport report;
        const auto line = [&report](jobs::Outcome outcome, std::vector<jobs::Reason> reasons) {
            report.blocks.push_back(
                {report.blocks.size(), outcome, jobs::englishOf(reasons), std::move(reasons)});
        };
        const jobs::Reason newTrailer =
            jobs::keyReason(ReasonCode::WithKeyChanging, jobs::KeyType::B, {true, true, true});
        line(jobs::Outcome::Written,
             {newTrailer, jobs::reasonOf(ReasonCode::ReadBackInNewSession)});
        for (ReasonCode code : {ReasonCode::NewKeyADoesNotOpen, ReasonCode::NewKeyBDoesNotOpen,
                                ReasonCode::TrailerNotReadBack}) {
            line(jobs::Outcome::Failed, {jobs::statusReason(code, ZELQOR_ERR_AUTH_FAILED),
                                         jobs::reasonOf(ReasonCode::OldOrNewKeysOpen)});
        }
        line(jobs::Outcome::Failed, {jobs::reasonOf(ReasonCode::TrailerNotKept)});
        line(jobs::Outcome::Failed, {jobs::statusReason(ReasonCode::LibraryStatus, ZELQOR_ERR_IO)});
        for (ReasonCode code :
             {ReasonCode::NotReachedCutOff, ReasonCode::NotReachedStopped,
              ReasonCode::KeptNoNewTrailer, ReasonCode::KeptDataFailed, ReasonCode::PlanRefused,
              ReasonCode::DryRun, ReasonCode::GenuineOrGen1WithoutBackdoor,
              ReasonCode::NoKeyOpensSector0, ReasonCode::Block0NotKept,
              ReasonCode::RefusedBeforeWriting, ReasonCode::ReadBackOtherwise,
              ReasonCode::ReadsBackOtherwise}) {
            line(jobs::Outcome::Skipped, {jobs::reasonOf(code)});
        }
        WriteReportDialog dialog(report, QStringLiteral("0"));
        const QStringList texts = visibleTexts(dialog);
        checkLanguage(texts);
        // One line a block, each with its words.
        QCOMPARE(dialog.blocks()->rowCount(), int(report.blocks.size()));
        for (int row = 0; row < dialog.blocks()->rowCount(); ++row) {
            QVERIFY(!dialog.blocks()->item(row, 2)->text().isEmpty());
        }
    }

    // A clone's plan onto each kind of card, with each way block 0 can be refused.
    void theClonePlanSpeaksTheWindowsLanguage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("noBackdoor");
        QTest::addColumn<int>("badByte"); // -1: block 0 as it should be
        using jobs::MagicKind;
        for (MagicKind kind : {MagicKind::Gen1a, MagicKind::Gen1b, MagicKind::Gen2, MagicKind::Fuid,
                               MagicKind::Genuine, MagicKind::NotTested}) {
            for (bool noBackdoor : {false, true}) {
                QTest::addRow("%s%s", jobs::nameOf(kind), noBackdoor ? ", no backdoor" : "")
                    << int(kind) << noBackdoor << -1;
            }
        }
        QTest::newRow("a wrong BCC") << int(MagicKind::Gen2) << false << int(mifare::kBccOffset);
        QTest::newRow("a UID starting 88") << int(MagicKind::Gen2) << false << 0;
        QTest::newRow("a SAK not a 1K's")
            << int(MagicKind::Gen2) << false << int(mifare::sakOffset(mifare::kUidSize));
        QTest::newRow("an ATQA not a 1K's")
            << int(MagicKind::Gen2) << false << int(mifare::sakOffset(mifare::kUidSize) + 1);
    }
    void theClonePlanSpeaksTheWindowsLanguage()
    {
        QFETCH(int, kind);
        QFETCH(bool, noBackdoor);
        QFETCH(int, badByte);
        jobs::MagicProbe probe;
        probe.kind = jobs::MagicKind(kind);
        probe.backdoorUnsupported = noBackdoor;
        probe.ats = {0x05, 0x78, 0x80, 0x70, 0x02};
        const jobs::CardImage card = countingImage(mifare::kClassic1K);
        jobs::CardImage target = card;
        jobs::Block block0 = mifare::writeManufacturerBlock(
            *card.block(0), *mifare::CardUid::of(mifare::Uid{0x5E, 0x11, 0xC0, 0xDE}),
            mifare::sakOf(mifare::kClassic1K),
            mifare::atqaOf(mifare::kClassic1K, mifare::kUidSize));
        QVERIFY(jobs::block0Problem(block0, mifare::kClassic1K).empty());
        if (badByte >= 0) {
            block0[std::size_t(badByte)] =
                badByte == 0 ? 0x88 : std::uint8_t(block0[badByte] ^ 0x5A);
        }
        target.setBlock(0, block0);
        target.setBlock(4, jobs::Block{0x11});
        jobs::CardFacts identity;
        identity.layout = mifare::kClassic4K;
        const QStringList refusals = cloneRefusals(target, identity, probe);
        QCOMPARE(refusals.size(),
                 1 + (badByte >= 0 ? 1 : 0) + (probe.kind == jobs::MagicKind::Genuine ? 1 : 0));
        const jobs::WritePlan ordinary = jobs::planWrite(target, card, factoryKeys(), {});
        WritePlanDialog dialog(
            jobs::isGen1(probe.kind) ? backdoorPlan(target, card, ordinary) : ordinary, card);
        dialog.addClone(kindWords(probe), card, block0, block0Way(probe), refusals);
        checkLanguage(visibleTexts(dialog));
        QVERIFY(!dialog.writeButton()->isEnabled());
    }

private:
    // The plan of each case of thePlanDialogSpeaksTheWindowsLanguage, on a counting card.
    static jobs::WritePlan planOfCase(int which)
    {
        const jobs::CardImage card = countingImage(mifare::kClassic1K);
        jobs::CardImage target = card;
        jobs::KeyMap keys = factoryKeys();
        jobs::PlanOptions options;
        switch (which) {
        case 0:
            target.forgetByte(5 * mifare::kBlockSize);
            target.setByte(5 * mifare::kBlockSize + 1, 0xEE);
            break;
        case 1:
            target.setByte(0 * mifare::kBlockSize + 15, 0xEE);
            break;
        case 2:
            keys.a[3].reset();
            keys.b[3].reset();
            target.setByte(13 * mifare::kBlockSize, 0xEE);
            break;
        case 3:
            target.setByte(9 * mifare::kBlockSize, 0xEE);
            break;
        case 4:
            target.setAccessField(2, fieldOf({0, 0, 0, 3}));
            break;
        case 5:
        case 6:
        case 7: {
            // The card's sector 6 lets only Key B write the trailer and no key its data blocks;
            // the map knows Key A alone.
            jobs::CardImage locked = card;
            locked.setAccessField(6, fieldOf({7, 7, 7, 3}));
            if (which != 7) {
                keys.b[6].reset();
            }
            if (which == 5) {
                target = locked;
                target.setAccessField(6, fieldOf({7, 7, 7, 1}));
            } else {
                target = locked;
                target.setByte(24 * mifare::kBlockSize, 0xEE);
                if (which == 7) {
                    target.setAccessField(6, fieldOf({0, 0, 0, 1}));
                }
            }
            return jobs::planWrite(target, locked, keys, options);
        }
        case 8:
            target.setAccessField(5, fieldOf({0, 0, 0, 4}));
            break;
        case 9: {
            const jobs::AccessField inconsistent{0xFF, 0xFF, 0xFF, 0x69};
            target.setAccessField(5, inconsistent);
            break;
        }
        default: {
            jobs::WritePlan plan = jobs::planWrite(target, card, keys, options);
            jobs::Reason mismatch = jobs::reasonOf(jobs::ReasonCode::LayoutMismatch);
            mismatch.file = mifare::kClassic1K;
            mismatch.card = mifare::kClassicMini;
            plan.refuse(mismatch);
            return plan;
        }
        }
        return jobs::planWrite(target, card, keys, options);
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv, builtTranslations());
    ReasonWordsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ReasonWordsTest.moc"
