// The workbench's modal questions and dialogs, through one place so tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace ostrel::Prompts {

struct Question
{
    QString text;
    QMessageBox::StandardButtons buttons;
    // The button Enter presses; none given, the box's own choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// While set, questions go to the responder instead of a box; an empty function brings the boxes
// back.
using QuestionResponder = std::function<QMessageBox::StandardButton(const Question&)>;
void setQuestionResponder(QuestionResponder responder);
// While set, each dialog is handed to it instead of being run; it returns the dialog's result.
using DialogResponder = std::function<int(QDialog&)>;
void setDialogResponder(DialogResponder responder);

QMessageBox::StandardButton ask(QWidget* owner, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The box `ask` shows for a question, not yet shown.
std::unique_ptr<QMessageBox> questionBox(QWidget* owner, const Question& question);
int run(QDialog& dialog);

} // namespace ostrel::Prompts
