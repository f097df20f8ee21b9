// cellview as a user sees it: the real program in a real window under its
// own Xvfb, keys typed with xdotool, the window read back with ImageMagick's
// import and checked pixel by pixel against the palette.
#include "graphics.h"
#include "viewer_window.h"
#include "x_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// ---- what the viewer shows ----

struct Spot {
    int x, y, index;
};

// The fixed screen: border, rule, swatches and stripes, the picture border
// with its gaps, and background between them.
const Spot TITLE_SCREEN[] = {
    {0, 0, 3},     {639, 0, 3},    {0, 479, 3},    {639, 479, 3},  {320, 0, 3},    {0, 240, 3},
    {639, 240, 3}, {320, 479, 3},  {1, 70, 3},     {320, 70, 3},   {638, 70, 3},   {1, 69, 0},
    {1, 71, 0},    {320, 150, 0},  {600, 300, 0},  {146, 106, 3},  {166, 111, 3},  {156, 108, 3},
    {146, 112, 4}, {166, 113, 5},  {150, 114, 6},  {160, 115, 1},  {146, 116, 7},  {145, 106, 0},
    {167, 116, 0}, {156, 117, 0},  {156, 105, 0},  {234, 106, 14}, {254, 116, 14}, {322, 106, 2},
    {342, 116, 2}, {410, 106, 12}, {430, 116, 12}, {498, 106, 10}, {518, 116, 10}, {519, 110, 0},
    {98, 178, 3},  {303, 178, 3},  {98, 383, 3},   {303, 383, 3},  {200, 178, 3},  {98, 280, 3},
    {303, 280, 3}, {200, 383, 3},  {99, 179, 0},   {302, 382, 0},  {300, 300, 0},
};

void expect_spots(const RgbImage &img, const Spot *spots, size_t n, int dx = 0, int dy = 0,
                  int scale = 1)
{
    for (size_t i = 0; i < n; i++) {
        const Spot &s = spots[i];
        for (int sy = 0; sy < scale; sy++)
            for (int sx = 0; sx < scale; sx++)
                EXPECT_EQ(img.at(dx + s.x * scale + sx, dy + s.y * scale + sy), shown(s.index))
                    << "at (" << s.x << ", " << s.y << ") scale " << scale;
    }
}

// Whether the character `c` of the 8 by 8 font stands at (x, y) in `index`:
// its set pixels in that colour, and no other pixel of its box.
bool shows_char(const RgbImage &img, int x, int y, char c, int index)
{
    const unsigned char *rows = graphics_font[static_cast<unsigned char>(c)];
    for (int r = 0; r < 8; r++)
        for (int col = 0; col < 8; col++)
            if (((rows[r] & (0x80 >> col)) != 0) != (img.at(x + col, y + r) == shown(index)))
                return false;
    return true;
}

void expect_char(const RgbImage &img, int x, int y, char c, int index)
{
    EXPECT_TRUE(shows_char(img, x, y, c, index)) << "'" << c << "' at (" << x << ", " << y << ")";
}

// The pause prompt reaches past x = 300, the running prompt does not: its
// last character, the h of "finish", stands at x = 130 + 45 * 8.
bool paused(const RgbImage &img)
{
    return shows_char(img, 490, 415, 'h', 15);
}

bool paused_at(const RgbImage &img, const char *number)
{
    if (img.w != 640 || !paused(img))
        return false;
    for (int k = 0; number[k]; k++)
        if (!shows_char(img, 428 + 8 * k, 180, number[k], 13))
            return false;
    return true;
}

int cell_a(int i, int j)
{
    return (i * 7 + j * 3) % 16;
}
int cell_b(int i, int j)
{
    return (i + 2 * j + 5) % 16;
}

void add_frame(std::vector<unsigned char> &rec, int (*cell)(int, int))
{
    for (int i = 0; i < 100; i++)
        for (int j = 0; j < 100; j++)
            rec.push_back(static_cast<unsigned char>(cell(i, j)));
}

// Frame B's first 50 rows over frame A's last 50.
int cell_b_over_a(int i, int j)
{
    return i < 50 ? cell_b(i, j) : cell_a(i, j);
}

void expect_frame(const RgbImage &img, int (*cell)(int, int), const char *name)
{
    const int cells[][2] = {{0, 0}, {0, 99}, {99, 0},  {99, 99}, {50, 50}, {13, 71}, {42, 8},
                            {7, 1}, {1, 7},  {88, 33}, {64, 97}, {31, 31}, {49, 99}, {50, 0}};
    for (auto &c : cells) {
        int x = 100 + 2 * c[1], y = 180 + 2 * c[0];
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(img.at(x + p % 2, y + p / 2), shown(cell(c[0], c[1])))
                << name << " cell " << c[0] << "," << c[1];
    }
}

