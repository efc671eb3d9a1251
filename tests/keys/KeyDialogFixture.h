#pragma once

// A key settings dialog over a plain owner window, on the recording fake of the reader, with
// every box answered and the number of reader calls noted at each box.

#include "card/ConversionError.h"
#include "gui/Cp936Text.h"
#include "keys/KeyOption.h"
#include "tests/fakes/BoxRecorder.h"
#include "tests/fakes/RecordingReader.h"
#include "tests/fakes/WindowTexts.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <memory>

namespace ostrel {

struct KeyDialogFixture
{
    KeyDialogFixture()
    {
        RecordingReader::instance().reset();
        boxes.onBox = [this](const Dialogs::Box&) {
            callsAtBox << static_cast<int>(RecordingReader::instance().calls().size());
        };
    }
    KeyDialogFixture(const KeyDialogFixture&) = delete;
    KeyDialogFixture& operator=(const KeyDialogFixture&) = delete;

    void fillKey(int sector, const QString& value)
    {
        fillRow(dialog->ValueListEditorDownloadKey, sector, value);
    }
    void fillControlString(int sector, const QString& value)
    {
        fillRow(dialog->ValueListEditor1, sector, value);
    }

    // Types into the value cell of the row named "扇区<sector>", found by its name.
    static void fillRow(QTableWidget* grid, int sector, const QString& value)
    {
        const QString name = displayed("扇区%1").arg(sector);
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->item(row, 0) != nullptr && grid->item(row, 0)->text() == name) {
                QVERIFY(grid->item(row, 1) != nullptr);
                grid->item(row, 1)->setText(value);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no row named ") + name));
    }

    // Runs a handler of the dialog; the text of the conversion error it raised, or empty.
    QString conversionErrorOf(void (TKeyOptionForm::*handler)())
    {
        try {
            (dialog.get()->*handler)();
        } catch (const card::ConversionError& error) {
            return fromCp936Bytes(error.what());
        }
        return {};
    }

    BoxRecorder boxes;
    QList<int> callsAtBox;
    QWidget owner;
    std::unique_ptr<TKeyOptionForm> dialog = std::make_unique<TKeyOptionForm>(&owner);
};

// The journal of the fake as "name(arg,arg)" lines.
inline QStringList readerCalls()
{
    QStringList lines;
    for (const ReaderCall& call : RecordingReader::instance().calls()) {
        QStringList args;
        for (const std::int64_t arg : call.args) {
            args << QString::number(arg);
        }
        lines << QString::fromStdString(call.name) + u'(' + args.join(u',') + u')';
    }
    return lines;
}

// The bytes behind the buffer argument of reader call `index`, as upper-case hex.
inline QByteArray callData(int index)
{
    const ReaderCall& call =
        RecordingReader::instance().calls().at(static_cast<std::size_t>(index));
    return QByteArray(reinterpret_cast<const char*>(call.data.data()),
                      static_cast<qsizetype>(call.data.size()))
        .toHex()
        .toUpper();
}

inline const void* callPointer(int index)
{
    return RecordingReader::instance().calls().at(static_cast<std::size_t>(index)).pointer;
}

} // namespace ostrel
