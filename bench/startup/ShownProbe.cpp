// Linked into a start-up probe: when the widget named MainRichEdit (the log pane, or what
// stands for it) is first drawn, prints "shown <CLOCK_MONOTONIC nanoseconds>" and ends the
// process at once, so the parent can time exec to a shown window with its first log line.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

const QString kPaneName = QStringLiteral("MainRichEdit");

bool isPane(const QObject* object)
{
    return object->isWidgetType() &&
           (object->objectName() == kPaneName ||
            (object->parent() && object->parent()->objectName() == kPaneName));
}

class ShownProbe : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && isPane(watched)) {
            m_seen = true;
            // Reported once this paint, and the rest of the window's, have been done.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("shown %lld\n",
                            static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installShownProbe()
{
    QCoreApplication::instance()->installEventFilter(new ShownProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installShownProbe)
