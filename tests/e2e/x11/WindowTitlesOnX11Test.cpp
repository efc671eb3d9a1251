// The title bars on a real X server: what the server holds as each window's _NET_WM_NAME, read
// by xprop as a window manager reads it, is exactly the window's caption.

#include "XvfbDisplay.h"
#include "app/Application.h"
#include "app/Main.h"
#include "gui/Dialogs.h"
#include "keys/KeyOption.h"
#include "tests/fakes/ModalWindows.h"

#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace ostrel;

namespace {

QString netWmName(const QWidget* window)
{
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xprop escapes every non-ASCII byte unless the locale is UTF-8.
    environment.insert("LC_ALL", "C.UTF-8");
    xprop.setProcessEnvironment(environment);
    xprop.start("xprop", {"-id", QString::number(window->winId()), "-notype", "_NET_WM_NAME"});
    if (!xprop.waitForFinished(10000)) {
        return "<xprop did not finish>";
    }
    // _NET_WM_NAME = "caption"
    const QString output = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype first = output.indexOf(u'"');
    const qsizetype last = output.lastIndexOf(u'"');
    if (first < 0 || last <= first) {
        return "<" + output + QString::fromUtf8(xprop.readAllStandardError()) + ">";
    }
    return output.mid(first + 1, last - first - 1);
}

// The title once the server has it: a new window's properties reach it with the next flush.
QString netWmNameOnceSet(QWidget* window, const QString& expected)
{
    QString title;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QCoreApplication::processEvents();
        title = netWmName(window);
        if (title == expected) {
            break;
        }
        QTest::qWait(100);
    }
    return title;
}

bool isMessageBox(QWidget* window)
{
    return qobject_cast<QMessageBox*>(window) != nullptr;
}

} // namespace

class WindowTitlesOnX11Test : public QObject
{
    Q_OBJECT

    std::unique_ptr<TMainForm> window;

    // Reads the title of the message box that `command` shows, then closes the box.
    QString titleOfBoxShownBy(const std::function<void()>& command)
    {
        QString title = "<no box shown>";
        whenModalShown([&](QWidget* box) { title = netWmNameOnceSet(box, box->windowTitle()); },
                       isMessageBox);
        command();
        return title;
    }

private slots:
    void init()
    {
        window = std::make_unique<TMainForm>();
        MainForm = window.get();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        MainForm = nullptr;
    }

    void mainWindow()
    {
        QCOMPARE(QGuiApplication::platformName(), "xcb");
        QCOMPARE(netWmNameOnceSet(window.get(), QString::fromUtf8(kApplicationTitle)),
                 QString::fromUtf8(kApplicationTitle));
    }

    void aboutBox()
    {
        QCOMPARE(titleOfBoxShownBy([this] { window->Menu_Help_About->trigger(); }), "关于");
    }

    void emptyValueBox()
    {
        window->PageControl1->setCurrentWidget(window->TabSheetValue);
        window->EditValueOpValue->clear();
        const QString title = titleOfBoxShownBy(
            [this] { QTest::mouseClick(window->ButtonValueBlockInc, Qt::LeftButton); });
        QCOMPARE(title, "提示");
    }

    void errorDisplay()
    {
        window->PageControl1->setCurrentWidget(window->TabSheetData);
        window->ComboBoxDataOpPwdType->setCurrentIndex(2);
        window->EditDataOpPassword->setText("G1");
        const QString title = titleOfBoxShownBy(
            [this] { QTest::mouseClick(window->ButtonDataBlockRead, Qt::LeftButton); });
        QCOMPARE(title, QString::fromUtf8(kApplicationTitle));
    }

    void keyDialogAndItsPlainMessageBox()
    {
        QString dialogTitle = "<no dialog shown>";
        QString messageTitle;
        whenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<TKeyOptionForm*>(modal);
            if (dialog == nullptr) {
                return;
            }
            dialogTitle = netWmNameOnceSet(dialog, "密码设置");
            dialog->ValueListEditorDownloadKey->item(3, 1)->setText("A0A1");
            messageTitle = titleOfBoxShownBy(
                [dialog] { QTest::mouseClick(dialog->ButtonDownload, Qt::LeftButton); });
        });
        window->Menu_Password_Download->trigger();
        QCOMPARE(dialogTitle, "密码设置");
        QCOMPARE(messageTitle, QString::fromUtf8(kApplicationTitle));
    }
};

int main(int argc, char** argv)
{
    XvfbDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "Xvfb could not be started; scripts/deps installs it\n");
        return 1;
    }
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    Application application(argc, argv);
    WindowTitlesOnX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTitlesOnX11Test.moc"
