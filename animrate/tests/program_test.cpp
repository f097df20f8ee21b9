// The built ANIMRATE run as a user runs it, on files in a temporary directory.
#include "fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// The extension flac begins with FL, so the default pattern *.FL* finds such a file. It has to be
// refused by its content.
Bytes flac_sound()
{
    return starting_with({'f', 'L', 'a', 'C', 0, 0, 0, 0x22}, 0x5A);
}

// Likewise found by *.FL* through its extension flv, with a signature that is not a flic's.
Bytes flv_video()
{
    return starting_with({'F', 'L', 'V', 1, 5, 0, 0, 0, 9}, 0x3C);
}

TEST(Program, NoArgumentsShowsTheBannerAndTheSyntax)
{
    TempDir tmp;
    Result r = run_animrate(tmp.path, {});
    EXPECT_EQ(r.status, 0);
    std::string release = "ANIMRATE" + std::string(39, ' ') + "Rel 1.02 (07/16/93)";
    // 8 characters of name, 39 spaces and 19 of release text make 66. This checks the expected
    // string itself, before it is compared.
    EXPECT_EQ(release.size(), 66u);
    std::size_t first = r.out.find('\n');
    std::size_t second = r.out.find('\n', first + 1);
    // Covers both searches: with no newline at all, first + 1 wraps round to 0 and the second
    // search finds nothing either.
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(r.out.substr(0, first), release);
    // Only asks that the second line is not empty; its wording is left open.
    EXPECT_GT(second - first - 1, 0u) << "a copyright line";
    EXPECT_EQ(r.out.substr(second + 1), "\nSyntax: ANIMRATE <filename[s]> /S<speed>\n");
}

// The speed is settled only once all arguments are read, so an option after a name counts for that
// name too: /S1 walk /S2 writes 2 to both files.
TEST(Program, TheSpeedInForceAtTheEndDecidesForEveryFile)
{
    struct Speeds {
        Lines args;
        unsigned speed;
    };
    // A bare /S leaves the 20 before it in force, while /Sabc resets the 9 to 0. $1F is
    // hexadecimal, 1 * 16 + 15 = 31. -1 is kept as a 16-bit word, 65535, and no option at all
    // means 0.
    const Speeds cases[] = {
        {{"/S20", "walk", "/S"}, 20},  {{"walk", "/s7"}, 7},
        {{"/S1", "walk", "/S2"}, 2},   {{"walk.flc", "/S3", "walk.fli", "/S4"}, 4},
        {{"/S9", "/Sabc", "walk"}, 0}, {{"/S$1F", "walk"}, 31},
        {{"/S-1", "walk"}, 65535},     {{"walk"}, 0},
    };
    for (const Speeds &c : cases) {
        TempDir tmp;
        write_file(tmp / "walk.fli", flic(0xAF11, 5));
        write_file(tmp / "walk.flc", flic(0xAF12, 5));
        Result r = run_animrate(tmp.path, c.args);
        EXPECT_EQ(r.status, 0);
        std::string tail = " to speed " + std::to_string(c.speed);
        // "walk" has no extension and becomes WALK.FL*, which finds both files; .flc is listed
        // before .fli because c sorts before i.
        EXPECT_EQ(body_lines(r.out), (Lines{"Setting walk.flc" + tail, "Setting walk.fli" + tail}));
        EXPECT_EQ(speed_word(read_file(tmp / "walk.fli")), c.speed);
        EXPECT_EQ(speed_word(read_file(tmp / "walk.flc")), c.speed);
    }
}

// A number after a bare /S is not its value, and a dash starts no option: "5" and "-S5" are looked
// up as names, with .FL* added, and the speed stays 0.
TEST(Program, ArgumentsThatOnlyLookLikeOptionsAreFiles)
{
    TempDir tmp;
    write_file(tmp / "5.fli", flic());
    write_file(tmp / "-s5.flc", flic());
    Result r = run_animrate(tmp.path, {"/S", "5", "-S5", "/s", "8"});
    // The files follow the order of their arguments. Sorted together, -s5.flc would come first,
    // since "-" has a lower code than "5".
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "ERROR: No Input File[s] Matching \"8.FL*\" found.",
                                     "Setting 5.fli to speed 0",
                                     "Setting -s5.flc to speed 0",
                                 }));
}

