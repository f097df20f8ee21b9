/*
 * Checks how a command-line argument is sorted into speed, file or invalid, how its speed, prefix
 * and pattern are read, and how found files are ordered and listed. Tables of input and expected
 * result drive the text functions; the scan runs on real files in a temporary directory. Before
 * each test the fixture sets the C locale and then calls upcase_init, in that order.
 */
#include "fixture.h"
#include "scan.h"
#include "upcase.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class Scan : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C");
        upcase_init();
    }
};

TEST_F(Scan, SpeedTexts)
{
    struct Speed {
        std::string text;
        unsigned speed;
    };
    // Text is read as a signed 32-bit number and its low 16 bits are kept: 70000 gives 70000 -
    // 65536 = 4464, and -1 gives 65535. Text that is not wholly a number or does not fit gives 0;
    // merely wrapping -2147483649 would leave 65535.
    const Speed cases[] = {
        {"7", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"abc", 0},
        {"12x", 0},
        {"-1", 65535},
        {"65536", 0},
        {"70000", 4464},
        {"+20", 20},
        {"  5", 5},
        {"5 ", 0},
        {"", 0},
        {"-", 0},
        {"$", 0},
        {"-$1", 65535},
        {"2147483647", 65535},
        {"2147483648", 0},
        {"-2147483648", 0},
        {"-2147483647", 1},
        {"-2147483649", 0},
        {"$FFFFFFFF", 65535},
        {"$100000000", 0},
        {"$00000000012345", 0x2345},
        // Only the first 30 characters count: the 31st is dropped before reading.
        {std::string(29, '0') + "7x", 7},
        {std::string(30, '0') + "7", 0},
    };
    for (const Speed &c : cases)
        EXPECT_EQ(speed_of(c.text), c.speed) << '"' << c.text << '"';
}

TEST_F(Scan, KindsOfArguments)
{
    struct Kind {
        std::string arg;
        ArgKind kind;
    };
    // S in either case after the leading slash marks a speed even without a number, but a second
    // forward slash outranks it. A backslash does not count as one.
    const Kind cases[] = {
        {"/S20", ArgKind::Speed},
        {"/s7", ArgKind::Speed},
        {"/S", ArgKind::Speed},
        {"/s$46", ArgKind::Speed},
        {"/S20\\x", ArgKind::Speed},
        {"/X", ArgKind::Invalid},
        {"/", ArgKind::Invalid},
        {"/walk.fli", ArgKind::Invalid},
        // A further "/" makes a path, whether or not its directory exists.
        {"/Sx/y", ArgKind::File},
        {"/srv/anims/walk.fli", ArgKind::File},
        {"/nowhere-at-all/walk.fli", ArgKind::File},
        {"//", ArgKind::File},
        {"-S5", ArgKind::File},
        {"walk", ArgKind::File},
        {"5", ArgKind::File},
        {"sub/walk.fli", ArgKind::File},
        {"/tmp/sub\\walk", ArgKind::File},
    };
    for (const Kind &c : cases)
        EXPECT_EQ(argument_kind(c.arg), c.kind) << c.arg;
}

TEST_F(Scan, PrefixPatternAndExtension)
{
    struct Arg {
        std::string arg;
        std::string prefix;
        std::string pattern;
        bool handled;
    };
    // The prefix ends with the last slash or backslash and keeps its case; the pattern is the
    // whole argument in capitals. A dot in a directory name also stops .FL* from being added, so
    // anims.old/walk is refused where anims/walk is not.
    const Arg cases[] = {
        {"walk", "", "WALK.FL*", true},
        {"walk.fli", "", "WALK.FLI", true},
        {"walk.fl", "", "WALK.FL", true},
        {"walk.f", "", "WALK.F", false},
        {"walk.flxyz", "", "WALK.FLXYZ", true},
        {"clip.gif", "", "CLIP.GIF", false},
        {"x.", "", "X.", false},
        {"5", "", "5.FL*", true},
        {"..\\walk", "..\\", "..\\WALK", false},
        {"../walk", "../", "../WALK", false},
        {"anims/walk", "anims/", "ANIMS/WALK.FL*", true},
        {"anims.old/walk", "anims.old/", "ANIMS.OLD/WALK", false},
        {"anims.fl/walk", "anims.fl/", "ANIMS.FL/WALK", false},
        {"c:\\anims\\walk.fli", "c:\\anims\\", "C:\\ANIMS\\WALK.FLI", true},
        {"Anims\\Sub/walk.fli", "Anims\\Sub/", "ANIMS\\SUB/WALK.FLI", true},
        // A colon is an ordinary character of a name here.
        {"c:walk.fli", "", "C:WALK.FLI", true},
        {"/srv/anims/*.fl?", "/srv/anims/", "/SRV/ANIMS/*.FL?", true},
        {"\\walk.fli", "\\", "\\WALK.FLI", true},
    };
    for (const Arg &c : cases) {
        EXPECT_EQ(prefix_of(c.arg), c.prefix) << c.arg;
        EXPECT_EQ(pattern_of(c.arg), c.pattern) << c.arg;
        EXPECT_EQ(extension_ok(pattern_of(c.arg)), c.handled) << c.arg;
    }
    EXPECT_EQ(system_path("c:\\anims\\"), "c:/anims/");
}

TEST_F(Scan, SortIsStableByUnsignedCodes)
{
    std::vector<FileEntry> entries;
    // Byte E9 must sort last, as 233; as a signed char it would be -23 and come first.
    const char *names[] = {"b.fli", "\xE9.fli", "B.fli", "a.fli",
                           "a.fli", "a.fl",     "_.fli", "a.fli"};
    // The prefix field holds the original position here, to show that the equal names from places
    // 3, 4 and 7 stay in that order.
    for (std::size_t i = 0; i < std::size(names); ++i)
        entries.push_back(FileEntry{i, names[i], {}});
    sort_by_name(entries);
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const FileEntry &e : entries)
        got.emplace_back(e.name, e.prefix);
    std::vector<std::pair<std::string, std::size_t>> want = {
        {"B.fli", 2}, {"_.fli", 6}, {"a.fl", 5},  {"a.fli", 3},
        {"a.fli", 4}, {"a.fli", 7}, {"b.fli", 0}, {"\xE9.fli", 1},
    };
    EXPECT_EQ(got, want);
}

TEST_F(Scan, ConsecutiveArgumentsShareOnePrefix)
{
    TempDir tmp;
    write_file(tmp / "a.fli", flic());
    write_file(tmp / "b.fli", flic());
    std::string dir = tmp.path + "/";
    ::Run run;
    std::FILE *sink = std::tmpfile();
    run.report.out = sink;
    // An argument that finds nothing neither fails the scan nor leaves a prefix behind, and a file
    // named twice is listed twice.
    ASSERT_TRUE(scan_arguments(run, {dir + "a.fli", dir + "b.fli", "nothing-here", dir + "a.fli"}));
    std::fclose(sink);
    ASSERT_EQ(run.list.size(), 3u);
    EXPECT_EQ(run.prefixes, std::vector<std::string>{dir});
    for (const FileEntry &e : run.list)
        EXPECT_EQ(e.prefix, 0u);
}

} // namespace
