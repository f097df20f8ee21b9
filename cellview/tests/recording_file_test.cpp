// The recording's name and what happens when it cannot be opened.
#include "playback.h"

#include "arg_list.h"
#include "graphics_testing.h"
#include "screen_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A fresh directory of its own for each test, removed afterwards.
class RecordingFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cellview-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd = here;
    }
    void TearDown() override
    {
        if (chdir(old_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd;
        std::string command = "rm -rf '" + dir + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir;
    }
    std::string path(const std::string &name) const
    {
        return dir + "/" + name;
    }
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string dir, old_cwd;
};

// Plays until the first pause and finishes there.
int run_main(std::vector<std::string> args)
{
    graphics_use_memory();
    graphics_script_key('x', 0);
    std::vector<char *> argv = arg_list(args);
    return cellview_main(static_cast<int>(args.size()), argv.data());
}

// The first cell's colour tells which file was played.
TEST_F(RecordingFile, TheFirstArgumentIsTheRecordingWhole)
{
    write("out.bin", "\x06\x32");
    write("first.bin", "\x07\x32");
    write("second.bin", "\x09\x32");
    const char *const long_name = "recording of a long run.bin";
    write(long_name, "\x0b\x32");
    write("recording", "\x0c\x32");     // its first word
    write("recording of ", "\x0d\x32"); // its first 13 characters
    struct Case {
        std::vector<std::string> args;
        int colour;
    };
    const Case cases[] = {
        {{"cellview"}, 6},
        {{"cellview", "first.bin", "second.bin"}, 7},
        {{"cellview", long_name}, 11},
        {{"cellview", path(long_name)}, 11},
    };
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (const Case &c : cases) {
        EXPECT_EQ(run_main(c.args), 0) << c.args.back();
        EXPECT_EQ(getpixel(100, 180), c.colour) << c.args.back();
    }
}

// No byte is ever read: every cell shows the background, frame after frame.
TEST_F(RecordingFile, AnEmptyOneShowsEmptyFramesCounted)
{
    write("empty.bin", "");
    graphics_use_memory();
    graphics_script_key('k', 1); // waiting after the second frame
    EXPECT_EQ(view(path("empty.bin").c_str()), 0);
    EXPECT_EQ(graphics_title(), path("empty.bin") + " - Biotessa");
    for (int y = 180; y <= 379; y++)
        for (int x = 100; x <= 299; x++)
            ASSERT_EQ(getpixel(x, y), 0) << x << "," << y;
    Image number = snapshot();
    paint_box(number, 420, 180, 480, 190, 8);
    paint_text(number, 428, 180, "1", 13); // the second frame's number
    EXPECT_TRUE(same_screen(number, snapshot()));
}

TEST_F(RecordingFile, OneThatCannotBeOpenedIsNamedWithTheReason)
{
    write("plain", "\x05");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    struct Case {
        std::string name;
        int error;
        std::string shown = name; // on standard error, which may be a terminal
    };
    std::vector<Case> cases = {
        {path("missing.bin"), ENOENT},
        {path("folder"), EISDIR},
        {path("plain/inside.bin"), ENOTDIR},
        {path("loop"), ELOOP},
        {path("\x1b]0;x\a\x1b[2J\xff.bin"), ENOENT, path("^[]0;x^G^[[2J\\xFF.bin")},
    };
    // Root reads a file without read permission, so only others can see it refused.
    if (geteuid() != 0) {
        write("locked.bin", "\x05");
        ASSERT_EQ(chmod(path("locked.bin").c_str(), 0), 0);
        cases.push_back({path("locked.bin"), EACCES});
    }
    for (const Case &c : cases) {
        graphics_use_memory();
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int status = view(c.name.c_str());
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(err,
                  "cellview: cannot open \"" + c.shown + "\": " + std::strerror(c.error) + "\n");
        EXPECT_EQ(out, "") << c.name;
    }
}

} // namespace
