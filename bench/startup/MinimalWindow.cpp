// The least a Qt Widgets program needs to show what the main window shows at start: one
// window with the same Chinese texts in the same font, the first log line last.

#include "DesignFontStandIns.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString family = designFontFamilyWithStandIns();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ostrel(QZ)读卡器程序"));
    window.setFont(QFont(family, 8));
    window.resize(792, 568);
    auto* layout = new QVBoxLayout(&window);
    for (const char* text : {"文件(F) 密码(P) 帮助(H)", "设备操作 数据操作 块值操作",
                             "产品信息 软件版本号： 硬件版本号： 1.0.0.0 卡片序列号：",
                             "串口设置 端口号： COM1 波特率： 9600 连接 断开",
                             "其它设置 寻卡方式： 空闲卡 连接超时： 500 毫秒 寻卡 防撞 选择 终止",
                             "Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器"})
        layout->addWidget(new QLabel(QString::fromUtf8(text), &window));
    auto* log = new QLabel(QStringLiteral("串口连接成功！"), &window);
    log->setObjectName(QStringLiteral("MainRichEdit"));
    layout->addWidget(log, 1);
    window.show();
    return application.exec();
}
