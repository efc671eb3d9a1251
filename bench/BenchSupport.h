#pragma once

// What every benchmark program shares: a reporter that keeps the results for the program's
// own tables, heap measurement, and the formatting of figures and goals.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bench {

// One benchmark's outcome: seconds per iteration (the fastest repetition) and its counters.
struct Result
{
    double secondsPerIteration = 0;
    std::map<std::string, double> counters;
    std::string error;
};

// Keeps every run instead of printing it; prints one progress line per benchmark on stderr.
class CollectingReporter : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    // The result of the benchmark named `name`, or nullptr if it did not run.
    const Result* find(const std::string& name) const;

private:
    std::map<std::string, Result> m_results;
};

// Runs the benchmarks registered so far (honouring --benchmark_filter and the other flags);
// false if the command line was bad.
bool runAll(int& argc, char** argv, CollectingReporter& reporter);

// Bytes in use on the heap now, large mappings included.
std::size_t heapBytes();
double monotonicSeconds();

std::string formatSeconds(double seconds);
std::string formatNumber(double value, int decimals);
// "yes"/"NO" for a met or missed goal; "-" when a figure is missing.
std::string verdict(bool known, bool met);

// A plain-text table with a title, aligned columns and a rule under the header.
class Table
{
public:
    Table(std::string title, std::vector<std::string> header);
    void addRow(std::vector<std::string> cells);
    void addNote(std::string note);
    void print() const;

private:
    std::string m_title;
    std::vector<std::vector<std::string>> m_rows;
    std::vector<std::string> m_notes;
};

} // namespace bench
