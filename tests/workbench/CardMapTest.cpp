// The card map, its edits and the access conditions beside it, on images made in the test: every
// layout's blocks grouped by sector, unknown bytes, the marks, hex-only cells, undo and redo, the
// text column's two codecs, and a condition chosen in words that writes the trailer's bytes.

#include "WorkbenchFixture.h"

#include "app/Application.h"
#include "tests/fakes/RecordingReader.h"
#include "tests/fakes/WindowTexts.h"
#include "workbench/ByteDelegate.h"
#include "workbench/SectorAccessPanel.h"

#include "mifare/ValueBlock.h"

#include <QBrush>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

using namespace ostrel;

namespace {

constexpr int kByte0 = CardMapModel::kFirstByteColumn;

// The window's text as it shows it in this run's language.
QString mapText(const char* text)
{
    return QCoreApplication::translate("ostrel::CardMapModel", text);
}

QString accessText(const char* text)
{
    return QCoreApplication::translate("ostrel::SectorAccessPanel", text);
}

QString cellText(CardMapModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

QColor backgroundOf(CardMapModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class CardMapTest : public QObject
{
    Q_OBJECT

    WorkbenchFixture f;

private slots:
    void init() { f.start(); }
    void cleanup()
    {
        f.finish();
        // The library's calls are the main window's: the workbench used the reader it was given.
        QVERIFY(RecordingReader::instance().calls().empty());
    }

    void everyBlockOfTheLayoutGroupedBySector_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("1K") << 0;
        QTest::newRow("4K") << 1;
        QTest::newRow("Mini") << 2;
    }
    void everyBlockOfTheLayoutGroupedBySector()
    {
        QFETCH(int, which);
        const mifare::Layout layout = std::array{mifare::kClassic1K, mifare::kClassic4K,
                                                 mifare::kClassicMini}[std::size_t(which)];
        CardMapModel& model = f.window->model();
        model.load(countingImage(layout), countingImage(layout));
        QCOMPARE(model.rowCount(), int(layout.blockCount()));
        for (std::size_t block = 0; block < layout.blockCount(); ++block) {
            const std::size_t sector = layout.sectorOf(block);
            const QString shown = cellText(model, int(block), CardMapModel::kSectorColumn);
            QCOMPARE(shown,
                     block == layout.firstBlockOf(sector) ? QString::number(sector) : QString());
            QCOMPARE(cellText(model, int(block), CardMapModel::kBlockColumn),
                     QString::number(block));
            // The row header a screen reader names the row by is the block, from 0.
            QCOMPARE(model.headerData(int(block), Qt::Vertical, Qt::DisplayRole),
                     QVariant(int(block)));
            QCOMPARE(cellText(model, int(block), CardMapModel::kNoteColumn)
                         .startsWith(mapText("尾块：密钥A%1，密钥B%2").section(u'%', 0, 0)),
                     layout.isTrailer(block));
        }
        // The last block's bytes, as the image holds them.
        const int last = int(layout.blockCount()) - 2;
        QCOMPARE(
            cellText(model, last, kByte0 + 1),
            QStringLiteral("%1").arg(std::uint8_t(last + 1), 2, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(f.window->map()->model()->rowCount(), int(layout.blockCount()));
    }

    void unknownBytesShowAsDashesGreyed()
    {
        jobs::CardImage image = countingImage(mifare::kClassic1K);
        image.forgetByte(5 * mifare::kBlockSize + 3);
        CardMapModel& model = f.window->model();
        model.load(image, image);
        QCOMPARE(cellText(model, 5, kByte0 + 3), QStringLiteral("--"));
        QCOMPARE(cellText(model, 5, kByte0 + 2), QStringLiteral("07"));
        const QModelIndex unknown = model.index(5, kByte0 + 3);
        QVERIFY(model.data(unknown, Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.index(5, kByte0 + 2), Qt::ForegroundRole).isValid());
        QVERIFY(
            model.data(unknown, Qt::AccessibleTextRole).toString().contains(mapText("（未知）")));
        QCOMPARE(model.markOf(5 * mifare::kBlockSize + 3), CardMapModel::Mark::Unknown);
    }

    void block0ValueBlocksTrailersAndChangesHaveColoursOfTheirOwn()
    {
        jobs::CardImage image = countingImage(mifare::kClassic1K);
        image.setBlock(0, {0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00, 0,
                           0, 0, 0, 0, 0, 0, 0});
        image.setBlock(5, mifare::makeValueBlock(1234, 5));
        CardMapModel& model = f.window->model();
        model.load(image, image);
        QVERIFY(cellText(model, 0, CardMapModel::kNoteColumn).contains(QStringLiteral("0A1B2C3D")));
        QVERIFY(cellText(model, 5, CardMapModel::kNoteColumn).contains(QStringLiteral("1234")));
        // What a colour marks, every cell of the row says in words: the note, as its description.
        for (const int row : {0, 5, 7, 6}) {
            for (const int column : {kByte0, kByte0 + 15, CardMapModel::kTextColumn}) {
                QCOMPARE(
                    model.data(model.index(row, column), Qt::AccessibleDescriptionRole).toString(),
                    cellText(model, row, CardMapModel::kNoteColumn));
            }
        }
        QVERIFY(!cellText(model, 7, CardMapModel::kNoteColumn).isEmpty());
        const QList<QColor> colours{backgroundOf(model, 0, kByte0), backgroundOf(model, 5, kByte0),
                                    backgroundOf(model, 7, kByte0)};
        QVERIFY(colours[0] != colours[1] && colours[1] != colours[2] && colours[0] != colours[2]);
        QVERIFY(model.setData(model.index(5, kByte0), QStringLiteral("FF"), Qt::EditRole));
        const QColor changed = backgroundOf(model, 5, kByte0);
        QVERIFY(!colours.contains(changed));
        QCOMPARE(model.markOf(5 * mifare::kBlockSize), CardMapModel::Mark::Changed);
        // No longer a value block: its note goes.
        QCOMPARE(cellText(model, 5, CardMapModel::kNoteColumn), QString());
    }

    void aByteCellTakesOnlyHex_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("two digits") << "a5" << true;
        QTest::newRow("one digit") << "7" << true;
        QTest::newRow("a letter past f") << "g1" << false;
        QTest::newRow("three digits") << "123" << false;
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a sign") << "-1" << false;
    }
    void aByteCellTakesOnlyHex()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        CardMapModel& model = f.window->model();
        model.load(countingImage(mifare::kClassic1K), countingImage(mifare::kClassic1K));
        const QModelIndex cell = model.index(4, kByte0 + 1);
        QCOMPARE(model.setData(cell, typed, Qt::EditRole), taken);
        QCOMPARE(model.unsaved(), taken);
        if (taken) {
            QCOMPARE(cellText(model, 4, kByte0 + 1),
                     QStringLiteral("%1")
                         .arg(typed.toUInt(nullptr, 16), 2, 16, QLatin1Char('0'))
                         .toUpper());
        }
        // The editor the view opens refuses the same text as it is typed.
        ByteDelegate delegate;
        std::unique_ptr<QWidget> editor(delegate.createEditor(nullptr, {}, cell));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        QVERIFY(line && line->validator());
        int at = 0;
        QString text = typed;
        const bool acceptable = line->validator()->validate(text, at) == QValidator::Acceptable;
        QCOMPARE(acceptable && typed.size() <= line->maxLength(), taken);
    }

    void undoAndRedoAnEdit()
    {
        CardMapModel& model = f.window->model();
        const jobs::CardImage image = countingImage(mifare::kClassic1K);
        model.load(image, image);
        QVERIFY(model.setData(model.index(9, kByte0 + 15), QStringLiteral("00"), Qt::EditRole));
        QVERIFY(model.setData(model.index(9, kByte0 + 14), QStringLiteral("01"), Qt::EditRole));
        QCOMPARE(model.changedBytes(), std::size_t(2));
        QVERIFY(f.window->isWindowModified());
        model.undoStack().undo();
        QCOMPARE(model.changedBytes(), std::size_t(1));
        model.undoStack().undo();
        QCOMPARE(model.image(), image);
        QVERIFY(!model.unsaved());
        model.undoStack().redo();
        QCOMPARE(cellText(model, 9, kByte0 + 15), QStringLiteral("00"));
        QVERIFY(model.unsaved());
    }

    void theTextColumnEditsTheBytesInItsCodec_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // empty: refused
        QTest::newRow("Latin-1") << 0 << QStringLiteral("Café") << QByteArray("Caf\xE9", 4);
        QTest::newRow("Latin-1 refuses Chinese") << 0 << QStringLiteral("中文") << QByteArray();
        QTest::newRow("GBK") << 1 << QStringLiteral("中文") << QByteArray("\xD6\xD0\xCE\xC4", 4);
        QTest::newRow("over a block") << 0 << QStringLiteral("x").repeated(17) << QByteArray();
    }
    void theTextColumnEditsTheBytesInItsCodec()
    {
        QFETCH(int, codec);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        CardMapModel& model = f.window->model();
        model.load(countingImage(mifare::kClassic1K), countingImage(mifare::kClassic1K));
        model.setCodec(codec == 0 ? TextCodec::Latin1 : TextCodec::Gbk);
        QCOMPARE(
            model.headerData(CardMapModel::kTextColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
            codec == 0 ? mapText("文本 (Latin-1)") : mapText("文本 (GBK)"));
        const bool taken =
            model.setData(model.index(8, CardMapModel::kTextColumn), text, Qt::EditRole);
        QCOMPARE(taken, !bytes.isEmpty());
        if (!taken) {
            QVERIFY(!model.unsaved());
            return;
        }
        const auto block = model.image().block(8);
        QVERIFY(block);
        for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
            QCOMPARE((*block)[i],
                     i < std::size_t(bytes.size()) ? std::uint8_t(bytes[qsizetype(i)]) : 0);
        }
        QCOMPARE(cellText(model, 8, CardMapModel::kTextColumn).left(int(text.size())), text);
    }

    // A condition chosen in words writes the trailer's access bytes; one that freezes the
    // trailer asks first, naming what becomes permanent, and a No leaves the bytes alone.
    void choosingAConditionWritesTheAccessBytes_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("permanent");
        QTest::newRow("a data block read-only") << 1 << 2 << false;
        QTest::newRow("a data block as value block") << 0 << 6 << false;
        QTest::newRow("trailer: Key B writes") << 3 << 3 << false;
        QTest::newRow("trailer: access bits frozen") << 3 << 4 << true;
        QTest::newRow("trailer: everything frozen") << 3 << 7 << true;
    }
    void choosingAConditionWritesTheAccessBytes()
    {
        QFETCH(int, group);
        QFETCH(int, condition);
        QFETCH(bool, permanent);
        CardMapModel& model = f.window->model();
        model.load(countingImage(mifare::kClassic1K), countingImage(mifare::kClassic1K));
        f.window->map()->setCurrentIndex(model.index(9, kByte0));
        SectorAccessPanel* panel = f.window->accessPanel();
        QCOMPARE(panel->sector(), std::size_t(2));
        QComboBox* choice = panel->groupChoice(std::size_t(group));
        QCOMPARE(choice->count(), 8);
        QCOMPARE(choice->currentIndex(), group == 3 ? 1 : 0);
        QVERIFY(!choice->accessibleName().isEmpty());
        jobs::Conditions conditions{0, 0, 0, 1};
        conditions[std::size_t(group)] = mifare::AccessCondition(condition);
        const jobs::AccessField wanted = jobs::accessFieldOf(conditions, 0x69);
        QCOMPARE(jobs::assessTrailer(wanted).permanent(), permanent);

        f.answer = QMessageBox::No;
        choice->setCurrentIndex(condition);
        emit choice->activated(condition);
        QCOMPARE(f.questions.size(), permanent ? 1 : 0);
        if (permanent) {
            QVERIFY(choice->itemText(condition).contains(accessText("  ［永久］")));
            QVERIFY(f.questions[0].contains(accessText("控制位将永久不能再改")));
            QCOMPARE(model.image().accessField(2),
                     jobs::AccessField(mifare::kFactoryAccessAndUserByte));
            f.answer = QMessageBox::Yes;
            emit choice->activated(condition);
        }
        QCOMPARE(model.image().accessField(2), wanted);
        QCOMPARE(choice->currentIndex(), condition);
        model.undoStack().undo();
        QCOMPARE(model.image().accessField(2),
                 jobs::AccessField(mifare::kFactoryAccessAndUserByte));
    }

    void aSectorWithUnknownAccessBytesOffersNoChoice()
    {
        CardMapModel& model = f.window->model();
        model.load(jobs::CardImage(), jobs::CardImage());
        for (std::size_t group = 0; group < SectorAccessPanel::kGroups; ++group) {
            QVERIFY(!f.window->accessPanel()->groupChoice(group)->isEnabled());
        }
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv, builtTranslations());
    CardMapTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "CardMapTest.moc"
