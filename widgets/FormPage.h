#pragma once

#include <QWidget>

namespace ostrel {

// A page of the main window's tab control. uic builds each page without a parent and adopts it
// into the control afterwards, so a plain page would build its widgets in the application's
// font and then change every one of them over to the form's; this page takes the form's font
// (the one the form sets on itself) before its widgets are built.
class FormPage : public QWidget
{
public:
    explicit FormPage(QWidget* parent = nullptr);
};

} // namespace ostrel
