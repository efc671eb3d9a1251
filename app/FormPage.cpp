/*
 * A widget page that takes the design font at construction.
 */
#include "FormPage.h"

#include "Application.h"

FormPage::FormPage(QWidget* parent) : QWidget(parent)
{
    setFont(designFont());
}
