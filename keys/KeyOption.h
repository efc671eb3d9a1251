#pragma once

#include "ui_KeyOption.h"

#include <QDialog>

class QKeyEvent;

namespace ostrel {

// The key settings dialog: key download into the reader and card key change. It holds no state
// besides its controls, so every new dialog starts from the design defaults.
class TKeyOptionForm : public QDialog, public Ui::TKeyOptionForm
{
    Q_OBJECT

public:
    explicit TKeyOptionForm(QWidget* owner);

    void ButtonDownloadClick();
    void ButtonChangeClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ostrel
