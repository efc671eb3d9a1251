// Which language the windows speak, from the environment the program starts in: Chinese exactly
// as before the translation in the C locale and in every Chinese locale, English with every
// other first UI language, and no Chinese character left in the English windows.

#include "WindowTextWalk.h"
#include "tests/app/main_window/MainWindowFixture.h"

#include "app/Language.h"
#include "keys/KeyOption.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

using namespace ostrel;

namespace {

// The flag that makes main print the window texts instead of running the tests;
// environmentChoosesTheWindowsTexts starts this same executable with it as a child process.
constexpr char kPrintTexts[] = "--print-window-texts";

bool hasChinese(const QString& text)
{
    // Static so the pattern is compiled only once; \p{Han} matches any Han ideograph, so Latin
    // text, digits and punctuation such as "COM1", "9600" or "(&F)" do not count as Chinese.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// The texts of the main window as it starts, connected, and of a freshly opened key dialog, as
// they have always been, in the order of their windows' forms.
QStringList chineseMainWindowTexts()
{
    // Texts that are not Chinese, such as "fake 1.0", the port names and the baud rates, are
    // listed too, because the child prints every text. The lists are sorted before they are
    // compared, so only the texts and how often each occurs matter: every repeated "扇区" or "块0"
    // must appear exactly as many times as the windows show it.
    QStringList texts{"Ostrel(QZ)读卡器程序",
                      "设备操作",
                      "数据操作",
                      "块值操作",
                      "读写测试",
                      "函数测试",
                      "产品信息",
                      "软件版本号：",
                      "fake 1.0",
                      "硬件版本号：",
                      "1.0.0.0",
                      "卡片序列号：",
                      "串口设置",
                      "端口号：",
                      "COM1",
                      "COM2",
                      "COM3",
                      "COM4",
                      "波特率：",
                      "9600",
                      "14400",
                      "19200",
                      "28800",
                      "38400",
                      "57600",
                      "115200",
                      "连接",
                      "断开",
                      "其它设置",
                      "寻卡方式：",
                      "空闲卡",
                      "所有卡",
                      "连接超时：",
                      "毫秒",
                      "寻卡",
                      "防撞",
                      "选择",
                      "终止",
                      "扇区"};
    for (int sector = 0; sector < 16; ++sector) {
        texts << QStringLiteral("扇区%1").arg(sector);
    }
    texts << QStringList{
        "块",           "块0",          "块1",    "块2",           "块3",        "读操作",
        "写操作",       "初始化",       "设置",   "校验方式：",    "用KEYA校验", "用KEYB校验",
        "直接校验KEYA", "直接校验KEYB", "密码：", "启用块3写操作", "扇区"};
    for (int sector = 0; sector < 16; ++sector) {
        texts << QStringLiteral("扇区%1").arg(sector);
    }
    texts << QStringList{"块",
                         "块0",
                         "块1",
                         "块2",
                         "块3",
                         "读出",
                         "加值",
                         "减值",
                         "初始化",
                         "设置",
                         "校验方式：",
                         "用KEYA校验",
                         "用KEYB校验",
                         "直接校验KEYA",
                         "直接校验KEYB",
                         "密码：",
                         "操作值：",
                         "Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器",
                         "文件(&F)",
                         "退出(&X)",
                         "密码(&P)",
                         "下载密码(&L)",
                         "修改卡密码(&C)",
                         "整卡(&C)",
                         "整卡工作台(&W)…",
                         "帮助(&H)",
                         "关于(&A)"};
    return texts;
}

QStringList chineseKeyDialogTexts()
{
    QStringList texts{"密码设置", "下载密码", "修改卡密码", "扇区"};
    // The dialog's sector items come in two runs as well, each after its own "扇区".
    for (int sector = 0; sector < 16; ++sector) {
        texts << QStringLiteral("扇区%1").arg(sector);
    }
    texts << QStringList{"密码", "KEYA", "KEYB", "密码类型：", "下载", "扇区"};
    for (int sector = 0; sector < 16; ++sector) {
        texts << QStringLiteral("扇区%1").arg(sector);
    }
    texts << QStringList{"控制字符串",   "校验方式：",   "用KEYA校验", "用KEYB校验",
                         "直接校验KEYA", "直接校验KEYB", "密码：",     "修改"};
    return texts;
}

QStringList chineseTexts()
{
    // Main window first, then the dialog, in the same order that printWindowTexts prints them.
    return chineseMainWindowTexts() + chineseKeyDialogTexts();
}

// The same texts in English: each Chinese text through the table of WindowTexts.h, the texts
// that are not Chinese as they are.
QStringList englishTexts()
{
    QStringList texts;
    for (const QString& text : chineseTexts()) {
        // Only texts holding a Han character go through english(), whole and as UTF-8 bytes. A
        // mixed text like "用KEYA校验" is therefore translated as one text, while "KEYA" or "115200"
        // stays the same in both languages.
        texts << (hasChinese(text) ? english(text.toUtf8().constData()) : text);
    }
    return texts;
}

// Run as a child: builds both windows as the program would in this environment and prints their
// texts, one a line.
int printWindowTexts(int argc, char** argv)
{
    // The application object is made first, as in main, so that the windows built after it get the
    // language chosen from this child's environment.
    Application application(argc, argv, builtTranslations());
    MainWindowFixture f;
    f.start();
    QStringList texts = windowTexts(*f.window);
    {
        // The dialog is kept in its own scope so it is destroyed before f.finish() tears down the
        // window that parents it. If the window went first, its destructor would delete the dialog
        // and the stack object would be destroyed a second time.
        TKeyOptionForm dialog(f.window.get());
        texts << windowTexts(dialog);
    }
    f.finish();
    // The texts are joined with no trailing newline, because the parent splits on '\n' and a final
    // newline would add an empty entry.
    std::fputs(qPrintable(texts.join(QLatin1Char('\n'))), stdout);
    return 0;
}

} // namespace

class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void firstUiLanguageDecides_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<bool>("english");
        // Only the first UI language decides. An empty list, "C" and an unreadable name all fall
        // back to Chinese, "zh-CN" before "en" stays Chinese, and "fr" before "zh-CN" gives
        // English.
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("C locale") << QStringList{"C"} << false;
        QTest::newRow("unreadable name") << QStringList{"?"} << false;
        QTest::newRow("mainland Chinese") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << false;
        QTest::newRow("traditional Chinese") << QStringList{"zh-TW", "zh-Hant-TW"} << false;
        QTest::newRow("Chinese, then English") << QStringList{"zh-CN", "en"} << false;
        QTest::newRow("English") << QStringList{"en", "en-Latn-US", "en-US"} << true;
        QTest::newRow("German") << QStringList{"de-DE", "de-Latn-DE", "de"} << true;
        QTest::newRow("Japanese") << QStringList{"ja-JP"} << true;
        QTest::newRow("French, then Chinese") << QStringList{"fr", "zh-CN"} << true;
    }
    void firstUiLanguageDecides()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(bool, english);
        // The result is reduced to English or not, so every language other than English is
        // expected to show the Chinese texts.
        QCOMPARE(languageFor(uiLanguages) == Language::English, english);
    }

    // The whole way from the environment to the windows, in a child started with only the
    // variables of the row.
    void environmentChoosesTheWindowsTexts_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("english");
        QTest::newRow("nothing set") << QStringList{} << false;
        QTest::newRow("LC_ALL=C") << QStringList{"LC_ALL=C"} << false;
        QTest::newRow("LANG=POSIX") << QStringList{"LANG=POSIX"} << false;
        QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
        QTest::newRow("LANG=zh_CN.UTF-8") << QStringList{"LANG=zh_CN.UTF-8"} << false;
        QTest::newRow("LC_MESSAGES=zh_TW.UTF-8") << QStringList{"LC_MESSAGES=zh_TW.UTF-8"} << false;
        // LANGUAGE lists are read by their first entry and win over LANG, and LC_ALL wins over
        // LANG, as the rows from here on expect.
        QTest::newRow("LANGUAGE=zh_CN") << QStringList{"LANGUAGE=zh_CN", "LANG=C"} << false;
        QTest::newRow("LANGUAGE=zh_CN:en over English")
            << QStringList{"LANGUAGE=zh_CN:en", "LANG=en_US.UTF-8"} << false;
        QTest::newRow("LANGUAGE=en") << QStringList{"LANGUAGE=en", "LANG=C"} << true;
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << true;
        QTest::newRow("LANG=de_DE.UTF-8") << QStringList{"LANG=de_DE.UTF-8"} << true;
        QTest::newRow("LC_ALL=fr_FR.UTF-8 over Chinese")
            << QStringList{"LC_ALL=fr_FR.UTF-8", "LANG=zh_CN.UTF-8"} << true;
        QTest::newRow("LANGUAGE=de:zh_CN over Chinese")
            << QStringList{"LANGUAGE=de:zh_CN", "LANG=zh_CN.UTF-8"} << true;
    }
    void environmentChoosesTheWindowsTexts()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, english);
        // A default-constructed QProcessEnvironment is empty, so the child sees only the offscreen
        // platform and the row's variables. A LANG or LANGUAGE set in the shell that runs the test
        // cannot change the outcome.
        QProcessEnvironment variables;
        // The offscreen platform lets the child build its windows without a display.
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& variable : environment) {
            // The name is everything before the first '=' and the value is everything after it, so
            // "LANGUAGE=zh_CN:en" yields name LANGUAGE and value "zh_CN:en".
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        }
        QProcess child;
        child.setProcessEnvironment(variables);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPrintTexts)});
        // A child that runs longer than 20 seconds fails the row instead of blocking the test.
        QVERIFY(child.waitForFinished(20'000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QStringList texts = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
        QStringList expected = english ? englishTexts() : chineseTexts();
        // The order in which Qt lists a window's children is no text of the program.
        texts.sort();
        expected.sort();
        QCOMPARE(texts, expected);
        // The equality alone cannot catch an English table entry that still holds Chinese, because
        // englishTexts would carry the same text; this loop can.
        if (english) {
            for (const QString& text : texts) {
                QVERIFY2(!hasChinese(text), qPrintable(text));
            }
        }
    }
};

int main(int argc, char** argv)
{
    // Only this exact single argument selects the child mode, so any other arguments reach QTest
    // and its command-line options keep working.
    if (argc == 2 && qstrcmp(argv[1], kPrintTexts) == 0) {
        return printWindowTexts(argc, argv);
    }
    Application application(argc, argv, builtTranslations());
    LanguageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LanguageTest.moc"
