// The command line and the run loop, through cellrun_main on the memory face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console_testing.h"
#include "lattice.h"
#include "random.h"
#include "run.h"

namespace {

// Each conversion starts from 0.25, a value no case's text spells, so a result of 0.25 proves that
// text without a number leaves the target untouched. Text after a number is ignored, and a number
// too large for a float becomes an infinity of its sign.
TEST(Arguments, FloatConversion)
{
    struct Case {
        const char *text;
        float want;
    };
    const float inf = INFINITY;
    const Case cases[] = {
        {"0.8", 0.8f},   {"0.7xyz", 0.7f}, {"  1.5", 1.5f}, {"-5", -5.0f}, {"0", 0.0f},
        {"1e30", 1e30f}, {"1e99", inf},    {"-1e99", -inf}, {"inf", inf},  {"-inf", -inf},
        {"abc", 0.25f},  {"", 0.25f},      {".", 0.25f},    {"-", 0.25f},
    };
    for (const Case &c : cases) {
        float v = 0.25f;
        scan_float(c.text, &v);
        EXPECT_EQ(v, c.want) << '"' << c.text << '"';
    }
    // NaN compares unequal to everything, itself included, so it cannot stand in the table.
    float v = 0.25f;
    scan_float("nan", &v);
    EXPECT_TRUE(std::isnan(v));
}

// Values outside 16 bits are clamped to the nearer end, so 32768 gives 32767. Reading stops at the
// first character that is no decimal digit: "0x10" gives 0 and "1e3" gives 1. Without digits the
// preset 171 stays.
TEST(Arguments, StepBoundConversion)
{
    struct Case {
        const char *text;
        int16_t want;
    };
    const Case cases[] = {
        {"50", 50},
        {"12abc", 12},
        {" 7", 7},
        {"+3", 3},
        {"0", 0},
        {"-5", -5},
        {"32767", 32767},
        {"32768", 32767},
        {"99999999999", 32767},
        {"-32768", -32768},
        {"-99999999999", -32768},
        {"abc", 171},
        {"", 171},
        {"0x10", 0},
        {"1e3", 1},
    };
    for (const Case &c : cases) {
        int16_t v = 171;
        scan_int16(c.text, &v);
        EXPECT_EQ(v, c.want) << '"' << c.text << '"';
    }
}

std::vector<std::string> screen()
{
    std::vector<std::string> s;
    for (int row = 1; row <= CONSOLE_ROWS; row++)
        s.emplace_back(console_line(row), CONSOLE_COLS);
    return s;
}

// What the watch saw of each picture: its header, and a key pushed after
// the picture numbered key_after.
std::vector<std::string> headers;
// At -1 no key is pushed, since the count of headers compared with key_after + 1 is at least 1.
int key_after = -1;

void watch_headers()
{
    headers.emplace_back(console_line(1), 16);
    // The header is appended before the test, so picture t is seen at size t + 1: with key_after
    // 5, the key comes at the sixth header.
    if ((int)headers.size() == key_after + 1)
        console_push_key('x');
}

// The headers must be emptied here, or a second run in the same test would append to those of the
// first.
void open_watched(int key_at = -1)
{
    console_open_memory('#');
    headers.clear();
    key_after = key_at;
    console_watch(watch_headers);
}

// Steps 0 to `steps` make steps + 1 headers. The text fills 15 columns for numbers up to 999; the
// # in column 16 is the fill given to console_open_memory, showing that the run left that column
// alone.
std::vector<std::string> expected_headers(int steps)
{
    std::vector<std::string> want;
    for (int t = 0; t <= steps; t++) {
        char h[32];
        snprintf(h, sizeof h, "Result at T=%3d#", t);
        want.emplace_back(h, 16);
    }
    return want;
}

// A bound of rep gives rep - 1 steps, and none for a bound of 1 or less; the picture of step 0 is
// drawn in any case.
TEST(RunLoop, ThePicturesAreStepZeroThenEachStepUpToTheBound)
{
    struct Case {
        int16_t rep;
        int steps;
    };
    const Case cases[] = {{171, 170}, {50, 49}, {2, 1}, {1, 0}, {0, 0}, {-5, 0}};
    for (const Case &c : cases) {
        open_watched();
        EXPECT_EQ(cellrun_run(0.5f, 0.3f, c.rep), c.steps) << "rep " << c.rep;
        EXPECT_EQ(headers, expected_headers(c.steps)) << "rep " << c.rep;
    }
}

TEST(RunLoop, TheCommandLineIsTheRunOfItsConvertedArguments)
{
    struct Case {
        std::vector<const char *> args;
        float p1, p2;
        int16_t rep;
    };
    const Case cases[] = {
        {{}, 0.5f, 0.3f, 171},
        {{"0.8"}, 0.8f, 0.3f, 171},
        {{"abc", "0.1", "50"}, 0.5f, 0.1f, 50},
        {{"0.7xyz", "0.2", "12", "extra", "args"}, 0.7f, 0.2f, 12},
        {{"0.5", "0.3", "-5"}, 0.5f, 0.3f, -5},
        {{"nan", "inf", "5"}, NAN, INFINITY, 5},
    };
    for (const Case &c : cases) {
        std::vector<const char *> args = c.args;
        args.insert(args.begin(), "cellrun");
        open_watched();
        EXPECT_EQ(cellrun_main((int)args.size(), const_cast<char **>(args.data())), 0);
        // Both results are copied before the console is opened again, which clears the headers and
        // starts a new screen.
        std::vector<std::string> got = screen(), got_headers = headers;
        open_watched();
        cellrun_run(c.p1, c.p2, c.rep);
        EXPECT_EQ(got, screen()) << args.size() - 1 << " arguments, rep " << c.rep;
        EXPECT_EQ(got_headers, headers) << args.size() - 1 << " arguments, rep " << c.rep;
    }
}

TEST(RunLoop, AWaitingKeyEndsTheRunBeforeTheNextStepAndIsNotTaken)
{
    // A key before step 1: only fill drew from the generator.
    open_watched(0);
    EXPECT_EQ(cellrun_run(0.5f, 0.3f, 171), 0);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(headers, expected_headers(0));
    // The next draw must equal draw 1201 after a reset, which holds when the run starts from the
    // reset generator and takes 1200 draws before it sees the key.
    int16_t next = rand15();
    random_reset();
    for (int n = 0; n < 1200; n++)
        rand15();
    EXPECT_EQ(next, rand15());

    // A key after the picture of step 5: that picture is the last.
    open_watched(5);
    EXPECT_EQ(cellrun_run(0.5f, 0.3f, 171), 5);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(headers, expected_headers(5));
}

TEST(RunLoop, ARunDoesNotDependOnTheRunBefore)
{
    open_watched();
    cellrun_run(0.9f, 0.1f, 30);
    std::vector<std::string> first = screen();
    // A run with other probabilities and another length comes between, so that a field or
    // generator state carried over would show in the repeated run.
    cellrun_run(0.2f, 0.6f, 7);
    open_watched();
    cellrun_run(0.9f, 0.1f, 30);
    EXPECT_EQ(screen(), first);
}

// The hash so far is passed in, so rows and pictures chain into one value that depends on their
// order. The bytes are taken as unsigned, since a negative char would flip the upper bits of h
// too.
uint64_t fnv1a(uint64_t h, const std::string &s)
{
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

uint64_t golden_hash;
int golden_pictures;

// Called at each picture; it also checks the sum of the counts there, so a failure names the first
// picture where it went wrong.
void hash_picture()
{
    for (const std::string &l : screen())
        golden_hash = fnv1a(golden_hash, l);
    long sum = 0;
    for (auto &row : field)
        for (auto &cell : row)
            sum += cell[COUNT];
    EXPECT_EQ(sum, 1200) << "picture " << golden_pictures;
    golden_pictures++;
}

// Any change of a single draw of the default run changes some screen: pin
// a hash of all 171 screens, and the counts' sum, which stays 1200.
TEST(RunLoop, DefaultRunGolden)
{
    // The fill is part of the hashed screens, so another fill character would change the golden
    // value.
    console_open_memory(' ');
    golden_hash = 14695981039346656037ull;
    golden_pictures = 0;
    console_watch(hash_picture);
    EXPECT_EQ(cellrun_run(0.5f, 0.3f, 171), 170);
    EXPECT_EQ(golden_pictures, 171);
    EXPECT_EQ(golden_hash, 0x84d5eb7c27930ecbull) << std::hex << golden_hash;
}

} // namespace