TEST_F(ViewerWindow, TitlePauseResumeResizeAndFinish)
{
    // Paused before any cell; s plays frame A to a stop; s plays frame B to a stop.
    std::vector<unsigned char> rec{STOP};
    add_frame(rec, cell_a);
    rec.push_back(STOP);
    add_frame(rec, cell_b);
    rec.push_back(STOP);
    record(rec);
    ASSERT_NO_FATAL_FAILURE(start_viewer());

    RgbImage img = settled([](const RgbImage &i) { return paused_at(i, "0"); });
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 480);
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));
    expect_char(img, 284, 20, 'B', 13); // the title word
    expect_char(img, 340, 180, 'T', 13);
    expect_char(img, 67, 90, 'V', 13);
    expect_char(img, 130, 415, 'P', 15);
    EXPECT_EQ(img.at(100, 180), shown(0)); // nothing drawn in the picture yet
    EXPECT_EQ(img.at(299, 379), shown(0));

    key("s");
    img = settled([](const RgbImage &i) { return paused_at(i, "1"); });
    expect_frame(img, cell_a, "frame A");
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));

    key("s");
    img = settled([](const RgbImage &i) { return paused_at(i, "2"); });
    expect_frame(img, cell_b, "frame B");

    // Resized while it waits: repainted at twice the size, centred, in proportion.
    resize(1300, 1000);
    img = settled(
        [](const RgbImage &i) { return i.w == 1300 && i.h == 1000 && i.at(10, 20) == shown(3); });
    ASSERT_EQ(img.w, 1300);
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), 10, 20, 2);
    EXPECT_EQ(img.at(5, 5), 0x000000u);
    EXPECT_EQ(img.at(1295, 995), 0x000000u);
    EXPECT_EQ(img.at(10 + 2 * 100, 20 + 2 * 180), shown(cell_b(0, 0)));

    key("S"); // a shifted S is not s: it finishes
    EXPECT_EQ(ended(20), 0);
}

// At the pause prompt only a plain s goes on. Caps Lock makes it an S, and
// a modifier pressed alone is no key press at all.
TEST_F(ViewerWindow, WhichKeysFinishAtThePausePrompt)
{
    const struct {
        const char *keys;
        bool finishes;
    } cases[] = {
        {"Caps_Lock s Caps_Lock", true},
        {"Return", true},
        {"Escape", true},
        {"Right", true},
        {"ctrl+s", true},
        {"Shift_L", false},
        {"Control_L", false},
    };
    record({STOP});
    for (auto &c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        settled([](const RgbImage &i) { return paused_at(i, "0"); });
        key(c.keys);
        if (!c.finishes) {
            EXPECT_EQ(wait_exit(viewer, 1), -1) << "finished";
            key("x");
        }
        EXPECT_EQ(ended(20), 0);
    }
}

// One press is one key whatever it types: a letter outside ASCII, on a
// layout of its own, or a chord with Alt or Super pauses and no more, as
// Ctrl's does; the s that a key types on each layout goes on.
TEST_F(ViewerWindow, OnePressIsOneKeyOnEveryLayout)
{
    if (!on_path("setxkbmap"))
        GTEST_SKIP() << "needs setxkbmap, not found on PATH";
    const struct {
        const char *layout, *keys;
        bool latin; // the layout types an s
    } cases[] = {
        {"de", "udiaeresis", true},   {"de", "ssharp", true},
        {"fr", "ugrave", true},       {"se", "aring", true},
        {"es", "ntilde", true},       {"ru", "Cyrillic_a", false},
        {"ru", "Cyrillic_ya", false}, {"us -variant dvorak", "u", true},
        {"us", "alt+q", true},        {"us", "super+q", true},
        {"us", "ctrl+q", true},
    };
    record(std::vector<unsigned char>(10000, 9)); // no stop: plays on and on
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.keys);
        output_of("setxkbmap -display " + display + " " + c.layout + " 2>&1");
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        EXPECT_GT(first_shot().w, 0);
        // A viewer that has ended shows no pause: it is asked after the look.
        key(c.keys);
        settled([](const RgbImage &i) { return paused(i); });
        int status = wait_exit(viewer, 0);
        ASSERT_EQ(status, -1) << "finished at one press, status " << status << ": " << output();
        // Playing again after s, Escape pauses; at the prompt it would finish.
        // On a layout without an s, xdotool would map one to a spare key for
        // a moment, and a viewer that looks the key up once the mapping is
        // back sees another key: there the s is typed on a layout that has it.
        if (!c.latin)
            output_of("setxkbmap -display " + display + " us 2>&1");
        key("s");
        key("Escape");
        settled([](const RgbImage &i) { return paused(i); });
        ASSERT_EQ(wait_exit(viewer, 0), -1) << "s did not go on";
        key("Escape");
        EXPECT_EQ(ended(20), 0);
    }
    output_of("setxkbmap -display " + display + " us 2>&1");
}

