#pragma once

// The texts of both windows as a test run expects to see them. ctest runs the window tests once
// as they ran before the translation (C locale, Chinese) and once with LANGUAGE=en; in the
// English run each Chinese source text is looked up in the table below, which is written here
// independently of the translation file, so a text the program leaves untranslated, or
// translates to something else, fails the comparison.

#include <QHash>
#include <QString>
#include <QtGlobal>

// The folder into which the build puts the translations.
inline QString builtTranslations()
{
    return QStringLiteral(OSTREL_BUILT_TRANSLATIONS_DIR);
}

inline bool runsInEnglish()
{
    return qEnvironmentVariable("LANGUAGE") == QLatin1String("en");
}

struct EnglishText
{
    const char* chinese;
    const char* english;
};

inline constexpr EnglishText kEnglishTexts[] = {
    {"Ostrel(QZ)读卡器程序", "Ostrel(QZ) Card Reader"},
    {"密码设置", "Key settings"},
    {"下载密码", "Download keys"},
    {"扇区", "Sector"},
    {"密码", "Key"},
    {"密码类型：", "Key type:"},
    {"下载", "Download"},
    {"修改卡密码", "Change card keys"},
    {"控制字符串", "Control string"},
    {"校验方式：", "Verify by:"},
    {"用KEYA校验", "Stored KEYA"},
    {"用KEYB校验", "Stored KEYB"},
    {"直接校验KEYA", "Typed KEYA"},
    {"直接校验KEYB", "Typed KEYB"},
    {"密码：", "Key:"},
    {"修改", "Change"},
    {"扇区%1", "Sector %1"},
    {"请输入正确的密码字符串！", "Please enter a correct key string!"},
    {"请输入正确的控制字符串！", "Please enter a correct control string!"},
    {"扇区%1：密码下载失败！", "Sector %1: key download failed!"},
    {"扇区%1：密码校验失败！", "Sector %1: key verification failed!"},
    {"扇区%1：控制字符串写入失败！", "Sector %1: control string write failed!"},
    {"设备操作", "Device"},
    {"产品信息", "Product information"},
    {"软件版本号：", "Software:"},
    {"硬件版本号：", "Hardware:"},
    {"卡片序列号：", "Card serial:"},
    {"串口设置", "Serial port settings"},
    {"端口号：", "Port:"},
    {"波特率：", "Baud rate:"},
    {"连接", "Connect"},
    {"断开", "Disconnect"},
    {"其它设置", "Other settings"},
    {"寻卡方式：", "Find mode:"},
    {"空闲卡", "Idle cards"},
    {"所有卡", "All cards"},
    {"连接超时：", "Time-out:"},
    {"毫秒", "ms"},
    {"寻卡", "Find card"},
    {"防撞", "Anticollision"},
    {"选择", "Select"},
    {"终止", "Halt"},
    {"数据操作", "Data blocks"},
    {"块", "Block"},
    {"读操作", "Read"},
    {"写操作", "Write"},
    {"初始化", "Initialise"},
    {"设置", "Settings"},
    {"启用块3写操作", "Write block 3"},
    {"块值操作", "Value blocks"},
    {"读出", "Read"},
    {"加值", "Increase"},
    {"减值", "Decrease"},
    {"操作值：", "Value:"},
    {"读写测试", "Read/write test"},
    {"函数测试", "Function test"},
    {"文件(&F)", "&File"},
    {"密码(&P)", "&Keys"},
    {"整卡(&C)", "&Card"},
    {"整卡工作台(&W)…", "Card &workbench…"},
    {"读卡器正忙：整卡工作台的任务进行中", "Reader busy: a job of the card workbench is running"},
    {"帮助(&H)", "&Help"},
    {"退出(&X)", "E&xit"},
    {"下载密码(&L)", "Down&load keys"},
    {"修改卡密码(&C)", "&Change card keys"},
    {"关于(&A)", "&About"},
    {"Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器",
     "Ostrel(QZ) Card Reader: connects to the reader through libzelqor"},
    {"Ostrel(QZ)读卡器程序 V1.0", "Ostrel(QZ) Card Reader V1.0"},
    {"关于", "About"},
    {"请输入正确的操作值！", "Please enter a correct operation value!"},
    {"提示", "Notice"},
    {"串口连接成功！", "Serial port connected!"},
    {"串口连接失败！", "Serial port connection failed!"},
    {"串口断开成功！", "Serial port disconnected!"},
    {"寻卡操作成功！", "Card request succeeded!"},
    {"寻卡操作失败！", "Card request failed!"},
    {"防冲撞操作成功！", "Anticollision succeeded!"},
    {"防冲撞操作失败！", "Anticollision failed!"},
    {"选择卡操作成功！", "Card select succeeded!"},
    {"选择卡操作失败！", "Card select failed!"},
    {"中止卡操作成功！", "Card halt succeeded!"},
    {"中止卡操作失败！", "Card halt failed!"},
    {"读卡操作成功！", "Card read succeeded!"},
    {"读卡操作失败！", "Card read failed!"},
    {"写卡操作成功！", "Card write succeeded!"},
    {"写卡操作失败！", "Card write failed!"},
    {"初始化卡操作成功！", "Card initialisation succeeded!"},
    {"初始化卡操作失败！", "Card initialisation failed!"},
    {"块值读出操作成功！", "Value read succeeded!"},
    {"块值读出操作失败！", "Value read failed!"},
    {"加值操作成功！", "Increment succeeded!"},
    {"加值操作失败！", "Increment failed!"},
    {"减值操作成功！", "Decrement succeeded!"},
    {"减值操作失败！", "Decrement failed!"},
    {"初始化值操作成功！", "Value initialisation succeeded!"},
    {"初始化值操作失败！", "Value initialisation failed!"},
    {"块%1：", "Block %1: "},
    {"扇区0", "Sector 0"},
    {"扇区1", "Sector 1"},
    {"扇区2", "Sector 2"},
    {"扇区3", "Sector 3"},
    {"扇区4", "Sector 4"},
    {"扇区5", "Sector 5"},
    {"扇区6", "Sector 6"},
    {"扇区7", "Sector 7"},
    {"扇区8", "Sector 8"},
    {"扇区9", "Sector 9"},
    {"扇区10", "Sector 10"},
    {"扇区11", "Sector 11"},
    {"扇区12", "Sector 12"},
    {"扇区13", "Sector 13"},
    {"扇区14", "Sector 14"},
    {"扇区15", "Sector 15"},
    {"块0", "Blk 0"},
    {"块1", "Blk 1"},
    {"块2", "Blk 2"},
    {"块3", "Blk 3"},
};

// The English of the Chinese `source`.
inline QString english(const char* source)
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> texts;
        for (const EnglishText& text : kEnglishTexts) {
            texts.insert(QString::fromUtf8(text.chinese), QString::fromUtf8(text.english));
        }
        return texts;
    }();
    const QString text = QString::fromUtf8(source);
    return table.value(text, QStringLiteral("<no English for %1>").arg(text));
}

// The text the window shows for the Chinese `source` in this run's language.
inline QString displayed(const char* source)
{
    return runsInEnglish() ? english(source) : QString::fromUtf8(source);
}
