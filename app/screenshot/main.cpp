// Draws the pictures of the README, on the simulated reader, into a folder:
//   ostrel_screenshot DOCS_FOLDER
// main-window.png is the device page after one "寻卡"; data-page.png and value-page.png show
// the pages after a few commands on sectors 1 and 2; key-dialog.png the key settings dialog;
// workbench.png the card workbench with that card read, sector 1 selected.
// The windows speak the language the environment chooses, as the program's do; the English
// pictures are named with "-en" before the extension.

#include "app/Main.h"
#include "app/Application.h"
#include "app/Language.h"
#include "jobs/CardReader.h"
#include "keys/KeyOption.h"
#include "workbench/CardMapModel.h"
#include "workbench/JobRunner.h"
#include "workbench/WorkbenchWindow.h"

#include <QDir>
#include <QLocale>
#include <QPixmap>
#include <QTableView>

#include <cstdio>
#include <cstdlib>

namespace {

using ostrel::Language;

bool save(QWidget& widget, const QDir& folder, const char* name)
{
    QApplication::processEvents();
    QString fileName = QString::fromLatin1(name);
    if (ostrel::languageFor(QLocale::system().uiLanguages()) == Language::English) {
        fileName.replace(QStringLiteral(".png"), QStringLiteral("-en.png"));
    }
    const QString path = folder.filePath(fileName);
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "ostrel_screenshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The workbench from the Card menu, the card read and sector 1's first block selected.
bool saveWorkbench(ostrel::TMainForm& window, const QDir& folder)
{
    window.Menu_Card_WorkbenchClick();
    auto* workbench = window.findChild<ostrel::WorkbenchWindow*>();
    if (!workbench) {
        return false;
    }
    workbench->resize(1280, 760);
    workbench->readCard();
    while (workbench->runner().running()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    QApplication::processEvents();
    workbench->map()->setCurrentIndex(workbench->model().index(5, 2));
    const bool saved = save(*workbench, folder, "workbench.png");
    workbench->close();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DOCS_FOLDER\n", argv[0]);
        return 2;
    }
    setenv("ZELQOR_COM1", "simulator", 1);
    ostrel::Application app(argc, argv, QStringLiteral(OSTREL_BUILT_TRANSLATIONS_DIR));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    ostrel::setProgramReader([] { return std::make_unique<jobs::ZelqorReader>(); });
    ostrel::TMainForm window;
    ostrel::MainForm = &window;
    window.show();

    window.ButtonFindCardClick();
    bool saved = save(window, folder, "main-window.png");

    // A text in block 1 and a pattern in block 2 of sector 1, written and read back.
    window.PageControl1->setCurrentWidget(window.TabSheetData);
    window.ListBoxDataSector->setCurrentRow(1);
    window.ListBoxDataSectorClick();
    window.EditDataBlock1->setText(QStringLiteral("4F737472656C2064656D6F2063617264"));
    window.EditDataBlock2->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    window.ButtonDataBlockWriteClick();
    window.ButtonDataBlockReadClick();
    saved = save(window, folder, "data-page.png") && saved;

    // Sector 2's data blocks made value blocks, increased by 0x64 (100) and read back.
    // Initialising takes the blocks whose edits hold text.
    window.PageControl1->setCurrentWidget(window.TabSheetValue);
    window.ListBoxValueSector->setCurrentRow(2);
    window.ListBoxValueSectorClick();
    for (QLineEdit* edit :
         {window.EditValueBlock0, window.EditValueBlock1, window.EditValueBlock2}) {
        edit->setText(QStringLiteral("0"));
    }
    window.ButtonValueBlockInitClick();
    window.EditValueOpValue->setText(QStringLiteral("64"));
    window.ButtonValueBlockIncClick();
    window.ButtonValueBlockReadClick();
    saved = save(window, folder, "value-page.png") && saved;

    ostrel::TKeyOptionForm dialog(&window);
    dialog.show();
    saved = save(dialog, folder, "key-dialog.png") && saved;
    dialog.close();

    saved = saveWorkbench(window, folder) && saved;

    window.PageControl1->setCurrentWidget(window.TabSheetDevice);
    ostrel::MainForm = nullptr;
    return saved ? 0 : 1;
}