// A key held past the repeat delay is one press: held s at the prompt goes
// on to the next stop marker only, held space while playing only pauses.
TEST_F(ViewerWindow, AHeldKeyIsOneKey)
{
    if (!on_path("xset"))
        GTEST_SKIP() << "needs xset, not found on PATH";
    output_of("xset -display " + display + " r on r rate 250 30 2>&1");
    auto hold = [&](const char *name, int ms) {
        output_of("xdotool windowfocus --sync " + window + " keydown " + name + " 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        output_of(std::string("xdotool keyup ") + name + " 2>&1");
    };
    std::vector<unsigned char> rec{STOP};
    for (int n = 0; n < 12; n++) {
        add_frame(rec, n % 2 ? cell_b : cell_a);
        rec.push_back(STOP);
    }
    record(rec);
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    settled([](const RgbImage &i) { return paused_at(i, "0"); });
    hold("s", 1000);
    RgbImage img = settled([](const RgbImage &i) { return paused(i); });
    EXPECT_TRUE(paused_at(img, "1")) << "a held s went on past the next stop";
    key("x");
    EXPECT_EQ(ended(20), 0);

    record(std::vector<unsigned char>(10000, 9));
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    EXPECT_GT(first_shot().w, 0);
    hold("space", 800);
    settled([](const RgbImage &i) { return paused(i); });
    EXPECT_EQ(wait_exit(viewer, 0.5), -1) << "a held space finished";
    key("x");
    EXPECT_EQ(ended(20), 0);
}

// Closing the window ends the viewer at once, whether it plays or waits.
TEST_F(ViewerWindow, ClosingTheWindowEndsTheViewer)
{
    const struct {
        const char *name;
        std::vector<unsigned char> rec;
    } cases[] = {
        {"playing", std::vector<unsigned char>(10000, 9)}, // no stop: plays on and on
        {"paused", {STOP}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        record(c.rec);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        EXPECT_EQ(first_shot().w, 640);
        close_window();
        EXPECT_EQ(ended(20), 0);
    }
}

// A display lost under the viewer, playing or paused, is told in one line
// of its own, and the viewer ends with status 1 at once; SIGTERM ends it
// cleanly. Under a window manager that reparents the window (openbox,
// xfwm4), SDL once waited for ever in its close on a window destroyed; and
// SDL 3, which makes the window anew for its renderer, once showed a first
// window that, closed, was told as an X error.
void lose_the_display_every_way(ViewerWindow &t, const std::string &manager,
                                const std::function<void()> &start_manager)
{
    const struct {
        const char *how, *says;
    } ways[] = {
        {"windowclose", "the window was destroyed on display"},
        {"windowkill", "lost the connection to display"},
        {"server killed", "lost the connection to display"},
        {"SIGTERM", nullptr},
    };
    const struct {
        const char *name;
        std::vector<unsigned char> rec;
    } states[] = {
        {"playing", std::vector<unsigned char>(10000, 9)},
        {"paused", {STOP}},
    };
    for (auto &way : ways)
        for (auto &state : states) {
            SCOPED_TRACE(std::string(way.how) + ", " + state.name + ", " +
                         (manager.empty() ? "no window manager" : manager));
            t.record(state.rec);
            ASSERT_NO_FATAL_FAILURE(t.start_viewer());
            EXPECT_GT(t.first_shot().w, 0);
            std::string was_on = t.display;
            if (std::string(way.how) == "server killed") {
                stop(t.xvfb);
                t.xvfb = -1;
                t.stop_manager(); // it has ended with its server
            } else if (std::string(way.how) == "SIGTERM") {
                kill(t.viewer, SIGTERM);
            } else {
                output_of("xdotool " + std::string(way.how) + " " + t.window + " 2>&1");
            }
            // From the act done: a server (and its window manager) may be slow
            // to end on a busy machine, but the viewer must not wait on it.
            auto asked = Clock::now();
            EXPECT_EQ(t.ended(20), way.says ? 1 : 0);
            EXPECT_LT(Clock::now() - asked, ENDS_AT_ONCE) << "the end waited";
            EXPECT_EQ(t.said(), way.says
                                    ? "cellview: " + std::string(way.says) + " \"" + was_on + "\"\n"
                                    : "");
            if (t.xvfb == -1) {
                ASSERT_NO_FATAL_FAILURE(t.start_display("1600x1200x24"));
                start_manager();
            }
        }
}

TEST_F(ViewerWindow, ALostDisplayIsToldInOneLine)
{
    lose_the_display_every_way(*this, "", [] {});
}

class UnderAWindowManager : public ViewerWindow,
                            public testing::WithParamInterface<const char *> {};

TEST_P(UnderAWindowManager, ALostDisplayIsToldInOneLine)
{
    std::string manager = GetParam();
    if (!start_window_manager(manager))
        GTEST_SKIP() << "needs " << manager << ", not found on PATH";
    if (manager == "xfwm4" && !on_path("dbus-run-session"))
        GTEST_SKIP() << "needs dbus-run-session for xfwm4, not found on PATH";
    lose_the_display_every_way(*this, manager, [&] { start_window_manager(manager); });
}

INSTANTIATE_TEST_SUITE_P(Window, UnderAWindowManager, testing::Values("openbox", "xfwm4", "twm"),
                         [](const auto &info) { return std::string(info.param); });

// A server that dies may close the viewer's connection between the viewer's
// read and its next write: that write must tell the lost display in the
// viewer's line, not end it by SIGPIPE. A display of the test's own in
// front of the server stops reading while the viewer plays, so every run
// takes that order.
TEST_F(ViewerWindow, AWriteToALostDisplayIsToldInOneLine)
{
    XProxy proxy(display);
    ASSERT_NE(proxy.display(), "") << "no display number free for the proxy";
    setenv("DISPLAY", proxy.display().c_str(), 1);
    record(std::vector<unsigned char>(10000, 9)); // plays on and on, drawing all the while
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    EXPECT_GT(first_shot().w, 0);
    proxy.cut();
    EXPECT_EQ(ended(20), 1);
    EXPECT_EQ(said(), "cellview: lost the connection to display \"" + proxy.display() + "\"\n");
    setenv("DISPLAY", display.c_str(), 1);
}

// Ctrl-C and SIGTERM end the viewer whatever SDL does with them. With its
// server stopped the viewer cannot end cleanly, playing or paused (even its
// close waits on the server): a second later the signal ends it itself.
// With SDL_NO_SIGNAL_HANDLERS=1 SDL catches neither, and the signal ends
// it at once. A mask the viewer was started with (a supervisor's, a
// thread's) holds none of them, nor the second's alarm.
TEST_F(ViewerWindow, ASignalEndsTheViewerWhateverSdlDoes)
{
    const struct {
        const char *name;
        int sig;
        bool stop_server;
        std::vector<unsigned char> rec;
        std::vector<int> blocked = {}; // by whoever starts the viewer
    } cases[] = {
        {"SIGTERM, server stopped, playing", SIGTERM, true, std::vector<unsigned char>(10000, 9)},
        {"SIGINT, server stopped, playing", SIGINT, true, std::vector<unsigned char>(10000, 9)},
        {"SIGTERM, server stopped, paused", SIGTERM, true, {STOP}},
        {"SIGINT, server stopped, paused", SIGINT, true, {STOP}},
        {"SIGTERM, no SDL handlers", SIGTERM, false, std::vector<unsigned char>(10000, 9)},
        {"SIGINT, no SDL handlers", SIGINT, false, {STOP}},
        {"SIGTERM, server stopped, SIGALRM blocked", SIGTERM, true, {STOP}, {SIGALRM}},
        {"SIGINT, server stopped, all blocked", SIGINT, true, {STOP}, {SIGALRM, SIGINT, SIGTERM}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stop_server)
            setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
        record(c.rec);
        sigset_t blocked, before;
        sigemptyset(&blocked);
        for (int sig : c.blocked)
            sigaddset(&blocked, sig);
        pthread_sigmask(SIG_BLOCK, &blocked, &before); // the viewer starts with this mask
        start_viewer();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ASSERT_FALSE(HasFatalFailure());
        if (c.rec.size() == 1)
            settled([](const RgbImage &i) { return paused_at(i, "0"); });
        else
            EXPECT_GT(first_shot().w, 0);
        if (c.stop_server)
            kill(xvfb, SIGSTOP);
        kill(viewer, c.sig);
        EXPECT_EQ(ended(20), 128 + c.sig);
        EXPECT_EQ(said(), "");
        kill(xvfb, SIGCONT);
        unsetenv("SDL_NO_SIGNAL_HANDLERS");
    }
}

// As a user starts it, with no SDL_VIDEODRIVER: DISPLAY alone brings the
// window up on X11.
TEST_F(ViewerWindow, WithoutSdlVideoDriverDisplayChoosesX11)
{
    unsetenv("SDL_VIDEODRIVER");
    record({STOP});
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    RgbImage img = settled([](const RgbImage &i) { return paused_at(i, "0"); });
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));
    key("x");
    EXPECT_EQ(ended(20), 0);
    EXPECT_EQ(output(), "");
}

