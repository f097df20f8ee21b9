// The window face when the video system cannot start, or the window cannot
// be made: a nonzero code, SDL's own text for it (or what the viewer found),
// and nothing left open.
#include "graphics.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// The SDL call made to fail, and SDL's text for it then.
const char *fail_call = nullptr;
const char *fail_text = "";

bool failing(const char *call)
{
    if (!fail_call || std::strcmp(call, fail_call) != 0)
        return false;
    if (*fail_text)
        SDL_SetError("%s", fail_text);
    else
        SDL_ClearError();
    return true;
}

template <typename F> F real(const char *call)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, call));
}

} // namespace

// The graphics layer's calls into SDL come here first (the program's own
// definitions win over the library's); each goes on to SDL's unless it is
// the one to fail.
extern "C" SDL_Window *SDL_CreateWindow(const char *title, int x, int y, int w, int h, Uint32 flags)
{
    using F = SDL_Window *(*)(const char *, int, int, int, int, Uint32);
    return failing("SDL_CreateWindow") ? nullptr
                                       : real<F>("SDL_CreateWindow")(title, x, y, w, h, flags);
}

extern "C" SDL_Renderer *SDL_CreateRenderer(SDL_Window *window, int index, Uint32 flags)
{
    using F = SDL_Renderer *(*)(SDL_Window *, int, Uint32);
    return failing("SDL_CreateRenderer") ? nullptr
                                         : real<F>("SDL_CreateRenderer")(window, index, flags);
}

extern "C" SDL_Texture *SDL_CreateTexture(SDL_Renderer *renderer, Uint32 format, int access, int w,
                                          int h)
{
    using F = SDL_Texture *(*)(SDL_Renderer *, Uint32, int, int, int);
    return failing("SDL_CreateTexture")
               ? nullptr
               : real<F>("SDL_CreateTexture")(renderer, format, access, w, h);
}

namespace {

// Each thing the window needs failing in turn on SDL's dummy display,
// which needs no server: its text told, or the call named when SDL gives
// none, and SDL closed again. Nothing failing, the window opens.
TEST(GraphicsStart, AFailureToMakeTheWindowIsToldAndLeavesNothingOpen)
{
    const struct {
        const char *call, *text, *says;
    } cases[] = {
        {"SDL_CreateWindow", "no window today", "no window today"},
        {"SDL_CreateRenderer", "no renderer today", "no renderer today"},
        {"SDL_CreateTexture", "no texture today", "no texture today"},
        {"SDL_CreateTexture", "", "SDL_CreateTexture failed"},
        {nullptr, "", nullptr},
    };
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call ? c.call : "nothing failing");
        fail_call = c.call;
        fail_text = c.text;
        int driver = 0, mode = 0;
        initgraph(&driver, &mode, "");
        int code = graphresult();
        if (!c.says) {
            EXPECT_EQ(code, 0) << grapherrormsg(code);
            EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
            closegraph();
        } else {
            EXPECT_NE(code, 0);
            EXPECT_STREQ(grapherrormsg(code), c.says);
        }
        EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL left running";
    }
    fail_call = nullptr;
    unsetenv("SDL_RENDER_DRIVER");
}

} // namespace
