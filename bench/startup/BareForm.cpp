// The main window's form as uic builds it and nothing of ours beside it: no call of the reader
// library, no error guard, Qt's own style and default font. What the same controls cost Qt
// alone, to tell that cost from what the program adds.

#include "DesignFontStandIns.h"
#include "ui_Main.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    designFontFamilyWithStandIns();
    QMainWindow window;
    ostrel::Ui::TMainForm form;
    form.setupUi(&window);
    form.StatusBar1->addWidget(
        new QLabel(QStringLiteral("Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器")), 1);
    form.PageControl1->setTabVisible(form.PageControl1->indexOf(form.TabSheet4), false);
    form.PageControl1->setTabVisible(form.PageControl1->indexOf(form.TabSheet5), false);
    for (QListWidget* sectors : {form.ListBoxDataSector, form.ListBoxValueSector})
        sectors->setCurrentRow(0);
    form.MainRichEdit->appendLine(QStringLiteral("串口连接成功！"));
    window.show();
    return application.exec();
}