// The window opens at the largest whole multiple of the screen that fits
// the work area, sharp whatever SDL is told of scaling; its title names the
// recording, and its class stays the program's.
TEST_F(ViewerWindow, OpensAsLargeAsTheDesktopAllowsSharpAndNamed)
{
    // A desktop's panel takes 32 rows of the screen.
    const struct {
        const char *screen;
        int w, h, scale;
    } screens[] = {{"1920x1080x24", 1920, 1080, 2},
                   {"2560x1440x24", 2560, 1440, 2},
                   {"3840x2160x24", 3840, 2160, 4}};
    record({STOP});
    setenv("SDL_RENDER_SCALE_QUALITY", "linear", 1);
    for (auto &c : screens) {
        SCOPED_TRACE(c.screen);
        stop(xvfb);
        ASSERT_NO_FATAL_FAILURE(start_display(c.screen, false));
        ASSERT_NO_FATAL_FAILURE(set_work_area(0, 32, c.w, c.h - 32));
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        int w = 640 * c.scale, h = 480 * c.scale;
        // Drawn too, here and wherever a size is waited for: a slow start or
        // repaint (under an emulator) holds a window of the right size and
        // an old or no picture for two shots in a row.
        RgbImage img = settled(
            [&](const RgbImage &i) { return i.w == w && i.h == h && i.at(0, 0) == shown(3); });
        ASSERT_EQ(img.w, w);
        ASSERT_EQ(img.h, h);
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), 0, 0, c.scale);
        std::set<unsigned> colours(img.rgb.begin(), img.rgb.end());
        EXPECT_LE(colours.size(), 16u) << "blurred";
        if (on_path("xprop")) {
            std::string props = "xprop -display " + display + " -id " + window;
            EXPECT_EQ(output_of(props + " WM_CLASS"),
                      "WM_CLASS(STRING) = \"cellview\", \"cellview\"\n");
            EXPECT_EQ(output_of(props + " _NET_WM_NAME"),
                      "_NET_WM_NAME(UTF8_STRING) = \"rec.bin - Biotessa\"\n");
        }
        key("x");
        EXPECT_EQ(ended(20), 0);
    }
    unsetenv("SDL_RENDER_SCALE_QUALITY");
}

