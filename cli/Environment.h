// What the program reads from its environment: the end of the main --help, and the manual's
// ENVIRONMENT.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct EnvironmentVariable
{
    std::string name;
    std::string text;
};

const std::vector<EnvironmentVariable>& environmentVariables();

} // namespace cli
