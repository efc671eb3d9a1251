/*
 * Sends every box through present. present hands the box to the responder when one is set, and
 * otherwise builds and runs a QMessageBox from the box's caption, text and icon, with a single OK
 * button. The responder sits in one function-local static that every call shares, and setResponder
 * overwrites it. Only about passes an owner window; the other three calls pass none.
 */
#include "Dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ostrel {

QString applicationTitle()
{
    return QCoreApplication::translate("Application", kApplicationTitle);
}

namespace Dialogs {
namespace {

// Built on first use, so setResponder and present reach the same object whenever they are first
// called.
Responder& responder()
{
    static Responder current;
    return current;
}

void present(QWidget* owner, const Box& box)
{
    if (responder()) {
        responder()(box);
        return;
    }
    QMessageBox messageBox(owner);
    messageBox.setWindowTitle(box.caption);
    messageBox.setText(box.text);
    // Plain text, so characters such as "<" or "&" in a message show as typed and are not read as
    // markup.
    messageBox.setTextFormat(Qt::PlainText);
    switch (box.icon) {
    case Icon::None:
        messageBox.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        messageBox.setIcon(QMessageBox::Information);
        break;
    case Icon::Error:
        messageBox.setIcon(QMessageBox::Critical);
        break;
    }
    messageBox.setStandardButtons(QMessageBox::Ok);
    // Without an owner the box is modal over the whole application and centred on the screen.
    messageBox.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    // exec runs the box's own event loop and returns only once OK is pressed or the box is closed.
    messageBox.exec();
}

} // namespace

void setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}

void about(QWidget* owner, const QString& text, const QString& caption)
{
    present(owner, {caption, text, Icon::None});
}

void showMessage(const QString& text)
{
    present(nullptr, {applicationTitle(), text, Icon::None});
}

void information(const QString& text, const QString& caption)
{
    present(nullptr, {caption, text, Icon::Information});
}

void error(const QString& text)
{
    present(nullptr, {applicationTitle(), text, Icon::Error});
}

} // namespace Dialogs

} // namespace ostrel
