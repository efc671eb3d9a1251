#pragma once

// The real main window on the real library, connected at creation, as at start-up, to the
// reader a backend puts behind COM1. The card is a MIFARE Classic 1K with UID 0A 1B 2C 3D.

#include "app/Application.h"
#include "app/Main.h"
#include "tests/fakes/BoxRecorder.h"
#include "tests/support/ReaderBackend.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace ostrel {

class ReaderWindowFixture
{
public:
    explicit ReaderWindowFixture(ReaderBackend& backend) : m_backend(backend) {}

    std::unique_ptr<BoxRecorder> boxes;
    std::unique_ptr<TMainForm> window;

    void start()
    {
        QVERIFY(m_backend.attach());
        showWindow();
    }

    void finish()
    {
        closeWindow();
        m_backend.detach();
    }

    // The window alone, on whatever COM1 maps to now.
    void showWindow()
    {
        boxes = std::make_unique<BoxRecorder>();
        window = std::make_unique<TMainForm>();
        MainForm = window.get();
        window->show();
    }

    void closeWindow()
    {
        if (window) {
            window->close();
        }
        window.reset();
        MainForm = nullptr;
        boxes.reset();
    }

    QStringList logLines() const { return window->MainRichEdit->store().lines(); }

    // The last `count` lines of the log pane.
    QStringList lastLines(int count) const
    {
        const QStringList lines = logLines();
        return lines.mid(lines.size() - count);
    }

    void selectBaud(const QString& baud)
    {
        const int index = window->ComboBoxBaud->findText(baud);
        QVERIFY(index >= 0);
        window->ComboBoxBaud->setCurrentIndex(index);
    }

    // "断开" then "连接", as an operator recovers.
    void reconnect()
    {
        QTest::mouseClick(window->ButtonClose, Qt::LeftButton);
        QTest::mouseClick(window->ButtonOpen, Qt::LeftButton);
        QCOMPARE(lastLines(2), (QStringList{"串口断开成功！", "串口连接成功！"}));
    }

    // Reads `sector` on the data page; the time the command took.
    qint64 readSector(int sector, int mode = 0, const QString& password = {})
    {
        // Through another row, so the sector handler runs even for the row already selected.
        window->ListBoxDataSector->setCurrentRow(sector == 15 ? 14 : 15);
        window->ListBoxDataSector->setCurrentRow(sector);
        window->ComboBoxDataOpPwdType->setCurrentIndex(mode);
        window->EditDataOpPassword->setText(password);
        QElapsedTimer timer;
        timer.start();
        window->ButtonDataBlockReadClick();
        return timer.elapsed();
    }

    QStringList dataEdits() const
    {
        return {window->EditDataBlock0->text(), window->EditDataBlock1->text(),
                window->EditDataBlock2->text(), window->EditDataBlock3->text()};
    }

    // Types into the value cell of the key dialog's row named "扇区<sector>".
    static void fillRow(QTableWidget* grid, int sector, const QString& value)
    {
        const auto found = grid->findItems(QStringLiteral("扇区%1").arg(sector), Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        grid->item(found.front()->row(), 1)->setText(value);
    }

    const ReaderBackend& backend() const { return m_backend; }

private:
    ReaderBackend& m_backend;
};

// Runs the Qt Test class `Test`, built on a backend, on the backend that `--backend NAME` names;
// Qt Test reads the other arguments.
template <typename Test> int runOnBackend(int argc, char** argv)
{
    std::vector<char*> arguments;
    std::string_view name;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--backend" && i + 1 < argc) {
            name = argv[++i];
        } else {
            arguments.push_back(argv[i]);
        }
    }
    const std::unique_ptr<ReaderBackend> backend = readerBackendNamed(name);
    if (!backend) {
        std::fprintf(stderr, "%s: --backend expected, one of: %s\n", argv[0],
                     readerBackendNames().c_str());
        return 2;
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    Application application(count, arguments.data());
    Test test(*backend);
    return QTest::qExec(&test, count, arguments.data());
}

} // namespace ostrel

#define READER_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return ostrel::runOnBackend<TestClass>(argc, argv);                                        \
    }
