// The log pane at 10^3 to 10^6 lines, filled through the main window's own append path,
// against a bare QPlainTextEdit set up as a read-only, unwrapped pane with both scroll bars,
// in the same run: time and heap per line, one append with its event-loop turn, a full
// repaint, and a jump to a random line.

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/Main.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdlib>
#include <memory>
#include <random>

using namespace ostrel;

namespace {

// Every append, in the fill and in the append benchmark, adds this same line, so the per-line
// figures of both panes come from identical text.
const QString kLine = QStringLiteral("寻卡操作成功！");
// Ascending: the front is the smallest fill and the back the largest, which is the only size the
// byte, repaint and jump goals apply to.
const std::vector<long> kSizes{1'000, 10'000, 100'000, 1'000'000};
// Goal on the window pane's heap growth per line at the largest size, compared with ≤.
constexpr double kMostBytesPerLine = 64;
// Goal on the window pane's seconds per line at the largest fill over the smallest; e.g. 0.44 µs
// over 0.40 µs gives 1.1, within it.
constexpr double kMostPerLineGrowth = 1.2;
// Goal for one append plus its event-loop turn, checked at every size.
constexpr double kMostAppendSeconds = 0.2e-3;
// Goal for one full viewport repaint at the largest size; the jump row reuses it.
constexpr double kMostRepaintSeconds = 2e-3;

// One pane under measurement; the window's pane or the bare one.
class Subject
{
public:
    // Virtual so the global unique_ptr<Subject> destroys either pane through the base.
    virtual ~Subject() = default;
    virtual void append(const QString& line) = 0;
    // The scroll area whose viewport the repaint benchmark paints and whose vertical scroll bar
    // the jump benchmark moves.
    virtual QAbstractScrollArea& area() = 0;
};

class WindowSubject : public Subject
{
public:
    WindowSubject()
    {
        // Publishes this window in the global MainForm while it lives; the destructor clears it
        // before the member window is destroyed, so the pointer never outlives it.
        MainForm = &m_window;
        m_window.show();
    }
    ~WindowSubject() override { MainForm = nullptr; }
    // Goes through the window's own appendLog, so whatever that path does per line is inside the
    // measurement.
    void append(const QString& line) override { m_window.appendLog(line); }
    // The window's MainRichEdit is the scroll area that the repaint and jump benchmarks work on.
    QAbstractScrollArea& area() override { return *m_window.MainRichEdit; }

private:
    TMainForm m_window;
};

class PlainSubject : public Subject
{
public:
    PlainSubject()
    {
        // No undo history grows with the lines, and without wrapping each appended line lays out
        // as a single visual line.
        m_edit.setReadOnly(true);
        m_edit.setUndoRedoEnabled(false);
        m_edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit.setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        m_edit.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        m_edit.resize(792, 277);
        m_edit.show();
    }
    void append(const QString& line) override { m_edit.appendPlainText(line); }
    QAbstractScrollArea& area() override { return m_edit; }

private:
    QPlainTextEdit m_edit;
};

enum class Kind
{
    Window,
    Plain
};

const char* kindName(Kind kind)
{
    return kind == Kind::Window ? "LogPane" : "QPlainTextEdit";
}

std::string benchName(const char* measure, Kind kind, long lines)
{
    // For example benchName("fill", Kind::Plain, 1000) gives "logpane/fill/QPlainTextEdit/1000";
    // figureOf rebuilds the same names to find results.
    return std::string("logpane/") + measure + "/" + kindName(kind) + "/" + std::to_string(lines);
}

// The pane filled last; the other measures of the same kind and size reuse it.
std::unique_ptr<Subject> filled;

void fill(benchmark::State& state, Kind kind, long lines)
{
    for (auto _ : state) {
        // The previous pane is destroyed first and pending events processed, so the heap reading
        // before the new pane does not include the old one.
        filled.reset();
        QCoreApplication::processEvents();
        // heapBefore to heapEmpty is what an empty pane costs (for the window kind, the whole
        // window); heapEmpty to heapFilled is what the lines cost.
        const std::size_t heapBefore = bench::heapBytes();
        if (kind == Kind::Window)
            filled = std::make_unique<WindowSubject>();
        else
            filled = std::make_unique<PlainSubject>();
        QCoreApplication::processEvents();
        const std::size_t heapEmpty = bench::heapBytes();
        // The clock starts only after construction and a settled event loop, so building the
        // window is not in the per-line time.
        const double start = bench::monotonicSeconds();
        for (long line = 0; line < lines; ++line)
            filled->append(kLine);
        // One event-loop turn inside the timing lets the pane handle what the appends left
        // pending, so that work counts towards the fill.
        QCoreApplication::processEvents();
        const double seconds = bench::monotonicSeconds() - start;
        const std::size_t heapFilled = bench::heapBytes();
        // With UseManualTime this is the reported time. Example: 10^6 lines in 0.5 s give 0.5 µs
        // per line; 64 KiB of growth over 1000 lines give about 65.5 bytes per line.
        state.SetIterationTime(seconds);
        state.counters["seconds_per_line"] = seconds / static_cast<double>(lines);
        state.counters["bytes_per_line"] =
            (static_cast<double>(heapFilled) - static_cast<double>(heapEmpty)) /
            static_cast<double>(lines);
        state.counters["window_bytes"] =
            static_cast<double>(heapEmpty) - static_cast<double>(heapBefore);
    }
}

// The benchmarks after a fill measure the pane it left; alone they have nothing to measure.
bool paneFilled(benchmark::State& state)
{
    // Each fill is registered just before the append, repaint and jump of the same kind and size,
    // so in a full run filled holds that pane; a run filtered down to a later benchmark alone has
    // none.
    if (!filled)
        state.SkipWithError("runs only after the fill of the same pane");
    return filled != nullptr;
}

void appendWithEventLoop(benchmark::State& state)
{
    if (!paneFilled(state))
        return;
    // Each iteration adds a line to the shared pane, so the repaint and jump that follow measure a
    // pane somewhat longer than the fill left it.
    for (auto _ : state) {
        filled->append(kLine);
        QCoreApplication::processEvents();
    }
}

void repaint(benchmark::State& state)
{
    if (!paneFilled(state))
        return;
    QWidget* viewport = filled->area().viewport();
    // repaint() paints the viewport at once rather than scheduling an update, so no event-loop
    // turn is needed here.
    for (auto _ : state)
        viewport->repaint();
}

void jump(benchmark::State& state)
{
    if (!paneFilled(state))
        return;
    QScrollBar* lines = filled->area().verticalScrollBar();
    // Fixed seed: every run visits the same sequence of positions on each pane.
    std::mt19937 random(2024);
    // The range is taken once, from the scroll bar's maximum at the start, covering the lines
    // present then.
    std::uniform_int_distribution<int> anyLine(0, lines->maximum());
    for (auto _ : state) {
        lines->setValue(anyLine(random));
        QCoreApplication::processEvents();
    }
}

void registerAll(long mostLines)
{
    for (const long lines : kSizes) {
        // Sizes over the limit are not registered at all.
        if (lines > mostLines)
            continue;
        for (const Kind kind : {Kind::Window, Kind::Plain}) {
            // One iteration with manual time: each fill builds a fresh pane and reports only its
            // own measured seconds.
            benchmark::RegisterBenchmark(
                benchName("fill", kind, lines).c_str(),
                [kind, lines](benchmark::State& state) { fill(state, kind, lines); })
                ->Iterations(1)
                ->UseManualTime();
            // Registered in this order right after the fill, so append, repaint and jump run
            // against the pane it left.
            benchmark::RegisterBenchmark(benchName("append", kind, lines).c_str(),
                                         appendWithEventLoop)
                ->MinTime(0.2);
            benchmark::RegisterBenchmark(benchName("repaint", kind, lines).c_str(), repaint)
                ->MinTime(0.2);
            benchmark::RegisterBenchmark(benchName("jump", kind, lines).c_str(), jump)
                ->MinTime(0.2);
        }
    }
}

std::optional<double> figureOf(const bench::CollectingReporter& results, const char* measure,
                               Kind kind, long lines, const char* counter)
{
    // Absent when the benchmark was not registered or was skipped.
    const bench::Result* result = results.find(benchName(measure, kind, lines));
    if (!result) {
        return std::nullopt;
    }
    // Without a counter name the figure is the benchmark's time per iteration.
    if (!counter) {
        return result->secondsPerIteration;
    }
    const auto found = result->counters.find(counter);
    return found == result->counters.end() ? std::nullopt : std::optional(found->second);
}

std::string ratioText(std::optional<double> ours, std::optional<double> plain)
{
    // "-" unless both sides are present and the bare one is positive; e.g. 0.3 ms over 0.15 ms
    // gives 2.
    return ours && plain && *plain > 0 ? bench::formatNumber(*ours / *plain, 3) : "-";
}

// One row per measure at one size; the goals apply where they are given.
void addSizeRows(bench::Table& table, const bench::CollectingReporter& results, long lines)
{
    // Only the 10^6 size carries the byte, repaint and jump goals; with a limit below it, no row
    // shows those goals.
    const bool largest = lines == kSizes.back();
    struct Row
    {
        const char* label;
        const char* measure;
        const char* counter;
        bool bytes;
        std::optional<double> most;
    };
    const Row rows[] = {
        {"time per line", "fill", "seconds_per_line", false, std::nullopt},
        {"bytes per line", "fill", "bytes_per_line", true,
         largest ? std::optional(kMostBytesPerLine) : std::nullopt},
        {"append + event loop", "append", nullptr, false, kMostAppendSeconds},
        {"repaint", "repaint", nullptr, false,
         largest ? std::optional(kMostRepaintSeconds) : std::nullopt},
        {"jump to a line", "jump", nullptr, false,
         largest ? std::optional(kMostRepaintSeconds) : std::nullopt},
    };
    for (const Row& row : rows) {
        const auto ours = figureOf(results, row.measure, Kind::Window, lines, row.counter);
        const auto plain = figureOf(results, row.measure, Kind::Plain, lines, row.counter);
        const auto show = [&](std::optional<double> value) {
            if (!value) {
                return std::string("-");
            }
            return row.bytes ? bench::formatNumber(*value, 1) : bench::formatSeconds(*value);
        };
        std::string goal;
        std::string met;
        if (row.most) {
            goal = (row.bytes ? "≤ " + bench::formatNumber(*row.most, 0)
                              : "< " + bench::formatSeconds(*row.most));
            // A missing window figure gives the verdict an unknown rather than a pass or a fail.
            met = bench::verdict(ours.has_value(), ours && *ours <= *row.most);
        }
        table.addRow({std::to_string(lines), row.label, show(ours), show(plain),
                      ratioText(ours, plain), goal, met});
    }
}

// How much the time per line grows from the smallest fill to the largest.
void addGrowthRow(bench::Table& table, const bench::CollectingReporter& results, long mostLines)
{
    const long smallest = kSizes.front();
    const long largest = std::min(kSizes.back(), mostLines);
    const auto growth = [&](Kind kind) -> std::optional<double> {
        const auto small = figureOf(results, "fill", kind, smallest, "seconds_per_line");
        const auto large = figureOf(results, "fill", kind, largest, "seconds_per_line");
        // A missing fill or a non-positive smallest figure leaves the growth unknown instead of
        // dividing by it.
        if (!small || !large || *small <= 0) {
            return std::nullopt;
        }
        return *large / *small;
    };
    const auto oursGrowth = growth(Kind::Window);
    const auto plainGrowth = growth(Kind::Plain);
    table.addRow(
        {std::to_string(largest) + "/" + std::to_string(smallest), "per-line time ratio",
         oursGrowth ? bench::formatNumber(*oursGrowth, 2) : "-",
         plainGrowth ? bench::formatNumber(*plainGrowth, 2) : "-", "",
         "≤ " + bench::formatNumber(kMostPerLineGrowth, 1),
         bench::verdict(oursGrowth.has_value(), oursGrowth && *oursGrowth <= kMostPerLineGrowth)});
}

void printTable(const bench::CollectingReporter& results, long mostLines)
{
    bench::Table table(
        "Log pane: lines of \"寻卡操作成功！\" through the window's appendLog, "
        "against a bare QPlainTextEdit (same run)",
        {"lines", "measure", "LogPane", "QPlainTextEdit", "LogPane/Plain", "goal", "met"});
    // Sizes above the limit have no results, so their rows are left out rather than filled with
    // "-".
    for (const long lines : kSizes) {
        if (lines <= mostLines) {
            addSizeRows(table, results, lines);
        }
    }
    addGrowthRow(table, results, mostLines);
    table.addNote("bytes per line: heap in use (mallinfo2) after the fill less before it, "
                  "over the lines (the store grows by 64 KiB chunks, so a small fill may fit "
                  "in the window's first); append + event loop: one appended line and the turn "
                  "that draws it; jump: the scroll bar set to a random line, and the turn.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    // The window connects at creation; the simulated reader stands behind its port.
    setenv("ZELQOR_COM1", "simulator", 1);
    // OSTREL_BENCH_MOST_LINES caps the sizes; unset, every size runs, and a value atol reads as
    // under 1000 registers none.
    const char* limit = std::getenv("OSTREL_BENCH_MOST_LINES");
    const long mostLines = limit ? std::atol(limit) : kSizes.back();
    // The application object exists before any benchmark builds a widget.
    Application application(argc, argv);
    registerAll(mostLines);
    bench::CollectingReporter reporter;
    if (!bench::runAll(argc, argv, reporter))
        return 1;
    // Destroys the last pane while the application object still exists.
    filled.reset();
    printTable(reporter, mostLines);
    return 0;
}
