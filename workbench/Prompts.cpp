#include "Prompts.h"

#include "gui/Dialogs.h"

#include <QDialog>

namespace ostrel::Prompts {
namespace {

QuestionResponder& questionResponder()
{
    static QuestionResponder responder;
    return responder;
}

DialogResponder& dialogResponder()
{
    static DialogResponder responder;
    return responder;
}

} // namespace

void setQuestionResponder(QuestionResponder responder)
{
    questionResponder() = std::move(responder);
}

void setDialogResponder(DialogResponder responder)
{
    dialogResponder() = std::move(responder);
}

QMessageBox::StandardButton ask(QWidget* owner, const QString& text,
                                QMessageBox::StandardButtons buttons)
{
    if (questionResponder()) {
        return questionResponder()({text, buttons});
    }
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, buttons, owner);
    return QMessageBox::StandardButton(box.exec());
}

int run(QDialog& dialog)
{
    if (dialogResponder()) {
        return dialogResponder()(dialog);
    }
    return dialog.exec();
}

} // namespace ostrel::Prompts