TEST(Program, UnusableArgumentsAreReportedAndTheRunGoesOn)
{
    TempDir tmp;
    write_file(tmp / "walk.fli", flic());
    ASSERT_EQ(mkdir((tmp / "Anims").c_str(), 0755), 0);
    // A dot anywhere in the argument keeps the default .FL* away. So the dots of "../walk" make it
    // a type that cannot be handled, while "anims\walk" without one is searched for as
    // ANIMS\WALK.FL*. "x." has a dot but an empty extension, and is refused too.
    Result r = run_animrate(tmp.path, {"nothing", "clip.gif", "x.", "../walk", "..\\walk",
                                       "anims\\walk", "missing/walk.fli", "/S6", "walk"});
    EXPECT_EQ(r.status, 0);
    // Messages show the argument upper cased, with the separator as typed. A missing directory
    // gets the same message as a directory without a match.
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "ERROR: No Input File[s] Matching \"NOTHING.FL*\" found.",
                                     "ERROR: Don't know how to handle file \"CLIP.GIF\".",
                                     "ERROR: Don't know how to handle file \"X.\".",
                                     "ERROR: Don't know how to handle file \"../WALK\".",
                                     "ERROR: Don't know how to handle file \"..\\WALK\".",
                                     "ERROR: No Input File[s] Matching \"ANIMS\\WALK.FL*\" found.",
                                     "ERROR: No Input File[s] Matching \"MISSING/WALK.FLI\" found.",
                                     "Setting walk.fli to speed 6",
                                 }));
    // Seven unusable arguments before it do not stop the last one from being updated.
    EXPECT_EQ(speed_word(read_file(tmp / "walk.fli")), 6u);
}

// Updates start only after the last argument has been read. That is why "walk", which stands
// before the bad option, is still untouched when the run ends.
TEST(Program, AnInvalidOptionEndsTheRunBeforeAnyUpdate)
{
    TempDir tmp;
    write_file(tmp / "walk.fli", flic());
    Result r = run_animrate(tmp.path, {"/S9", "walk", "clip.gif", "/x", "nothing", "/S3"});
    EXPECT_EQ(r.status, 0);
    // "clip.gif" is reported because it comes before /x; "nothing" comes after it and is not
    // looked up any more. The option is quoted as typed, not upper cased.
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "ERROR: Don't know how to handle file \"CLIP.GIF\".",
                                     "ERROR: Invalid option \"/x\"",
                                 }));
    // The whole content is compared, so a write anywhere in the file would show, not just one to
    // the speed.
    EXPECT_EQ(read_file(tmp / "walk.fli"), flic());
}

TEST(Program, DefaultExtensionOrderAndNamesAsStored)
{
    TempDir tmp;
    // Created out of order; the listing is by byte codes, capitals first.
    write_file(tmp / "walk.flv", flv_video());
    write_file(tmp / "walk.fli", flic(0xAF11));
    write_file(tmp / "Walk.fl", flic(0xAF12));
    write_file(tmp / "walk.flac", flac_sound());
    write_file(tmp / "WALK.FLC", flic(0xAF12));
    write_file(tmp / "walk.gif", flic());
    write_file(tmp / "walkabout.fli", flic());
    write_file(tmp / "w\xC3\xA9.fli", flic());
    // The two arguments overlap on walk.fli, which is therefore listed once for each of them.
    Result r = run_animrate(tmp.path, {"/S7", "walk", "W*.FLI"});
    // WALK.FLC precedes Walk.fl because A (41) is below a (61), and the accented name comes last
    // because its byte C3 is above all ASCII letters. The star in .FL* may also stand for nothing,
    // which is how Walk.fl is found. A skipped file still gets its "Setting" line first.
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "Setting WALK.FLC to speed 7",
                                     "Setting Walk.fl to speed 7",
                                     "Setting walk.flac to speed 7",
                                     "Skipped \"walk.flac\": not a flic file.",
                                     "Setting walk.fli to speed 7",
                                     "Setting walk.flv to speed 7",
                                     "Skipped \"walk.flv\": not a flic file.",
                                     "Setting walk.fli to speed 7",
                                     "Setting walkabout.fli to speed 7",
                                     "Setting w\xC3\xA9.fli to speed 7",
                                 }));
    for (const char *name : {"WALK.FLC", "Walk.fl", "walk.fli", "walkabout.fli"})
        EXPECT_EQ(speed_word(read_file(tmp / name)), 7u) << name;
    // The two files that were listed but skipped must keep their bytes, and so must walk.gif,
    // which neither pattern matches.
    EXPECT_EQ(read_file(tmp / "walk.flac"), flac_sound());
    EXPECT_EQ(read_file(tmp / "walk.flv"), flv_video());
    EXPECT_EQ(read_file(tmp / "walk.gif"), flic());
}

