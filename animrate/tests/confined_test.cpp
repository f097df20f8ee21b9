// The built ANIMRATE where the emulators of other processors cannot put
// it: with a system call made to fail (a seccomp filter) and without /proc
// (a mount namespace), neither of which qemu-user passes on to the program.
#include "fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Started with standard input, output or error closed, the program opens
// its files where those would be: none may be skipped for it, and no line
// may land in a file. The times cannot be set here, so that a line is
// written while each file is open.
TEST(Program, ClosedStandardDescriptorsChangeNothing)
{
    const std::vector<int> closings[] = {{0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int> &closed : closings) {
        SCOPED_TRACE("closed: " + ::testing::PrintToString(closed));
        TempDir tmp;
        ASSERT_EQ(mkdir((tmp / "Sub").c_str(), 0755), 0);
        const Lines files = {"a.fli", "b.flc", "Sub/c.fli"};
        for (const std::string &f : files)
            write_file(tmp / f, flic());
        Launch launch;
        launch.closed = closed;
        launch.failing_call = set_times_call;
        Result r = run_animrate(tmp.path, {"/S20", "*", "Sub/*"}, launch);
        EXPECT_EQ(r.status, 0);
        Lines want;
        for (const std::string &f : files) {
            want.push_back("Setting " + f + " to speed 20");
            want.push_back("Updated \"" + f +
                           "\", but its date could not be kept: Input/output error.");
        }
        bool no_output = std::count(closed.begin(), closed.end(), 1) != 0;
        EXPECT_EQ(body_lines(r.out), no_output ? Lines{} : want);
        Bytes updated = flic();
        updated[16] = 20;
        updated[17] = 0;
        for (const std::string &f : files)
            EXPECT_EQ(read_file(tmp / f), updated) << f;
    }
}

// Some chroots have no /proc, through which a file looked at is opened.
TEST(Program, WithoutProcFilesAreStillUpdatedAndOnlyThey)
{
    if (!running_as_root())
        GTEST_SKIP() << "needs root to hide /proc/self/fd";
    TempDir tmp;
    write_file(tmp / "walk.fli", flic());
    ASSERT_EQ(mkfifo((tmp / "pipe.fli").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", (tmp / "null.fli").c_str()), 0);
    Launch launch;
    launch.without_proc = true;
    Result r = run_animrate(tmp.path, {"/S20", "*.fli"}, launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(body_lines(r.out),
              (Lines{"Setting null.fli to speed 20", "Skipped \"null.fli\": a device.",
                     "Setting pipe.fli to speed 20", "Skipped \"pipe.fli\": a FIFO.",
                     "Setting walk.fli to speed 20"}));
    EXPECT_EQ(speed_word(read_file(tmp / "walk.fli")), 20u);
}

// A name is followed through as many links as the kernel follows, 40, and
// no further, whether the system opens it (through /proc) or the program
// follows them itself (without /proc).
TEST(Program, LinksAreFollowedAsFarAsTheKernelFollowsThem)
{
    for (bool without_proc : {false, true}) {
        SCOPED_TRACE(without_proc ? "without /proc" : "with /proc");
        if (without_proc && !running_as_root())
            GTEST_SKIP() << "needs root to hide /proc/self/fd";
        TempDir tmp;
        write_file(tmp / "walk.fli", flic());
        // link1 leads to walk.fli, each next one to the one before.
        for (int n = 1; n <= 41; n++) {
            std::string to = n == 1 ? "walk.fli" : "link" + std::to_string(n - 1) + ".fli";
            ASSERT_EQ(symlink(to.c_str(), (tmp / ("link" + std::to_string(n) + ".fli")).c_str()),
                      0);
        }
        Launch launch;
        launch.without_proc = without_proc;
        Result r = run_animrate(tmp.path, {"/S20", "link40.fli", "link41.fli"}, launch);
        EXPECT_EQ(body_lines(r.out),
                  (Lines{"Setting link40.fli to speed 20", "Setting link41.fli to speed 20",
                         "Skipped \"link41.fli\": a loop of symbolic links."}));
        EXPECT_EQ(speed_word(read_file(tmp / "walk.fli")), 20u);
    }
}

} // namespace
