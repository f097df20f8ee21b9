// The window face's answer to a key, on an Xvfb of the test's own, with
// every present counted on its way to SDL: a frame due while a key waits is
// not presented on its own, and the answer that follows (the prompt drawn
// before a wait for a key) goes out in one present, so that no refresh
// passes between the key and its answer.
#include "graphics.h"
#include "xvfb.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {
int presents = 0;
} // namespace

// Comes before SDL's in the link: counts, then presents.
extern "C" void SDL_RenderPresent(SDL_Renderer *renderer)
{
    using Present = void (*)(SDL_Renderer *);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    presents++;
    real(renderer);
}

namespace {

void push_key(SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

TEST(WindowAnswer, AKeyIsAnsweredInOnePresent)
{
    pid_t xvfb = -1;
    std::string display = start_xvfb("800x600x24", &xvfb);
    if (display.empty())
        GTEST_SKIP() << "needs Xvfb, which did not start";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), 0);

    const struct {
        const char *name;
        int frames_before; // shown before the key, each on the schedule
    } cases[] = {{"a frame just shown", 1}, {"a frame due now", 0}};
    int colour = 1; // each drawing in a colour new to its pixels, so that it is sent
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < c.frames_before; n++) {
            putpixel(n, 0, colour++);
            EXPECT_EQ(kbhit(), 0);
        }
        presents = 0;
        push_key(SDLK_SPACE);
        putpixel(10, 10, colour++); // the frame the key comes in
        EXPECT_EQ(kbhit(), 1);
        EXPECT_EQ(presents, 0) << "the frame went out before the key's answer";
        EXPECT_EQ(getch(), 0); // space gives no text here: a key of code 0
        setfillstyle(SOLID_FILL, colour++);
        bar(130, 415, 500, 422); // the prompt
        push_key(SDLK_x);        // answered in turn
        EXPECT_EQ(getch(), 0);
        EXPECT_EQ(presents, 1) << "frame and prompt shown in one present";
    }
    closegraph();
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
}

} // namespace
