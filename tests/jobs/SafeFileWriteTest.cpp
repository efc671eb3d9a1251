// Writing a file that may hold keys, as root may: only an absent or a regular file is replaced,
// through a temporary nobody could have planted, 0600 and never wider than the old file, and a
// failure leaves the old file as it was and no other beside it.
#include "SafeFileFixture.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>

namespace jobs::testing {
namespace {

// What stands at the target before the write; "" as `refusal` when the write must succeed.
struct TargetCase
{
    const char* name;
    // plant builds what stands at the target before the write. The folder is passed too, so a case
    // can put a second file beside the target; the snapshot comparison then shows that file is
    // untouched.
    std::function<void(const Path& target, const Path& folder)> plant;
    const char* refusal;
    // The permission bits the written file must have when the write succeeds, and 0 where it is
    // refused. A planted 0644 file is replaced at 0600, while a 0400 file keeps 0400, since the
    // new file is never wider than the old one.
    mode_t mode;
};

// Built once on first use and shared by every writer's loop. Each case plants through a lambda, so
// every run makes fresh objects in its own folder rather than reusing them.
const std::vector<TargetCase>& targetCases()
{
    static const std::vector<TargetCase> cases{
        {"absent", [](const Path&, const Path&) {}, "", 0600},
        {"a file of mode 0644", [](const Path& target, const Path&) { plant(target, "old"); }, "",
         0600},
        {"a file of mode 0400", [](const Path& target, const Path&) { plant(target, "old", 0400); },
         "", 0400},
        {"a FIFO", [](const Path& target, const Path&) { ::mkfifo(target.c_str(), 0644); },
         "is a FIFO", 0},
        {"a directory",
         [](const Path& target, const Path&) { std::filesystem::create_directory(target); },
         "is a directory", 0},
        {"a symlink to a file",
         [](const Path& target, const Path& folder) {
             // The link's target holds known content, so a write that went through the link would
             // show up as a changed victim entry in the snapshot.
             plant(folder / "victim", "not yours");
             std::filesystem::create_symlink("victim", target);
         },
         "is a symbolic link", 0},
        {"a dangling symlink",
         [](const Path& target, const Path&) {
             std::filesystem::create_symlink("nowhere", target);
         },
         "is a symbolic link", 0},
        {"a symlink to /dev/null",
         [](const Path& target, const Path&) {
             std::filesystem::create_symlink("/dev/null", target);
         },
         "is a symbolic link", 0},
    };
    return cases;
}

// Every secret writer meets every kind of target. Each pair gets a numbered folder of its own, so
// nothing one pair leaves behind can reach another pair's snapshot.
TEST_F(SafeFileTest, OnlyAnAbsentOrRegularTargetIsReplaced)
{
    int number = 0;
    for (const Writer& writer : secretWriters()) {
        for (const TargetCase& target : targetCases()) {
            SCOPED_TRACE(std::string(writer.name) + ", the target " + target.name);
            const Path folder = this->folder(std::to_string(++number));
            const Path path = folder / "card.mct";
            target.plant(path, folder);
            // The snapshot is taken after planting. On a refusal it must match exactly at the end,
            // which proves that no temporary was left beside the target.
            auto entries = snapshotsOf(folder);

            const std::string error = errorOf([&] { writer.write(path, "new"); });
            // An empty refusal string marks a case that must succeed, and its first character is
            // enough to tell.
            if (*target.refusal == 0) {
                EXPECT_EQ(error, "");
                // Only card.mct may change: a regular file with the case's mode and "new" as
                // content. Any extra entry, such as a leftover temporary, makes the comparison
                // below fail.
                entries["card.mct"] = {true, S_IFREG, target.mode, "new", {}};
            } else {
                // The message must name the path and then the reason, for example ".../card.mct:
                // is a FIFO".
                EXPECT_NE(error.find(path.string() + ": " + target.refusal), std::string::npos)
                    << error;
            }
            EXPECT_EQ(snapshotsOf(folder), entries);
        }
    }
}

// Another user who can write to the folder plants links where a temporary of a known name goes,
// so that root's write goes through them.
TEST_F(SafeFileTest, ALinkPlantedWhereATemporaryMightGoIsLeftAlone)
{
    int number = 0;
    for (const Writer& writer : secretWriters()) {
        SCOPED_TRACE(writer.name);
        const Path folder = this->folder(std::to_string(++number));
        const Path victim = folder / "victim";
        plant(victim, "not yours");
        const Path path = folder / "card.mct";
        // Names a temporary beside the target could plausibly take, one of them with this
        // process's pid.
        for (const std::string& planted :
             {"card.mct.part-" + std::to_string(::getpid()), std::string("card.mct.tmp"),
              std::string(".card.mct.tmp"), std::string("card.mct~")}) {
            std::filesystem::create_symlink(victim, folder / planted);
        }
        // The snapshot holds the links themselves, so the final comparison checks that each link
        // still exists and that the victim still reads "not yours".
        auto entries = snapshotsOf(folder);

        EXPECT_EQ(errorOf([&] { writer.write(path, "new"); }), "");
        // No file existed at the target, so a secret write gives 0600.
        entries["card.mct"] = {true, S_IFREG, 0600, "new", {}};
        EXPECT_EQ(snapshotsOf(folder), entries);
    }
}

// The write fails half way (the file size limit stands in for a full disk) in a child process
// of its own; its exit code says what the error said.
TEST_F(SafeFileTest, AWriteThatFailsLeavesTheOldFileAndSaysWhy)
{
    int number = 0;
    for (const Writer& writer : secretWriters()) {
        SCOPED_TRACE(writer.name);
        const Path folder = this->folder(std::to_string(++number));
        const Path path = folder / "card.mct";
        plant(path, "the whole old dump", 0640);
        const auto entries = snapshotsOf(folder);

        // Forking keeps the lowered file size limit and the ignored signal inside the child, so
        // the parent's later writes are unaffected.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // SIGXFSZ was set to ignored just above, so going past the 4-byte limit makes the
            // write call fail with EFBIG instead of killing the child. 4096 bytes is far beyond
            // the limit.
            const rlimit small{4, 4};
            ::setrlimit(RLIMIT_FSIZE, &small);
            // A failed expectation inside the child would never reach the parent, so the outcome
            // travels as the exit code. _exit skips the child's atexit handlers.
            const std::string error = errorOf([&] { writer.write(path, std::string(4096, 'x')); });
            const bool named = error.find(path.string()) != std::string::npos;
            const bool why = error.find(std::strerror(EFBIG)) != std::string::npos;
            ::_exit(error.empty() ? 1 : !named ? 2 : !why ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the child did not exit normally it was killed, for instance by a signal. Its status
        // is printed for that case.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: no error, 2: the path not named, 3: the system's reason not given";
        // The snapshot was taken before the fork. The 0640 file must still hold "the whole old
        // dump" with its mode, and no temporary may remain.
        EXPECT_EQ(snapshotsOf(folder), entries);
    }
}

// A file without keys takes the mode the umask gives a new one, narrowed to an old file's.
TEST_F(SafeFileTest, AFileWithoutKeysNeverWidensTheModeOfTheFileItReplaces)
{
    struct ModeCase
    {
        mode_t old; // 0: no old file
        mode_t written;
    };
    // Under umask 022 a new file gets 0644. The old umask is saved here so it can be put back
    // after the loop.
    const mode_t saved = ::umask(022);
    int number = 0;
    // The expected modes are 0644 ANDed with the old mode. For example 0640 gives 0640, 0666 gives
    // 0644, and 0755 gives 0644, so the execute bit is never carried over.
    for (const ModeCase& mode : {ModeCase{0, 0644}, ModeCase{0600, 0600}, ModeCase{0640, 0640},
                                 ModeCase{0666, 0644}, ModeCase{0755, 0644}}) {
        SCOPED_TRACE(mode.old);
        const Path path = folder(std::to_string(++number)) / "plain.txt";
        if (mode.old != 0) {
            plant(path, "old", mode.old);
        }
        // Default options write a file without keys, so the result is not forced down to 0600.
        writeFileSafely(path, "new");
        EXPECT_EQ(contentOf(path), "new");
        EXPECT_EQ(modeOf(path), mode.written);
    }
    ::umask(saved);
}

// With followSymlinks the file a link names is written and the link stays; that file is held to
// the same rules as a target.
TEST_F(SafeFileTest, AFollowedLinkWritesTheFileItNames)
{
    struct LinkCase
    {
        const char* name;
        std::function<void(const Path& folder)> plant; // makes folder/card.mct
        const char* written;                           // the file that gets "new"
        const char* refusal;
    };
    const auto link = [](const char* to, const Path& at) {
        std::filesystem::create_symlink(to, at);
    };
    // Each case builds card.mct as a link. written names the file that must end up holding "new",
    // while refusal applies only when written is null.
    const std::vector<LinkCase> cases{
        {"a file",
         [&](const Path& f) {
             plant(f / "real.mct", "old");
             link("real.mct", f / "card.mct");
         },
         "real.mct", ""},
        {"a link to a file",
         [&](const Path& f) {
             plant(f / "real.mct", "old");
             link("real.mct", f / "middle");
             link("middle", f / "card.mct");
         },
         "real.mct", ""},
        {"nothing yet", [&](const Path& f) { link("real.mct", f / "card.mct"); }, "real.mct", ""},
        {"a FIFO",
         [&](const Path& f) {
             ::mkfifo((f / "fifo").c_str(), 0644);
             link("fifo", f / "card.mct");
         },
         nullptr, "fifo: is a FIFO"},
        {"itself, through another",
         [&](const Path& f) {
             link("card.mct", f / "other");
             // The two links name each other, so following them fails with the system's ELOOP
             // text.
             link("other", f / "card.mct");
         },
         nullptr, std::strerror(ELOOP)},
    };
    int number = 0;
    for (const LinkCase& named : cases) {
        SCOPED_TRACE(std::string("a link to ") + named.name);
        const Path folder = this->folder(std::to_string(++number));
        named.plant(folder);
        auto entries = snapshotsOf(folder);
        const std::string error = errorOf([&] {
            // secret is set, so the followed file is written at 0600 even though real.mct was
            // planted with a default mode.
            writeFileSafely(folder / "card.mct", "new", {.followSymlinks = true, .secret = true});
        });
        if (named.written != nullptr) {
            EXPECT_EQ(error, "");
            // Only the named file's entry changes. The card.mct link keeps its snapshot entry, so
            // a link replaced by a regular file would fail the comparison.
            entries[named.written] = {true, S_IFREG, 0600, "new", {}};
        } else {
            EXPECT_NE(error.find(named.refusal), std::string::npos) << error;
        }
        EXPECT_EQ(snapshotsOf(folder), entries);
    }
}

// Before the card is touched: where the write would go, or the reason it cannot, and nothing made.
TEST_F(SafeFileTest, TheCheckBeforeAJobSaysWhereTheFileGoesOrWhyNot)
{
    struct CheckCase
    {
        const char* name;
        std::function<Path(const Path& folder)> target;
        bool follow;
        const char* goesTo; // relative to the folder, or absolute
        const char* refusal;
    };
    const auto fifo = [](const Path& path) {
        ::mkfifo(path.c_str(), 0644);
        return path;
    };
    const auto link = [](const char* to, const Path& at) {
        std::filesystem::create_symlink(to, at);
        return at;
    };
    const std::vector<CheckCase> cases{
        {"an absent file", [](const Path& f) { return f / "card.mct"; }, false, "card.mct", ""},
        {"an old file",
         [](const Path& f) {
             plant(f / "card.mct", "old");
             return f / "card.mct";
         },
         false, "card.mct", ""},
        {"a missing folder", [](const Path& f) { return f / "copies" / "card.mct"; }, false,
         nullptr, std::strerror(ENOENT)},
        {"a file as a folder",
         [](const Path& f) {
             plant(f / "copies", "");
             return f / "copies" / "card.mct";
         },
         false, nullptr, std::strerror(ENOTDIR)},
        {"a folder", [](const Path& f) { return f; }, false, nullptr, "is a directory"},
        {"a folder's name with a slash", [](const Path& f) { return f / ""; }, false, nullptr,
         "names a directory"},
        {"a FIFO", [&](const Path& f) { return fifo(f / "card.mct"); }, false, nullptr,
         "card.mct: is a FIFO"},
        {"the null device", [](const Path&) { return Path("/dev/null"); }, false, nullptr,
         "/dev/null: is a character device, not a regular file"},
        {"a link", [&](const Path& f) { return link("real.mct", f / "card.mct"); }, false, nullptr,
         "card.mct: is a symbolic link"},
        {"a link, followed", [&](const Path& f) { return link("real.mct", f / "card.mct"); }, true,
         "real.mct", ""},
        {"a link to the null device, followed",
         [&](const Path& f) { return link("/dev/null", f / "card.mct"); }, true, nullptr,
         "card.mct -> /dev/null: is a character device"},
    };
    int number = 0;
    for (const CheckCase& check : cases) {
        SCOPED_TRACE(check.name);
        const Path folder = this->folder(std::to_string(++number));
        const Path target = check.target(folder);
        // checkWritable must create nothing, whatever the case. The null device lies outside the
        // folder, so only the folder is compared.
        const auto entries = snapshotsOf(folder);
        Path goesTo;
        const std::string error = errorOf([&] {
            goesTo = checkWritable(target, {.followSymlinks = check.follow, .secret = true});
        });
        if (check.goesTo != nullptr) {
            EXPECT_EQ(error, "");
            // std::filesystem's operator/ returns the right-hand path when that path is absolute,
            // so goesTo may be relative to the folder or absolute.
            EXPECT_EQ(goesTo, folder / check.goesTo);
        } else {
            EXPECT_NE(error.find(check.refusal), std::string::npos) << error;
        }
        EXPECT_EQ(snapshotsOf(folder), entries);
    }
}

TEST_F(SafeFileTest, AFolderThatCannotBeWrittenIsNamedWithTheReason)
{
    // Root passes the permission check on a 0500 folder, so the refusal could not occur.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write to any folder";
    }
    const Path folder = this->folder("locked");
    ::chmod(folder.c_str(), 0500);
    // The error is captured first and 0700 is restored right after, before any expectation runs,
    // so the folder is writable again whatever the outcome.
    const std::string error = errorOf([&] { checkWritable(folder / "card.mct"); });
    ::chmod(folder.c_str(), 0700);
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
}

} // namespace
} // namespace jobs::testing
