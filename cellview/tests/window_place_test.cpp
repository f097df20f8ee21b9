// Where the window opens and at what size, reckoned without a display: the
// multiple that fits the work area with the frame, or with room for one
// where it is not known; the size in the window's units; the display under
// the pointer; and when a window placed on another display is sized again.
#include "window_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowPlace, TheLargestMultipleThatFitsWithTheFrame)
{
    const Frame none{}, openbox{25, 1, 1, 1};
    const struct {
        const char *name;
        SDL_Rect area;
        const Frame *frame; // nullptr: not known
        double ratio;
        int scale;
    } cases[] = {
        {"1920x1080 below a panel", {0, 32, 1920, 1048}, &none, 1, 2},
        {"2560x1440, no frame", {0, 0, 2560, 1440}, &none, 1, 3},
        {"2560x1440, a frame not told (twm)", {0, 0, 2560, 1440}, nullptr, 1, 2},
        {"3840x2160, a frame not told", {0, 0, 3840, 2160}, nullptr, 1, 4},
        {"twice fits with openbox's frame", {0, 0, 1300, 1000}, &openbox, 1, 2},
        {"twice fits only without it", {0, 0, 1300, 980}, &openbox, 1, 1},
        {"too narrow for twice", {0, 0, 1200, 1200}, &none, 1, 1},
        {"smaller than the screen", {0, 0, 600, 400}, &none, 1, 1},
        {"Wayland at scale 2", {0, 0, 1000, 820}, nullptr, 2, 3},
        {"Wayland at scale 1.5", {0, 0, 2560, 1440}, nullptr, 1.5, 4},
        {"Wayland at scale 3", {0, 0, 1280, 720}, nullptr, 3, 4},
    };
    for (auto &c : cases)
        EXPECT_EQ(best_scale(c.area, c.frame, c.ratio), c.scale) << c.name;
}

// A frame wider on one side than the other (a window manager's own theme)
// keeps each side where X11 tells it: the window is centred frame and all.
TEST(WindowPlace, TheFrameAsX11TellsIt)
{
    const long extents[4] = {3, 7, 25, 1}; // left, right, top, bottom
    Frame f = frame_of_extents(extents);
    EXPECT_EQ(f.left, 3);
    EXPECT_EQ(f.right, 7);
    EXPECT_EQ(f.top, 25);
    EXPECT_EQ(f.bottom, 1);
}

TEST(WindowPlace, TheWindowsSizeInItsUnits)
{
    const struct {
        int scale;
        double ratio;
        Size size;
    } cases[] = {
        {1, 1, {640, 480}},     {2, 1, {1280, 960}}, {4, 2, {1280, 960}},
        {4, 1.5, {1707, 1280}}, {4, 3, {854, 640}},  {1, 2, {640, 480}},
    };
    for (auto &c : cases) {
        Size s = window_size(c.scale, c.ratio);
        std::string name = std::to_string(c.scale) + " at ratio " + std::to_string(c.ratio);
        EXPECT_EQ(s.w, c.size.w) << name;
        EXPECT_EQ(s.h, c.size.h) << name;
    }
}

TEST(WindowPlace, TheDisplayUnderThePointer)
{
    const SDL_Rect two[] = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    const struct {
        SDL_Point pointer;
        int display;
    } cases[] = {
        {{900, 500}, 0},   {{3000, 700}, 1},  {{1920, 0}, 1},
        {{1919, 1079}, 0}, {{1000, 1200}, 0}, // below the first, beside the second: on none
        {{-5, -5}, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(display_at(c.pointer, two, 2), c.display) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(display_at({10, 10}, nullptr, 0), 0);
}

// Sized again only for another display that SDL can name, the first too.
TEST(WindowPlace, SizedAgainOnAnotherDisplay)
{
    const struct {
        int now, sized_for;
        bool again;
    } cases[] = {
        {0, 1, true},  {1, 0, true},   {2, 1, true},   {0, 0, false},
        {1, 1, false}, {-1, 0, false}, {-1, 1, false},
    };
    for (auto &c : cases)
        EXPECT_EQ(size_again(c.now, c.sized_for), c.again)
            << "on " << c.now << ", sized for " << c.sized_for;
}

} // namespace