// The window manager's frame takes room too: openbox's is 25 rows tall, so
// twice the screen (960 rows) fits 1000 rows but not 980.
TEST_F(ViewerWindow, TheFrameTakesRoomInTheWorkArea)
{
    const struct {
        const char *screen;
        int scale;
    } screens[] = {{"1300x980x24", 1}, {"1300x1000x24", 2}};
    record({STOP});
    for (auto &c : screens) {
        SCOPED_TRACE(c.screen);
        stop_manager();
        stop(xvfb);
        ASSERT_NO_FATAL_FAILURE(start_display(c.screen, false));
        if (!start_window_manager("openbox"))
            GTEST_SKIP() << "needs openbox, not found on PATH";
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        int w = 640 * c.scale, h = 480 * c.scale;
        RgbImage img = settled(
            [&](const RgbImage &i) { return i.w == w && i.h == h && i.at(0, 0) == shown(3); });
        EXPECT_EQ(img.w, w);
        EXPECT_EQ(img.h, h);
        key("x");
        EXPECT_EQ(ended(20), 0);
    }
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

std::string describe(const Box &b)
{
    return std::to_string(b.w) + "x" + std::to_string(b.h) + "+" + std::to_string(b.x) + "+" +
           std::to_string(b.y);
}

// The window with its frame, as the screen shows it: its ancestor that is
// a child of the root, the window manager's frame where there is one.
Box frame_of(const std::string &display, const std::string &window)
{
    Box b;
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return b;
    ::Window w = std::stoul(window), root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(d, w, &root, &parent, &children, &count) && parent != root) {
        XFree(children);
        w = parent;
    }
    XFree(children);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a))
        b = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    XCloseDisplay(d);
    return b;
}

bool inside(const Box &in, const Box &out)
{
    return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w &&
           in.y + in.h <= out.y + out.h;
}

