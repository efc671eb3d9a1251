// ostrel-card-manual TEMPLATE OUTPUT: the manual page, its EXAMPLES and ENVIRONMENT sections
// made from the texts --help shows, so the two never differ. Run by the build, not installed.
#include "cli/Command.h"
#include "cli/Environment.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Text for roff: backslashes kept, a line that cannot be taken for a request, and a dash that
// begins a word (an option) a minus sign, as man pages spell options; hyphens inside words stay
// hyphens.
std::string roff(const std::string& text, bool everyDash = false)
{
    std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                               (text[i - 1] == '-' && (i < 2 || text[i - 2] == ' '));
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (everyDash || wordStart)) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string examplesSection()
{
    std::string out = ".SH EXAMPLES\n";
    for (const cli::CommandRow& row : cli::commandTable()) {
        if (row.examples.empty()) {
            continue;
        }
        out += ".SS " + row.name + "\n";
        for (const cli::Example& example : row.examples) {
            out += ".TP\n.B ostrel\\-card " + roff(example.arguments, true) + "\n" +
                   roff(example.what) + "\n";
        }
    }
    return out;
}

std::string environmentSection()
{
    std::string out = ".SH ENVIRONMENT\n";
    for (const cli::EnvironmentVariable& variable : cli::environmentVariables()) {
        out += ".TP\n.B " + variable.name + "\n" + roff(variable.text) + "\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: ostrel-card-manual TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ostringstream page;
    for (std::string line; std::getline(in, line);) {
        page << (line == "@EXAMPLES@"      ? examplesSection()
                 : line == "@ENVIRONMENT@" ? environmentSection()
                                           : line + "\n");
    }
    std::ofstream out(argv[2]);
    out << page.str();
    if (!in.eof() || !out) {
        std::cerr << "ostrel-card-manual: cannot make " << argv[2] << " from " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
