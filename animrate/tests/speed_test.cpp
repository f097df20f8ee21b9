/*
 * Drives SetAnimSpeed against real files in temporary directories and checks both the report text
 * and what is left on disk. Each test builds a file, usually gives it odd times and notes them as
 * found, then calls set_speed and compares report, times and bytes. Report lines name the file by
 * the "shown/" path, while the file itself is reached through the held directory and its bare
 * name. Times are compared before the file is read back wherever access time matters, since the
 * reading may move it.
 */
#include "fixture.h"
#include "speed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileTimes times_of(const std::string &path)
{
    return {access_time(path), modify_time(path)};
}

// Runs SetAnimSpeed on path, a file of the type the directory told, and
// returns what it wrote.
std::string set_speed(const std::string &path, unsigned speed, EntryType type = EntryType::Unknown)
{
    // open_memstream owns these two until the stream is closed: it allocates text and keeps size
    // up to date, and the caller must free the buffer.
    char *text = nullptr;
    std::size_t size = 0;
    Report report;
    report.out = open_memstream(&text, &size);
    // The path needs a slash. Without one, rfind gives npos, so name and directory would both
    // become the whole path.
    std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    DirHandle dir;
    hold_directory(dir, path.substr(0, slash));
    SetAnimSpeed(report, "shown/" + name, dir, name, type, static_cast<std::uint16_t>(speed));
    release_directory(dir);
    // Closing flushes the stream. Only after that do text and size hold the whole report, so the
    // string is built below this line.
    std::fclose(report.out);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(SetAnimSpeed, WritesOnlyTheSpeedWordAndKeepsTimesToTheNanosecond)
{
    struct Update {
        unsigned type;
        std::uint32_t old_speed;
        unsigned speed;
    };
    // 258 is 0x0102, so its two bytes differ and a swapped order would show; 0 and 65535 are the
    // ends of the 16-bit range.
    const Update cases[] = {
        {0xAF11, 5, 7},          {0xAF12, 70, 1000},
        {0xAF12, 0x00030005, 9}, // the upper half of an FLC speed stays
        {0xAF44, 0xFFFF, 0},     {0xAF30, 1, 65535},
        {0xAF31, 1, 258},
    };
    for (const Update &c : cases) {
        TempDir tmp;
        if (std::string why = why_no_nanosecond_times(tmp); !why.empty())
            GTEST_SKIP() << why;
        std::string path = tmp / "walk.flc";
        Bytes before = flic(c.type, c.old_speed);
        write_file(path, before);
        // Set after the write, which would itself move the modification time.
        set_odd_times(path, 1'000'000'007, 123'456'789);
        FileTimes found = times_of(path);
        EXPECT_EQ(set_speed(path, c.speed, EntryType::Regular),
                  "Setting shown/walk.flc to speed " + std::to_string(c.speed) + "\n");
        // The times first: reading the file back may move its access time.
        EXPECT_TRUE(same_time(access_time(path), found.access));
        EXPECT_TRUE(same_time(modify_time(path), found.modify));
        Bytes want = before;
        // The speed word is little-endian at offset 16: 1000 is 0x03E8, so byte 16 becomes 0xE8
        // and byte 17 becomes 0x03. The rest of want stays as before, so a stray write anywhere
        // else fails the comparison.
        want[16] = c.speed & 0xFF;
        want[17] = c.speed >> 8;
        EXPECT_EQ(read_file(path), want) << std::hex << c.type;
    }
}

TEST(SetAnimSpeed, SameFileTwiceGivesTheSameResult)
{
    TempDir tmp;
    if (std::string why = why_no_nanosecond_times(tmp); !why.empty())
        GTEST_SKIP() << why;
    std::string path = tmp / "a.fli";
    write_file(path, flic());
    // A single nanosecond is lost as soon as times pass through microseconds.
    set_odd_times(path, 2'000'000'000, 1);
    FileTimes found = times_of(path);
    set_speed(path, 12);
    // This call finds 12 already stored. The times are not set again in between, so both calls
    // together must leave them as found.
    set_speed(path, 12);
    EXPECT_EQ(speed_word(read_file(path)), 12u);
    EXPECT_TRUE(same_time(modify_time(path), found.modify));
}

TEST(SetAnimSpeed, LeavesShortAndForeignFilesUntouched)
{
    Bytes flac = starting_with({'f', 'L', 'a', 'C'}, 0x11, 400);
    Bytes flv = starting_with({'F', 'L', 'V', 1, 5, 0, 0, 0, 9}, 0x22, 400);
    Bytes speedless = flic(0xAF11, 0xF1FA); // the variant whose header has no speed
    Bytes short_flic = flic();
    // One byte short of a header; ExactlyOneHeaderIsEnough holds the other side of this limit with
    // 128 bytes.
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
        // Two nanoseconds below a full second, so rounding up would carry into the seconds.
        set_odd_times(path, 1'500'000'000, 999'999'998);
        FileTimes found = times_of(path);
        std::string shown = std::string("shown/") + c.name;
        EXPECT_EQ(set_speed(path, 3),
                  "Setting " + shown + " to speed 3\nSkipped \"" + shown + "\": " + c.why + ".\n");
        EXPECT_TRUE(same_time(access_time(path), found.access)) << c.name;
        EXPECT_TRUE(same_time(modify_time(path), found.modify)) << c.name;
        EXPECT_EQ(read_file(path), c.bytes) << c.name;
    }
}

// 61946 is 0xF1FA, the value that makes the "old.fli" case above count as no flic file. Once
// stored, it would keep the file from being given a speed again.
TEST(SetAnimSpeed, NeverWritesTheMarkOfTheVariantWithoutASpeed)
{
    for (unsigned type : {0xAF11u, 0xAF12u}) {
        TempDir tmp;
        std::string path = tmp / "walk.fli";
        write_file(path, flic(type, 5));
        set_odd_times(path, 1'300'000'000, 77);
        FileTimes found = times_of(path);
        EXPECT_EQ(set_speed(path, 0xF1FA),
                  "Setting shown/walk.fli to speed 61946\n"
                  "Skipped \"shown/walk.fli\": speed 61946 cannot be stored (it would mark a "
                  "flic without a speed field).\n");
        EXPECT_EQ(read_file(path), flic(type, 5)) << std::hex << type;
        EXPECT_TRUE(same_time(modify_time(path), found.modify));
    }
}

TEST(SetAnimSpeed, NothingIsWrittenThatIsAlreadyThere)
{
    // An FLC whose speed has an upper half: only the low word is compared.
    for (std::uint32_t speed : {7u, 0x00020007u}) {
        TempDir tmp;
        std::string path = tmp / "walk.flc";
        write_file(path, flic(0xAF12, speed));
        // Change times advance in steps. Without the wait, a write within the same step would
        // leave the time equal and go unnoticed.
        wait_past_change_time(path);
        // Programs can put back access and modification times but not the status-change time, so
        // it reveals a write of identical bytes, or a mere resetting of the times.
        timespec changed = change_time(path);
        EXPECT_EQ(set_speed(path, 7), "Setting shown/walk.flc to speed 7\n");
        EXPECT_TRUE(same_time(change_time(path), changed)) << "status-change time, speed " << speed;
        EXPECT_EQ(read_file(path), flic(0xAF12, speed));
    }
}

TEST(SetAnimSpeed, ExactlyOneHeaderIsEnough)
{
    TempDir tmp;
    std::string path = tmp / "bare.fli";
    write_file(path, flic(0xAF11, 5, 128));
    set_speed(path, 6);
    // The size must stay 128: the speed is replaced in place, with nothing appended or cut off.
    EXPECT_EQ(read_file(path).size(), 128u);
    EXPECT_EQ(speed_word(read_file(path)), 6u);
}

TEST(SetAnimSpeed, ReadOnlyIsKeptEvenForRoot)
{
    TempDir tmp;
    std::string path = tmp / "locked.fli";
    write_file(path, flic());
    // Root can open a file for writing whatever its mode, so the refusal has to come from the
    // permission bits and not from a failed open. The mode is changed after write_file, which an
    // ordinary user could not do to a 0444 file.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    set_odd_times(path, 1'234'567'890, 42);
    FileTimes found = times_of(path);
    EXPECT_EQ(set_speed(path, 9),
              "Setting shown/locked.fli to speed 9\n"
              "Skipped \"shown/locked.fli\": read-only (no write permission).\n");
    EXPECT_EQ(read_file(path), flic());
    EXPECT_TRUE(same_time(modify_time(path), found.modify));
}

TEST(SetAnimSpeed, FileGoneSinceTheSearchGetsOnlyItsLine)
{
    TempDir tmp;
    std::string path = tmp / "gone.fli";
    write_file(path, flic());
    ASSERT_EQ(unlink(path.c_str()), 0);
    for (EntryType type : {EntryType::Regular, EntryType::Unknown})
        EXPECT_EQ(set_speed(path, 9, type), "Setting shown/gone.fli to speed 9\nSkipped "
                                            "\"shown/gone.fli\": cannot be opened: No such file "
                                            "or directory.\n");
    // Opening with a create flag would leave an empty file behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the file must not be created";
}

TEST(SetAnimSpeed, OpensNothingButRegularFiles)
{
    TempDir tmp;
    ASSERT_EQ(mkdir((tmp / "dir.fli").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((tmp / "pipe.fli").c_str(), 0666), 0);
    // The link leads to a device, and the expected reason names what it leads to, not the link.
    ASSERT_EQ(symlink("/dev/null", (tmp / "null.fli").c_str()), 0);
    ASSERT_EQ(make_socket(tmp / "sock.fli"), "");
    struct Kind {
        const char *name;
        EntryType type; // as the directory tells it
        const char *why;
    };
    // A kind listed both by its own type and as Unknown must give the same reason, whether the
    // directory told it or it had to be found out.
    const Kind cases[] = {
        {"dir.fli", EntryType::Directory, "a directory"},
        {"dir.fli", EntryType::Unknown, "a directory"},
        {"pipe.fli", EntryType::Fifo, "a FIFO"},
        {"pipe.fli", EntryType::Unknown, "a FIFO"},
        // What the directory said was a file, and is a FIFO by now.
        {"pipe.fli", EntryType::Regular, "a FIFO"},
        {"null.fli", EntryType::Link, "a device"},
        {"sock.fli", EntryType::Socket, "a socket"},
        {"sock.fli", EntryType::Unknown, "a socket"},
    };
    for (const Kind &c : cases) {
        // A FIFO opened for reading would wait here for ever.
        std::string shown = std::string("shown/") + c.name;
        EXPECT_EQ(set_speed(tmp / c.name, 4, c.type),
                  "Setting " + shown + " to speed 4\nSkipped \"" + shown + "\": " + c.why + ".\n");
    }
}

TEST(SetAnimSpeed, FollowsASymbolicLinkToARegularFile)
{
    TempDir tmp;
    if (std::string why = why_no_nanosecond_times(tmp); !why.empty())
        GTEST_SKIP() << why;
    std::string target = tmp / "real.fli";
    write_file(target, flic());
    set_odd_times(target, 1'111'111'111, 222'222'222);
    // The relative target is resolved from the link's own directory, so the test does not depend
    // on the working directory.
    ASSERT_EQ(symlink("real.fli", (tmp / "link.fli").c_str()), 0);
    // Times and bytes are checked on the target, since the link has times of its own.
    FileTimes found = times_of(target);
    EXPECT_EQ(set_speed(tmp / "link.fli", 33, EntryType::Link),
              "Setting shown/link.fli to speed 33\n");
    EXPECT_TRUE(same_time(modify_time(target), found.modify));
    EXPECT_TRUE(same_time(access_time(target), found.access));
    EXPECT_EQ(speed_word(read_file(target)), 33u);
}

} // namespace