// On two monitors the window opens on the one under the pointer (the
// second, whatever the first is), whole there with its frame, at the
// multiple that fits it. twm tells neither its frame nor a work area: room
// is left for a title bar, as 1440 rows hold three times the screen but
// not its frame too. Without a window manager there is no frame.
TEST_F(ViewerWindow, OpensWholeOnTheMonitorUnderThePointer)
{
    const struct {
        const char *manager;
        int pointer_x, pointer_y;
        Box monitor;
        int scale;
    } cases[] = {
        {"twm", 3000, 700, {1920, 0, 2560, 1440}, 2},
        {"twm", 900, 500, {0, 0, 1920, 1080}, 2},
        {"openbox", 3000, 700, {1920, 0, 2560, 1440}, 2},
        {"", 3000, 700, {1920, 0, 2560, 1440}, 3},
    };
    ASSERT_NO_FATAL_FAILURE(start_monitors({{1920, 1080}, {2560, 1440}}));
    if (IsSkipped())
        return;
    record({STOP});
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(*c.manager ? c.manager : "no window manager") + ", monitor at " +
                     describe(c.monitor));
        stop_manager();
        if (*c.manager && !start_window_manager(c.manager)) {
            std::cout << "left out: needs " << c.manager << ", not found on PATH\n";
            continue;
        }
        output_of("xdotool mousemove " + std::to_string(c.pointer_x) + " " +
                  std::to_string(c.pointer_y) + " 2>&1");
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        int w = 640 * c.scale, h = 480 * c.scale;
        RgbImage img = settled([&](const RgbImage &i) { return i.w == w && i.h == h; });
        EXPECT_EQ(img.w, w);
        EXPECT_EQ(img.h, h);
        Box frame = frame_of(display, window);
        EXPECT_TRUE(inside(frame, c.monitor)) << "the window and its frame: " << describe(frame);
        key("x");
        EXPECT_EQ(ended(20), 0);
    }
}

// The window cannot be made smaller than the screen it shows: without a
// window manager to hold it there the viewer sets it back, and the picture
// stays whole, never cropped to its middle.
TEST_F(ViewerWindow, ASmallerWindowIsSetBackToShowThePictureWhole)
{
    const struct {
        int w, h;           // asked for
        int back_w, back_h; // set back to
    } sizes[] = {{400, 300, 640, 480}, {1300, 400, 1300, 480}, {500, 900, 640, 900}};
    record({STOP});
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    settled([](const RgbImage &i) { return paused_at(i, "0"); });
    for (auto s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        resize(s.w, s.h);
        int dx = (s.back_w - 640) / 2, dy = (s.back_h - 480) / 2;
        RgbImage img = settled([&](const RgbImage &i) {
            return i.w == s.back_w && i.h == s.back_h && i.at(dx, dy) == shown(3);
        });
        ASSERT_EQ(img.w, s.back_w);
        ASSERT_EQ(img.h, s.back_h);
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), dx, dy);
        expect_char(img, dx + 130, dy + 415, 'P', 15); // the prompt, in full view
    }
    key("x");
    EXPECT_EQ(ended(20), 0);
}

// The minimum size reaches the window manager, so it stops a drag at the
// screen's size rather than leave the viewer to set the window back.
TEST_F(ViewerWindow, TheWindowManagerKnowsTheMinimumSize)
{
    record({STOP});
    for (const char *renderer : {"", "opengl", "software"}) {
        SCOPED_TRACE(*renderer ? renderer : "default renderer");
        setenv("SDL_RENDER_DRIVER", renderer, 1);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        settled([](const RgbImage &i) { return paused_at(i, "0"); });
        Display *d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        XSizeHints hints{};
        long supplied = 0;
        Status got = XGetWMNormalHints(d, std::stoul(window), &hints, &supplied);
        XCloseDisplay(d);
        ASSERT_NE(got, 0) << "no WM_NORMAL_HINTS";
        EXPECT_TRUE(hints.flags & PMinSize) << "no minimum size among the hints";
        EXPECT_EQ(hints.min_width, 640);
        EXPECT_EQ(hints.min_height, 480);
        key("x");
        EXPECT_EQ(ended(20), 0);
    }
}

// Frames stand at least 1/60 s each, whatever the display's pace: the
// software renderer presents at once, and so does OpenGL without vsync.
TEST_F(ViewerWindow, FramesStandASixtiethOfASecondEach)
{
    const int frames = 240;
    std::vector<unsigned char> rec{STOP};
    for (int n = 0; n < frames; n++)
        add_frame(rec, n % 2 ? cell_b : cell_a);
    rec.push_back(STOP);
    record(rec);
    const struct {
        const char *renderer, *vsync;
    } cases[] = {{"software", ""}, {"opengl", "0"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.renderer);
        setenv("SDL_RENDER_DRIVER", c.renderer, 1);
        setenv("SDL_RENDER_VSYNC", c.vsync, 1);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        settled([](const RgbImage &i) { return paused_at(i, "0"); });
        auto start = Clock::now();
        key("s");
        RgbImage img = settled([](const RgbImage &i) { return paused_at(i, "240"); });
        auto took = Clock::now() - start;
        EXPECT_TRUE(paused_at(img, "240"));
        EXPECT_GE(took, std::chrono::duration<double>((frames - 1) / 60.0));
        key("x");
        EXPECT_EQ(ended(20), 0);
    }
}

