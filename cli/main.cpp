// ostrel-card: whole-card jobs from the command line, on any reader the library drives. The
// commands are the rows of cli/CommandTable.cpp.
#include "cli/CommandLine.h"
#include "jobs/SecretMemory.h"

int main(int argc, char** argv)
{
    jobs::protectSecretsFromCoreDumps(); // before any key is read: see jobs/SecretMemory.h
    cli::CommandLine commandLine;
    if (const auto code = commandLine.parse(argc, argv)) {
        return *code;
    }
    return commandLine.run();
}
