#include "KeyOption.h"

TKeyOptionForm::TKeyOptionForm(QWidget* owner) : QDialog(owner)
{
    setupUi(this);
}

void TKeyOptionForm::ButtonDownloadClick() {}

void TKeyOptionForm::ButtonChangeClick() {}
