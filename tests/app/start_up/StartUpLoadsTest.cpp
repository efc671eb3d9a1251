// What the shown main window has loaded: no image plug-in and none of their libraries, which
// it has no picture for; yet the menu bar's extension icon appears when the menus do not fit.

#include "tests/app/main_window/MainWindowFixture.h"

#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

using namespace ostrel;

namespace {

// The libraries mapped into this process whose path contains `part`.
QStringList mappedLibraries(const QString& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("/proc/self/maps unreadable")};
    }
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.contains(part) && !found.contains(path)) {
            found << path;
        }
    }
    return found;
}

} // namespace

class StartUpLoadsTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    // Runs first, while nothing else of this process has drawn an image.
    void theShownWindowHasLoadedNoImagePlugin()
    {
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Every page is drawn once, as a user going through the tabs would have them drawn.
        for (int page = 0; page < f.window->PageControl1->count(); ++page) {
            f.window->PageControl1->setCurrentIndex(page);
            f.window->repaint();
        }
        QCOMPARE(mappedLibraries(QStringLiteral("/imageformats/")), QStringList{});
        QCOMPARE(mappedLibraries(QStringLiteral("libjpeg")), QStringList{});
    }

    void theMenuBarExtensionStillShowsItsIcon()
    {
        QMenuBar* menus = f.window->menuBar();
        auto* extension = menus->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(extension);
        const QImage icon = extension->icon().pixmap(16, 16).toImage();
        QVERIFY(!icon.isNull());
        bool drawn = false;
        for (int y = 0; y < icon.height() && !drawn; ++y) {
            for (int x = 0; x < icon.width() && !drawn; ++x) {
                drawn = qAlpha(icon.pixel(x, y)) != 0;
            }
        }
        QVERIFY2(drawn, "the extension icon has no visible pixel");
    }
};

MAIN_WINDOW_TEST_MAIN(StartUpLoadsTest)
#include "StartUpLoadsTest.moc"