// A FIFO that no one writes to yet: the title screen shows while the viewer
// waits, and Ctrl-C or a close ends it at once, cleanly.
TEST_F(ViewerWindow, WaitingToOpenTheRecordingTheWindowLives)
{
    const char *const ends[] = {"Ctrl-C", "close"};
    ASSERT_EQ(mkfifo((dir + "/rec.bin").c_str(), 0644), 0);
    for (const char *end : ends) {
        SCOPED_TRACE(end);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        RgbImage img =
            settled([](const RgbImage &i) { return i.w == 640 && i.at(0, 0) == shown(3); });
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));
        expect_char(img, 130, 415, 'P', 15);
        if (end == ends[0])
            kill(viewer, SIGINT);
        else
            close_window();
        EXPECT_EQ(ended(3), 0);
        EXPECT_EQ(output(), "");
    }
}

// A writer that stops in the middle of a frame: what came is drawn and
// shown, the window is repainted when resized, and a close ends the viewer
// at once.
TEST_F(ViewerWindow, WaitingInAFrameTheWindowLives)
{
    std::string fifo = dir + "/rec.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::vector<unsigned char> rec;
    add_frame(rec, cell_a);
    add_frame(rec, cell_b);
    rec.resize(15000); // frame A, then half of frame B
    for (const char *end : {"Ctrl-C", "close"}) {
        SCOPED_TRACE(end);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        int writer = -1;
        for (auto until = Clock::now() + std::chrono::seconds(20);
             writer < 0 && Clock::now() < until;) {
            writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // fails until the viewer reads
            if (writer < 0)
                pause_a_moment();
        }
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, rec.data(), rec.size()), static_cast<ssize_t>(rec.size()));

        RgbImage img = settled([](const RgbImage &i) {
            return i.w == 640 && i.at(100, 180) == shown(cell_b(0, 0)) &&
                   i.at(100, 380 - 2) == shown(cell_a(99, 0));
        });
        expect_frame(img, cell_b_over_a, "half of B over A");
        expect_char(img, 428, 180, '1', 13);

        resize(1300, 1000);
        img = settled([](const RgbImage &i) { return i.w == 1300 && i.h == 1000; });
        ASSERT_EQ(img.w, 1300);
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), 10, 20, 2);
        EXPECT_EQ(img.at(10 + 2 * 100, 20 + 2 * 180), shown(cell_b(0, 0)));
        EXPECT_EQ(img.at(10 + 2 * 100, 20 + 2 * 378), shown(cell_a(99, 0)));

        auto asked = Clock::now();
        if (std::string(end) == "Ctrl-C")
            kill(viewer, SIGINT);
        else
            close_window();
        EXPECT_EQ(ended(20), 0);
        EXPECT_LT(Clock::now() - asked, ENDS_AT_ONCE) << "the end waited";
        close(writer);
        EXPECT_EQ(output(), "");
    }
}

} // namespace

