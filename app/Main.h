#pragma once

#include "mifare/Types.h"
#include "ui_Main.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCloseEvent;

namespace ostrel {

class WorkbenchWindow;

// A command's log line when the reader did what was asked, and when it did not: source texts,
// translated as they are logged.
struct LogOutcome
{
    const char* succeeded;
    const char* failed;
};

// The edits of one sector's blocks, first block first.
using SectorBlocks = std::array<QLineEdit*, mifare::kBlocksPerSector>;

// The main window: the device page, the data and value pages, the log pane and the menu.
// Every state of the program lives in its controls.
class TMainForm : public QMainWindow, public Ui::TMainForm
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);

    void FormCreate();
    void FormClose();

    void ButtonOpenClick();
    void ButtonCloseClick();
    void ButtonFindCardClick();
    void ButtonAntiCollisionClick();
    void ButtonSelectCardClick();
    void ButtonHaltCardClick();

    void ListBoxDataSectorClick();
    void ButtonDataBlockReadClick();
    void ButtonDataBlockWriteClick();
    void ButtonDataBlockInitClick();

    void ListBoxValueSectorClick();
    void ButtonValueBlockReadClick();
    void ButtonValueBlockIncClick();
    void ButtonValueBlockDecClick();
    void ButtonValueBlockInitClick();

    void Menu_File_ExitClick();
    void Menu_Password_DownloadClick();
    void Menu_Password_ChangeClick();
    void Menu_Card_WorkbenchClick();
    void Menu_Help_AboutClick();

    // Appends one line to the log pane; every message of the window goes through here.
    void appendLog(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls through which the data page and the value page open a sector and show it.
    struct SectorPage
    {
        QListWidget* sectors;
        QComboBox* modes;
        QLineEdit* password;
        SectorBlocks blocks;
    };
    // What a write command sends for one block: its address and its edit are given.
    using BlockImage = std::function<const std::uint8_t*(int address, const QLineEdit& edit)>;
    using ValueOperation = std::int16_t (*)(std::uint8_t address, std::uint32_t value);

    void OpenReader();
    void CloseReader();
    bool FindCard();

    SectorPage dataPage() const;
    SectorPage valuePage() const;
    void endActivation(bool succeeded, const LogOutcome& outcome);
    std::optional<int> openSector(const SectorPage& page);
    void readSector(const SectorPage& page, const LogOutcome& outcome);
    void writeSector(const SectorPage& page, const BlockImage& image, const LogOutcome& outcome);
    void changeValues(ValueOperation operation, const LogOutcome& outcome);
    void openKeySettings();

    // The card workbench, a window of its own on this window's reader, made when first asked for.
    QPointer<WorkbenchWindow> m_workbench;
};

// The one main window, created at start-up.
extern TMainForm* MainForm;

} // namespace ostrel
