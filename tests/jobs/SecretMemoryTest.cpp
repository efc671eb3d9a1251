// ostrel-card's keys stay out of core dumps: a child that protects itself, holds keys and aborts
// leaves no core, though it allowed cores as `ulimit -c unlimited` does, and the kernel says so.
#include "jobs/SecretMemory.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace jobs {
namespace {

TEST(SecretMemory, AProtectedProcessThatAbortsLeavesNoCore)
{
    // Where a core_pattern without a folder (the kernel's default, "core") would put it.
    std::string folder = std::filesystem::temp_directory_path() / "ostrel-core-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit core = {};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(2);
        }
        protectSecretsFromCoreDumps();
        if (!secretsProtectedFromCoreDumps()) {
            ::_exit(1);
        }
        std::vector<std::array<std::uint8_t, 6>> dictionary(1000,
                                                            {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status))
        << "exit code " << WEXITSTATUS(status) << " (1: the protection is not in force)";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_FALSE(WCOREDUMP(status)) << "the kernel dumped a core";
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace jobs
