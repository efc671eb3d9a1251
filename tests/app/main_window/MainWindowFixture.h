#pragma once

// One main window on the recording fake of the reader, with every modal box answered.

#include "app/Application.h"
#include "app/Main.h"
#include "gui/ErrorGuard.h"
#include "mifare/Types.h"
#include "reader/zelqor.h"
#include "tests/fakes/BoxRecorder.h"
#include "tests/fakes/RecordingReader.h"
#include "tests/fakes/WindowTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class MainWindowFixture
{
public:
    RecordingReader& reader = RecordingReader::instance();
    std::unique_ptr<BoxRecorder> boxes;
    std::unique_ptr<TMainForm> window;

    // Forgets every script and box; call before scripting what the next create() meets.
    void reset()
    {
        window.reset();
        reader.reset();
        boxes = std::make_unique<BoxRecorder>();
        reader.setLogLineCounter([this] { return static_cast<int>(logLines().size()); });
    }

    // Builds and shows the window; its start-up calls stay out of commandCalls().
    void create()
    {
        window.reset();
        window = std::make_unique<TMainForm>();
        MainForm = window.get();
        window->show();
        markJournal();
    }

    void start()
    {
        reset();
        create();
    }

    void finish()
    {
        window.reset();
        MainForm = nullptr;
        reader.setLogLineCounter({});
        boxes.reset();
    }

    // While the window is being built nothing is logged yet.
    QStringList logLines() const
    {
        if (!window) {
            return {};
        }
        return window->MainRichEdit->store().lines();
    }

    // The lines appended since the journal mark.
    QStringList newLogLines() const { return logLines().mid(m_markedLines); }

    void markJournal()
    {
        m_markedCalls = reader.calls().size();
        m_markedLines = static_cast<int>(logLines().size());
    }

    std::vector<ReaderCall> commandCalls() const
    {
        const auto& all = reader.calls();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_markedCalls), all.end()};
    }

    QStringList commandNames() const
    {
        QStringList names;
        for (const auto& call : commandCalls()) {
            names << QString::fromStdString(call.name);
        }
        return names;
    }

    std::vector<ReaderCall> commandCallsNamed(const std::string& name) const
    {
        std::vector<ReaderCall> named;
        for (const auto& call : commandCalls()) {
            if (call.name == name) {
                named.push_back(call);
            }
        }
        return named;
    }

    int commandCount(const std::string& name) const
    {
        return static_cast<int>(commandCallsNamed(name).size());
    }

    // Runs a handler the way the event loop does, so a raised error reaches the error display.
    template <typename Handler> void run(Handler handler)
    {
        runGuarded([&] { (window.get()->*handler)(); });
    }

    // Types `text` key by key, as a user would: the edit's validator sees every key.
    static void type(QLineEdit* edit, const QString& text)
    {
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(edit, &press);
        }
    }

private:
    std::size_t m_markedCalls = 0;
    int m_markedLines = 0;
};

using Block = mifare::Block;

inline Block blockOf(std::initializer_list<std::uint8_t> bytes)
{
    Block block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

inline std::vector<std::uint8_t> bytesOf(const Block& block)
{
    return {block.begin(), block.end()};
}

} // namespace ostrel

// Qt Test's own main would build a plain QApplication; the window needs the guarded one.
#define MAIN_WINDOW_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ostrel::Application application(argc, argv, builtTranslations());                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
