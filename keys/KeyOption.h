#pragma once

#include "ui_KeyOption.h"

#include <QDialog>

// The key settings dialog: key download into the reader and card key change.
class TKeyOptionForm : public QDialog, public Ui::TKeyOptionForm
{
    Q_OBJECT

public:
    explicit TKeyOptionForm(QWidget* owner);

    void ButtonDownloadClick();
    void ButtonChangeClick();
};