// A star at the start also takes names that begin with a dot, unlike a shell's. Entries that are
// not regular files are listed like the rest and then skipped with a reason, and the exit status
// stays 0.
TEST(Program, HiddenFilesSubdirectoriesAndOtherKindsAreListed)
{
    TempDir tmp;
    write_file(tmp / ".hidden.fli", flic());
    // 100 bytes, less than the 128 of a flic header, so the speed word at offset 16 exists but
    // must not be written.
    write_file(tmp / "short.fli", Bytes(100, 0xAA));
    ASSERT_EQ(mkdir((tmp / "sub.fli").c_str(), 0755), 0);
    // Opening a FIFO normally waits for the other end, and nobody opens it here: a program that
    // did so could hang instead of failing the test.
    ASSERT_EQ(mkfifo((tmp / "pipe.fli").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/null", (tmp / "null.fli").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (tmp / "dangling.fli").c_str()), 0);
    Result r = run_animrate(tmp.path, {"*.fli", "/S2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(body_lines(r.out),
              (Lines{
                  "Setting .hidden.fli to speed 2",
                  "Setting dangling.fli to speed 2",
                  "Skipped \"dangling.fli\": a symbolic link to nothing.",
                  "Setting null.fli to speed 2",
                  "Skipped \"null.fli\": a device.",
                  "Setting pipe.fli to speed 2",
                  "Skipped \"pipe.fli\": a FIFO.",
                  "Setting short.fli to speed 2",
                  "Skipped \"short.fli\": shorter than the 128-byte flic header.",
                  "Setting sub.fli to speed 2",
                  "Skipped \"sub.fli\": a directory.",
              }));
    EXPECT_EQ(speed_word(read_file(tmp / ".hidden.fli")), 2u);
    // Still 100 bytes long and unchanged: a skipped file is neither patched nor extended.
    EXPECT_EQ(read_file(tmp / "short.fli"), Bytes(100, 0xAA));
}

TEST(Program, AReadOnlyFileAmongWritableOnes)
{
    TempDir tmp;
    for (const char *name : {"a.fli", "b.fli", "c.fli"})
        write_file(tmp / name, flic());
    // The same result is expected when the tests run as root, whom mode 0444 does not keep from
    // writing. The skip must therefore come from the mode bits, not from a failed open.
    ASSERT_EQ(chmod((tmp / "b.fli").c_str(), 0444), 0);
    Result r = run_animrate(tmp.path, {"/S11", "?.fli"});
    EXPECT_EQ(body_lines(r.out), (Lines{"Setting a.fli to speed 11", "Setting b.fli to speed 11",
                                        "Skipped \"b.fli\": read-only (no write permission).",
                                        "Setting c.fli to speed 11"}));
    // The files before and after the read-only one are both updated, so a skip does not end the
    // run.
    EXPECT_EQ(speed_word(read_file(tmp / "a.fli")), 11u);
    EXPECT_EQ(read_file(tmp / "b.fli"), flic());
    EXPECT_EQ(speed_word(read_file(tmp / "c.fli")), 11u);
}

TEST(Program, AFileMatchedTwiceKeepsItsTimesToTheNanosecond)
{
    TempDir tmp;
    write_file(tmp / "a.fli", flic());
    write_file(tmp / "b.fli", flic());
    // The nanosecond parts lie near the two ends of their range. Times kept only to the second or
    // microsecond would come back different.
    set_odd_times(tmp / "a.fli", 946'684'800, 1);
    set_odd_times(tmp / "b.fli", 1'700'000'000, 999'999'999 - 1);
    // Read back from the files instead of taken from the values above, as a file system may store
    // times more coarsely than they were given.
    timespec a_access = access_time(tmp / "a.fli"), a_modify = modify_time(tmp / "a.fli");
    timespec b_access = access_time(tmp / "b.fli"), b_modify = modify_time(tmp / "b.fli");
    // "*" has no dot, so it becomes *.FL* and finds both files once more.
    Result r = run_animrate(tmp.path, {"a.fli", "/S300", "A.FL?", "*"});
    // a.fli is found by its name, by A.FL? and by *, and is updated each time; b.fli is found only
    // by the star.
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "Setting a.fli to speed 300",
                                     "Setting a.fli to speed 300",
                                     "Setting a.fli to speed 300",
                                     "Setting b.fli to speed 300",
                                 }));
    // The times are checked before read_file below, because reading a file may move its access
    // time.
    EXPECT_TRUE(same_time(access_time(tmp / "a.fli"), a_access));
    EXPECT_TRUE(same_time(modify_time(tmp / "a.fli"), a_modify));
    EXPECT_TRUE(same_time(access_time(tmp / "b.fli"), b_access));
    EXPECT_TRUE(same_time(modify_time(tmp / "b.fli"), b_modify));
    // 300 does not fit in one byte (1 * 256 + 44), so both bytes of the speed word are needed.
    EXPECT_EQ(speed_word(read_file(tmp / "a.fli")), 300u);
}

// Started with standard input, output or error closed, the program opens
// its files where those would be: none may be skipped for it, and no line
// may land in a file. The times cannot be set here, so that a line is
// written while each file is open.
TEST(Program, ClosedStandardDescriptorsChangeNothing)
{
    // A newly opened file gets the lowest free descriptor. With 1 closed, for instance, a flic
    // could become descriptor 1, and a line meant for standard output would go into it.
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
        // Makes the program print an "Updated" line after each write, the moment at which a line
        // could land in the open file.
        launch.failing_call = set_times_call;
        Result r = run_animrate(tmp.path, {"/S20", "*", "Sub/*"}, launch);
        EXPECT_EQ(r.status, 0);
        Lines want;
        for (const std::string &f : files) {
            want.push_back("Setting " + f + " to speed 20");
            want.push_back("Updated \"" + f +
                           "\", but its date could not be kept: Input/output error.");
        }
        // With descriptor 1 closed there is nothing to capture, so no line is expected. The files
        // are still compared below.
        bool no_output = std::count(closed.begin(), closed.end(), 1) != 0;
        EXPECT_EQ(body_lines(r.out), no_output ? Lines{} : want);
        // The speed word is stored low byte first at offset 16. Comparing whole files also catches
        // a line of text written into one of them.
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
    // The FIFO and the link to a device are here to show that the kind of a file is still checked
    // when it is opened without /proc.
    ASSERT_EQ(mkfifo((tmp / "pipe.fli").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", (tmp / "null.fli").c_str()), 0);
    Launch launch;
    launch.without_proc = true;
    Result r = run_animrate(tmp.path, {"/S20", "*.fli"}, launch);
    EXPECT_EQ(r.status, 0);
    // The same lines as with /proc: the reasons do not depend on the way a file is opened.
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
    // Both ways must stop at the same link. The second needs root, but by then the first has
    // already been checked.
    for (bool without_proc : {false, true}) {
        SCOPED_TRACE(without_proc ? "without /proc" : "with /proc");
        if (without_proc && !running_as_root())
            GTEST_SKIP() << "needs root to hide /proc/self/fd";
        TempDir tmp;
        write_file(tmp / "walk.fli", flic());
        // link1 leads to walk.fli, each next one to the one before.
        for (int n = 1; n <= 41; n++) {
            // Relative targets are resolved in the directory of the link. link40 reaches walk.fli
            // after exactly 40 links, while link41 needs one more.
            std::string to = n == 1 ? "walk.fli" : "link" + std::to_string(n - 1) + ".fli";
            ASSERT_EQ(symlink(to.c_str(), (tmp / ("link" + std::to_string(n) + ".fli")).c_str()),
                      0);
        }
        Launch launch;
        launch.without_proc = without_proc;
        Result r = run_animrate(tmp.path, {"/S20", "link40.fli", "link41.fli"}, launch);
        // There is no real loop here. The kernel gives the same error for a chain that is too
        // long, and the program's line keeps to that wording.
        EXPECT_EQ(body_lines(r.out),
                  (Lines{"Setting link40.fli to speed 20", "Setting link41.fli to speed 20",
                         "Skipped \"link41.fli\": a loop of symbolic links."}));
        EXPECT_EQ(speed_word(read_file(tmp / "walk.fli")), 20u);
    }
}

// Only the last part of a path is replaced by the stored name, so WALK is shown as Walk.fli. The
// directory part keeps its spelling and its separators, also where slash and backslash are mixed.
TEST(Program, DirectoryPrefixesAreShownAsTyped)
{
    TempDir tmp;
    ASSERT_EQ(mkdir((tmp / "Anims").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tmp / "Anims/Old").c_str(), 0755), 0);
    write_file(tmp / "Anims/Walk.fli", flic());
    write_file(tmp / "Anims/Old/run.flc", flic());
    // "Anims/Old\*" and the last argument have no extension and get .FL* like plain names, so the
    // default applies behind a directory too.
    Result r = run_animrate(tmp.path, {"/S1", "Anims\\walk.fli", "Anims/Old\\*",
                                       tmp.path + "/Anims/*.FLI", tmp.path + "\\Anims\\WALK"});
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "Setting Anims\\Walk.fli to speed 1",
                                     "Setting Anims/Old\\run.flc to speed 1",
                                     "Setting " + tmp.path + "/Anims/Walk.fli to speed 1",
                                     "Setting " + tmp.path + "\\Anims\\Walk.fli to speed 1",
                                 }));
    EXPECT_EQ(speed_word(read_file(tmp / "Anims/Old/run.flc")), 1u);
}

