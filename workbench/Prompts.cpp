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
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    const Question question{text, buttons, defaultButton};
    if (questionResponder()) {
        return questionResponder()(question);
    }
    return QMessageBox::StandardButton(questionBox(owner, question)->exec());
}

std::unique_ptr<QMessageBox> questionBox(QWidget* owner, const Question& question)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, applicationTitle(),
                                             question.text, question.buttons, owner);
    if (question.defaultButton != QMessageBox::NoButton) {
        box->setDefaultButton(question.defaultButton);
    }
    return box;
}

int run(QDialog& dialog)
{
    if (dialogResponder()) {
        return dialogResponder()(dialog);
    }
    return dialog.exec();
}

} // namespace ostrel::Prompts
