#include "BenchSupport.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

namespace {

// Columns count characters, not bytes: "µ" and "≤" take one column each.
std::size_t displayWidth(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

bool CollectingReporter::ReportContext(const Context&)
{
    return true;
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration)
            continue;
        const std::string name = run.run_name.function_name;
        Result& result = m_results[name];
        if (run.error_occurred) {
            result.error = run.error_message;
            std::fprintf(stderr, "  %s: %s\n", name.c_str(), run.error_message.c_str());
            continue;
        }
        const double perIteration =
            run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations)
                               : 0;
        if (result.counters.empty() || perIteration < result.secondsPerIteration) {
            result.secondsPerIteration = perIteration;
            result.counters.clear();
            for (const auto& [counter, value] : run.counters)
                result.counters[counter] = value.value;
        }
        std::fprintf(stderr, "  %-48s %s\n", name.c_str(), formatSeconds(perIteration).c_str());
    }
}

const Result* CollectingReporter::find(const std::string& name) const
{
    const auto found = m_results.find(name);
    return found == m_results.end() || !found->second.error.empty() ? nullptr : &found->second;
}

bool runAll(int& argc, char** argv, CollectingReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

std::size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string formatSeconds(double seconds)
{
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.3g µs", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

std::string formatNumber(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string verdict(bool known, bool met)
{
    if (!known)
        return "-";
    return met ? "yes" : "NO";
}

Table::Table(std::string title, std::vector<std::string> header) : m_title(std::move(title))
{
    m_rows.push_back(std::move(header));
}

void Table::addRow(std::vector<std::string> cells)
{
    m_rows.push_back(std::move(cells));
}

void Table::addNote(std::string note)
{
    m_notes.push_back(std::move(note));
}

void Table::print() const
{
    std::vector<std::size_t> widths;
    for (const auto& row : m_rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], displayWidth(row[column]));
    }
    std::printf("\n%s\n", m_title.c_str());
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        std::string line;
        for (std::size_t column = 0; column < m_rows[index].size(); ++column) {
            const std::string& cell = m_rows[index][column];
            line += cell;
            if (column + 1 < m_rows[index].size())
                line += std::string(widths[column] - displayWidth(cell) + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
        if (index == 0) {
            std::size_t total = 0;
            for (const std::size_t width : widths)
                total += width + 2;
            std::printf("%s\n", std::string(total - 2, '-').c_str());
        }
    }
    for (const std::string& note : m_notes)
        std::printf("%s\n", note.c_str());
    std::fflush(stdout);
}

} // namespace bench