TEST(Program, UpperCasingFollowsTheLocale)
{
    // Hides the fixture's type of the same name inside this test. listed holds the stored names in
    // the order in which they are shown.
    struct Locale {
        std::string locale;
        std::string arg;
        Lines listed;
    };
    // The first is é in UTF-8. The second is a lone byte that is not valid UTF-8; it counts as one
    // character, which is why ?.fli finds it.
    const std::string e_acute = "\xC3\xA9", cp437_e_acute = "\x82";
    const Locale cases[] = {
        {"C.UTF-8", "CAF\xC3\x89.FLI", {"caf" + e_acute + ".fli"}},
        {"C.UTF-8", "caf?.fli", {"cafe.fli", "caf" + e_acute + ".fli"}},
        {"C.UTF-8", "?.fli", {"e.fli", cp437_e_acute + ".fli"}},
        {"C.UTF-8", "E.fli", {"e.fli"}},
        // The C locale says nothing of bytes from 128 up: names are UTF-8
        // there too, and the byte 82 is no E.
        {"C", "E.fli", {"e.fli"}},
        {"C", "caf?.fli", {"cafe.fli", "caf" + e_acute + ".fli"}},
        {"C", "?.fli", {"e.fli", cp437_e_acute + ".fli"}},
    };
    for (const Locale &c : cases) {
        TempDir tmp;
        // All four files exist for each case, so a name matched wrongly shows up as an extra line.
        // In "caf?", é is one character although it takes two bytes.
        for (const std::string &name :
             Lines{"caf" + e_acute + ".fli", "cafe.fli", cp437_e_acute + ".fli", "e.fli"})
            write_file(tmp / name, flic());
        Result r = run_animrate(tmp.path, {c.arg}, c.locale);
        Lines want;
        for (const std::string &name : c.listed)
            want.push_back("Setting " + name + " to speed 0");
        EXPECT_EQ(body_lines(r.out), want) << c.locale << " " << c.arg;
    }
}

