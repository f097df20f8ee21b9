#include "fixture.h"
#include "speed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

FileTimes search_times(const std::string &path)
{
    FileTimes t;
    t.known = true;
    t.access = access_time(path);
    t.modify = modify_time(path);
    return t;
}

// Runs SetAnimSpeed on path and returns what it wrote.
std::string set_speed(const std::string &path, unsigned speed, const FileTimes &stamp)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    SetAnimSpeed(out, "shown/" + path.substr(path.rfind('/') + 1), path,
                 static_cast<std::uint16_t>(speed), stamp);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

std::string set_speed(const std::string &path, unsigned speed)
{
    return set_speed(path, speed, search_times(path));
}

TEST(SetAnimSpeed, WritesOnlyTheSpeedWordAndKeepsTimesToTheNanosecond)
{
    struct Update {
        unsigned type;
        std::uint32_t old_speed;
        unsigned speed;
    };
    const Update cases[] = {
        {0xAF11, 5, 7},          {0xAF12, 70, 1000},
        {0xAF12, 0x00030005, 9}, // the upper half of an FLC speed stays
        {0xAF44, 0xFFFF, 0},     {0xAF30, 1, 65535},
        {0xAF31, 1, 258},
    };
    for (const Update &c : cases) {
        TempDir tmp;
        std::string path = tmp / "walk.flc";
        Bytes before = flic(c.type, c.old_speed);
        write_file(path, before);
        set_odd_times(path, 1'000'000'007, 123'456'789);
        FileTimes found = search_times(path);
        EXPECT_EQ(set_speed(path, c.speed),
                  "Setting shown/walk.flc to speed " + std::to_string(c.speed) + "\n");
        // The times first: reading the file back may move its access time.
        EXPECT_TRUE(same_time(access_time(path), found.access));
        EXPECT_TRUE(same_time(modify_time(path), found.modify));
        Bytes want = before;
        want[16] = c.speed & 0xFF;
        want[17] = c.speed >> 8;
        EXPECT_EQ(read_file(path), want) << std::hex << c.type;
    }
}

TEST(SetAnimSpeed, SameFileTwiceGivesTheSameResult)
{
    TempDir tmp;
    std::string path = tmp / "a.fli";
    write_file(path, flic());
    set_odd_times(path, 2'000'000'000, 1);
    FileTimes found = search_times(path);
    set_speed(path, 12, found);
    set_speed(path, 12, found);
    EXPECT_EQ(speed_word(read_file(path)), 12u);
    EXPECT_TRUE(same_time(modify_time(path), found.modify));
}

TEST(SetAnimSpeed, LeavesShortAndForeignFilesUntouched)
{
    Bytes flac = {'f', 'L', 'a', 'C'};
    flac.resize(400, 0x11);
    Bytes flv = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9};
    flv.resize(400, 0x22);
    Bytes speedless = flic(0xAF11, 0xF1FA); // the variant whose header has no speed
    Bytes short_flic = flic();
    short_flic.resize(127);
    struct Skip {
        const char *name;
        Bytes bytes;
        const char *why;
    };
    const Skip cases[] = {
        {"empty.fli", {}, "shorter than the 128-byte flic header"},
        {"short.fli", short_flic, "shorter than the 128-byte flic header"},
        {"song.flac", flac, "not a flic file"},
        {"clip.flv", flv, "not a flic file"},
        {"odd.fli", flic(0xAF13), "not a flic file"},
        {"old.fli", speedless, "not a flic file"},
    };
    for (const Skip &c : cases) {
        TempDir tmp;
        std::string path = tmp / c.name;
        write_file(path, c.bytes);
        set_odd_times(path, 1'500'000'000, 999'999'998);
        FileTimes found = search_times(path);
        std::string shown = std::string("shown/") + c.name;
        EXPECT_EQ(set_speed(path, 3),
                  "Setting " + shown + " to speed 3\nSkipped \"" + shown + "\": " + c.why + ".\n");
        EXPECT_TRUE(same_time(access_time(path), found.access)) << c.name;
        EXPECT_TRUE(same_time(modify_time(path), found.modify)) << c.name;
        EXPECT_EQ(read_file(path), c.bytes) << c.name;
    }
}

TEST(SetAnimSpeed, ExactlyOneHeaderIsEnough)
{
    TempDir tmp;
    std::string path = tmp / "bare.fli";
    write_file(path, flic(0xAF11, 5, 128));
    set_speed(path, 6);
    EXPECT_EQ(read_file(path).size(), 128u);
    EXPECT_EQ(speed_word(read_file(path)), 6u);
}

TEST(SetAnimSpeed, ReadOnlyIsKeptEvenForRoot)
{
    TempDir tmp;
    std::string path = tmp / "locked.fli";
    write_file(path, flic());
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    set_odd_times(path, 1'234'567'890, 42);
    FileTimes found = search_times(path);
    EXPECT_EQ(set_speed(path, 9), "Setting shown/locked.fli to speed 9\n");
    EXPECT_EQ(read_file(path), flic());
    EXPECT_TRUE(same_time(modify_time(path), found.modify));
}

TEST(SetAnimSpeed, FileGoneSinceTheSearchGetsOnlyItsLine)
{
    TempDir tmp;
    std::string path = tmp / "gone.fli";
    write_file(path, flic());
    FileTimes found = search_times(path);
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(set_speed(path, 9, found), "Setting shown/gone.fli to speed 9\n");
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the file must not be created";
}

TEST(SetAnimSpeed, WithoutTheSearchTimesTheFileIsLeftAlone)
{
    TempDir tmp;
    std::string path = tmp / "a.fli";
    write_file(path, flic());
    EXPECT_EQ(set_speed(path, 9, FileTimes{}), "Setting shown/a.fli to speed 9\n");
    EXPECT_EQ(read_file(path), flic());
}

TEST(SetAnimSpeed, OpensNothingButRegularFiles)
{
    TempDir tmp;
    ASSERT_EQ(mkdir((tmp / "dir.fli").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((tmp / "pipe.fli").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/null", (tmp / "null.fli").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = tmp / "sock.fli";
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    sock_path.copy(addr.sun_path, sock_path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    for (const char *name : {"dir.fli", "pipe.fli", "null.fli", "sock.fli"}) {
        // A FIFO opened for reading would wait here for ever.
        EXPECT_EQ(set_speed(tmp / name, 4), std::string("Setting shown/") + name + " to speed 4\n");
    }
    close(sock);
}

TEST(SetAnimSpeed, FollowsASymbolicLinkToARegularFile)
{
    TempDir tmp;
    std::string target = tmp / "real.fli";
    write_file(target, flic());
    set_odd_times(target, 1'111'111'111, 222'222'222);
    ASSERT_EQ(symlink("real.fli", (tmp / "link.fli").c_str()), 0);
    FileTimes found = search_times(tmp / "link.fli");
    set_speed(tmp / "link.fli", 33, found);
    EXPECT_TRUE(same_time(modify_time(target), found.modify));
    EXPECT_TRUE(same_time(access_time(target), found.access));
    EXPECT_EQ(speed_word(read_file(target)), 33u);
}

} // namespace
