#include "FormPage.h"

#include "FormStyle.h"

namespace ostrel {

FormPage::FormPage(QWidget* parent) : QWidget(parent)
{
    setFont(designFont());
}

} // namespace ostrel
