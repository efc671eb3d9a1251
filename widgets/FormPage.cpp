#include "FormPage.h"

#include "FormStyle.h"

FormPage::FormPage(QWidget* parent) : QWidget(parent)
{
    setFont(designFont());
}