TEST(Program, NamesGivenOneByOneFindWhatAPatternWould)
{
    TempDir tmp;
    // a.fli and A.FLI must be two files, which takes a directory that tells letter case apart; the
    // expected pairs of lines depend on it.
    for (const char *name : {"a.fli", "A.FLI", "b.flc", "caf\xc3\xa9.fli"})
        write_file(tmp / name, flic());
    // As a shell hands them over, and as a user types them, in any case.
    Result r = run_animrate(tmp.path, {"/S4", "B.FLC", "a.fli", "missing.fli", "CAF\xc3\x89.FLI",
                                       "a.fli", "b", "A.FL?"});
    // An exact name is not preferred to its variants in case: "a.fli" finds A.FLI as well, and
    // does so again when repeated. The seven names give one error, which comes first, and nine
    // "Setting" lines in the order of the arguments. Nothing is merged, so b.flc appears for both
    // "B.FLC" and "b".
    EXPECT_EQ(body_lines(r.out), (Lines{
                                     "ERROR: No Input File[s] Matching \"MISSING.FLI\" found.",
                                     "Setting b.flc to speed 4",
                                     "Setting A.FLI to speed 4",
                                     "Setting a.fli to speed 4",
                                     "Setting caf\xc3\xa9.fli to speed 4",
                                     "Setting A.FLI to speed 4",
                                     "Setting a.fli to speed 4",
                                     "Setting b.flc to speed 4",
                                     "Setting A.FLI to speed 4",
                                     "Setting a.fli to speed 4",
                                 }));
}

} // namespace
