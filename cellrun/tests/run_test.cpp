// The command line and the run loop, through cellrun_main on the memory face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "display.h"
#include "lattice.h"
#include "random.h"
#include "run.h"

namespace {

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
    float v = 0.25f;
    scan_float("nan", &v);
    EXPECT_TRUE(std::isnan(v));
}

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

// The screen of `steps` model steps after fill, rendered step by step.
std::vector<std::string> expected_screen(float p1, float p2, int steps)
{
    lattice_reset();
    random_reset();
    console_open_memory('#');
    fill(p1);
    kiir(0);
    for (int16_t t = 1; t <= steps; t++) {
        run_step(p2);
        kiir(t);
    }
    return screen();
}

std::vector<std::string> run(std::vector<const char *> args, int keys = 0)
{
    lattice_reset();
    random_reset();
    console_open_memory('#');
    for (int k = 0; k < keys; k++)
        console_push_key('x');
    args.insert(args.begin(), "cellrun");
    EXPECT_EQ(cellrun_main((int)args.size(), const_cast<char **>(args.data())), 0);
    return screen();
}

TEST(RunLoop, StepsRunForTheArguments)
{
    struct Case {
        std::vector<const char *> args;
        float p1, p2;
        int steps;
    };
    const Case cases[] = {
        {{}, 0.5f, 0.3f, 170},
        {{"0.8"}, 0.8f, 0.3f, 170},
        {{"abc", "0.1", "50"}, 0.5f, 0.1f, 49},
        {{"0.7xyz", "0.2", "12", "extra", "args"}, 0.7f, 0.2f, 11},
        {{"0.5", "0.3", "2"}, 0.5f, 0.3f, 1},
        {{"0.5", "0.3", "1"}, 0.5f, 0.3f, 0},
        {{"0.5", "0.3", "0"}, 0.5f, 0.3f, 0},
        {{"0.5", "0.3", "-5"}, 0.5f, 0.3f, 0},
        {{"nan", "inf", "5"}, NAN, INFINITY, 4},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got = run(c.args);
        EXPECT_EQ(got, expected_screen(c.p1, c.p2, c.steps)) << c.steps << " steps";
        char header[32];
        snprintf(header, sizeof header, "Result at T=%3d#", c.steps);
        EXPECT_EQ(got[0].substr(0, strlen(header)), header);
    }
}

TEST(RunLoop, WaitingKeyLeavesStepZeroAndIsNotTaken)
{
    std::vector<std::string> got = run({}, 1);
    EXPECT_EQ(kbhit(), 1);
    // Only fill drew from the generator: no step was begun.
    int16_t next = rand15();
    random_reset();
    for (int n = 0; n < 1200; n++)
        rand15();
    EXPECT_EQ(next, rand15());
    EXPECT_EQ(got, expected_screen(0.5f, 0.3f, 0));
}

uint64_t fnv1a(uint64_t h, const std::string &s)
{
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Any change of a single draw of the default run changes some screen: pin
// a hash of all 171 screens, and the counts' sum, which stays 1200.
TEST(RunLoop, DefaultRunGolden)
{
    lattice_reset();
    random_reset();
    console_open_memory(' ');
    fill(0.5f);
    kiir(0);
    uint64_t h = 14695981039346656037ull;
    for (const std::string &l : screen())
        h = fnv1a(h, l);
    for (int16_t t = 1; t <= 170; t++) {
        run_step(0.3f);
        kiir(t);
        for (const std::string &l : screen())
            h = fnv1a(h, l);
        long sum = 0;
        for (auto &row : field)
            for (auto &cell : row)
                sum += cell[COUNT];
        ASSERT_EQ(sum, 1200) << "step " << t;
    }
    EXPECT_EQ(h, 0x84d5eb7c27930ecbull) << std::hex << h;
}

} // namespace
