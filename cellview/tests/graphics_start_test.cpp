// The window face when the video system cannot start: a nonzero code, SDL's
// own text for it (or what the viewer found), and nothing left open.
#include "graphics.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Case {
    const char *name;
    const char *videodriver; // nullptr: not set, so our own choice of drivers applies
    const char *in_text;     // what SDL's text names
};

// Without a display, no driver is tried; SDL's invisible fallback must not
// be taken. A driver named in the environment is honoured.
const Case CASES[] = {
    {"no display", nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    {"unknown driver asked for", "nosuchdriver", "nosuchdriver"},
};

TEST(GraphicsStart, FailureGivesACodeAndSdlsText)
{
    for (const Case &c : CASES) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (c.videodriver)
            setenv("SDL_VIDEODRIVER", c.videodriver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");

        int driver = 0, mode = 0;
        initgraph(&driver, &mode, "");
        setgraphmode(VGAHI);
        int code = graphresult();
        EXPECT_NE(code, 0) << c.name;
        std::string sdl_text = grapherrormsg(code); // kept through setgraphmode's own failure
        EXPECT_NE(sdl_text.find(c.in_text), std::string::npos) << c.name << ": " << sdl_text;
        EXPECT_EQ(graphresult(), 0) << c.name << ": reading the code clears it";
        EXPECT_EQ(SDL_WasInit(0), 0u) << c.name << ": SDL left running";
        closegraph(); // harmless after a failed start
    }
}

} // namespace