namespace {

// The 640 by 480 picture where the viewer shows it in a larger one: the
// screen border's top-left corner, cyan, with background inside it.
bool find_picture(const RgbImage &img, int *x0, int *y0)
{
    for (int y = 0; y + 479 < img.h; y++)
        for (int x = 0; x + 639 < img.w; x++)
            if (img.at(x, y) == shown(3) && img.at(x + 639, y) == shown(3) &&
                img.at(x, y + 479) == shown(3) && img.at(x + 1, y + 1) == shown(0)) {
                *x0 = x;
                *y0 = y;
                return true;
            }
    return false;
}

RgbImage crop(const RgbImage &img, int x0, int y0)
{
    RgbImage part;
    part.w = 640;
    part.h = 480;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            part.rgb.push_back(img.at(x0 + x, y0 + y));
    return part;
}

// The viewer paused at `number`, wherever weston put it.
bool paused_on_weston(const RgbImage &img, const char *number)
{
    int x, y;
    return find_picture(img, &x, &y) && paused_at(crop(img, x, y), number);
}

// A title bar: the rows above the picture one colour from its left edge
// on, and not the desktop's or a panel's, which go on either side of it.
bool has_title_bar(const RgbImage &img, int x0, int y0)
{
    if (y0 < 20)
        return false;
    unsigned bar = img.at(x0 + 2, y0 - 10);
    for (int y = y0 - 18; y <= y0 - 3; y++)
        for (int x = x0 + 2; x < x0 + 150; x++)
            if (img.at(x, y) != bar)
                return false;
    bool left_differs = x0 >= 40 && img.at(x0 - 40, y0 - 10) != bar;
    bool right_differs = x0 + 680 < img.w && img.at(x0 + 680, y0 - 10) != bar;
    return left_differs || right_differs;
}

// Weston leaves the frame to its clients: SDL draws it through libdecor,
// which says on standard error when it has no plugin to draw with.
TEST_F(ViewerOnWeston, TheWindowHasAFrame)
{
    record({STOP});
    start_viewer_on_weston();
    RgbImage img = settled([](const RgbImage &i) { return paused_on_weston(i, "0"); });
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(find_picture(img, &x0, &y0))
        << "the viewer's picture is not on weston's screen; " << output();
    EXPECT_TRUE(has_title_bar(img, x0, y0))
        << "no title bar above the picture at " << x0 << ", " << y0;
    EXPECT_EQ(said(), "");
    kill(viewer, SIGINT);
    EXPECT_EQ(ended(20), 0);
    EXPECT_EQ(said(), "");
}

// With both displays named the viewer is weston's client where its
// window gets a frame there, drawn by libdecor's plugin, and else an X
// client of the session's Xvfb; with no display but weston's and no plugin
// it runs there all the same, naming the package that draws the frame.
TEST_F(ViewerOnWeston, TheNativeSessionIsTakenWhereTheWindowGetsAFrame)
{
    record({STOP});
    std::string no_plugins = dir + "/no-plugins";
    ASSERT_EQ(mkdir(no_plugins.c_str(), 0700), 0);
    unsetenv("SDL_VIDEODRIVER");
    setenv("WAYLAND_DISPLAY", SOCKET.c_str(), 1);
    const std::string bare = "cellview: the window has no frame on Wayland display \"" + SOCKET +
                             "\": the package libdecor-0-plugin-1-cairo draws one\n";
    const struct {
        const char *name;
        bool plugin, x11_too;
        const char *says;
    } on_weston[] = {{"both named, a plugin", true, true, ""},
                     {"weston's alone, no plugin", false, false, bare.c_str()}};
    for (auto &c : on_weston) {
        SCOPED_TRACE(c.name);
        if (c.plugin)
            unsetenv("LIBDECOR_PLUGIN_DIR");
        else
            setenv("LIBDECOR_PLUGIN_DIR", no_plugins.c_str(), 1);
        viewer =
            spawn(c.x11_too ? std::vector<std::string>{VIEWER, "rec.bin"}
                            : std::vector<std::string>{"env", "-u", "DISPLAY", VIEWER, "rec.bin"},
                  dir, dir + "/out.txt");
        settled([](const RgbImage &i) { return paused_on_weston(i, "0"); });
        EXPECT_EQ(said(), c.says);
        kill(viewer, SIGINT);
        EXPECT_EQ(ended(20), 0);
    }
    SCOPED_TRACE("both named, no plugin");
    setenv("LIBDECOR_PLUGIN_DIR", no_plugins.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(start_viewer()); // its window is on the session's Xvfb
    EXPECT_GT(first_shot().w, 0);
    key("x");
    EXPECT_EQ(ended(20), 0);
    EXPECT_EQ(said(), "");
    unsetenv("LIBDECOR_PLUGIN_DIR");
    unsetenv("WAYLAND_DISPLAY");
}

// The compositor gone, playing or paused: one line, status 1.
TEST_F(ViewerOnWeston, ALostCompositorIsToldInOneLine)
{
    const struct {
        const char *name;
        std::vector<unsigned char> rec;
        const char *number;
    } states[] = {
        {"playing", std::vector<unsigned char>(10000, 9), nullptr},
        {"paused", {STOP}, "0"},
    };
    for (auto &state : states) {
        SCOPED_TRACE(state.name);
        record(state.rec);
        start_viewer_on_weston();
        // Playing, the number changes from frame to frame: the window never settles.
        int x, y;
        RgbImage img = first_shot();
        for (auto end = Clock::now() + std::chrono::seconds(20);
             !find_picture(img, &x, &y) && Clock::now() < end;)
            img = shot();
        if (state.number)
            settled([&](const RgbImage &i) { return paused_on_weston(i, state.number); });
        stop(weston);
        EXPECT_EQ(ended(20), 1);
        EXPECT_EQ(said(), "cellview: lost the connection to Wayland display \"" + SOCKET + "\"\n");
        ASSERT_NO_FATAL_FAILURE(start_weston());
    }
}

} // namespace
