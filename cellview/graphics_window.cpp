// The window face: the framebuffer shown through SDL2 in a window titled
// "Biotessa", and the keys typed into that window.
#include "graphics_window.h"

#include "display_lost.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

namespace {

// The standard 16-colour palette, as 0xRRGGBB.
const Uint32 PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

using Clock = std::chrono::steady_clock;

// Each frame stands at least this long, whatever pace the display keeps.
const Clock::duration FRAME_TIME = std::chrono::nanoseconds(1000000000 / 60);

struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    bool closed = false;     // closed by the user, or lost with its display
    std::deque<int> keys;    // key presses not yet taken
    Clock::time_point shown; // when the last frame was presented
};

Window w;

void destroy()
{
    if (w.texture)
        SDL_DestroyTexture(w.texture);
    if (w.renderer)
        SDL_DestroyRenderer(w.renderer);
    if (w.window)
        SDL_DestroyWindow(w.window);
    w = Window{};
    SDL_Quit();
    unwatch_display();
}

void repaint()
{
    if (w.closed)
        return;
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

// A window manager keeps the window at its minimum size; without one (or
// with one that ignores it) the window is set back to it. Until it is, the
// picture is shown whole, scaled down, rather than cropped to its middle.
void keep_whole(int width, int height)
{
    bool small = width < SCREEN_W || height < SCREEN_H;
    SDL_RenderSetIntegerScale(w.renderer, small ? SDL_FALSE : SDL_TRUE);
    if (small)
        SDL_SetWindowSize(w.window, std::max(width, SCREEN_W), std::max(height, SCREEN_H));
}

bool is_modifier(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// Whether SDL will follow this key press with a text event, which then
// carries the key: the text knows about Shift, Caps Lock and the layout.
bool gives_text(const SDL_Keysym &k)
{
    if (k.mod & (KMOD_CTRL | KMOD_LALT | KMOD_GUI))
        return false;
    if (k.sym >= 0x20 && k.sym < 0x7f)
        return true;
    bool keypad_text = (k.sym >= SDLK_KP_1 && k.sym <= SDLK_KP_PERIOD) ||
                       (k.sym >= SDLK_KP_DIVIDE && k.sym <= SDLK_KP_PLUS);
    return keypad_text && (k.mod & KMOD_NUM);
}

// The code of a key press that gives no text.
int key_code(const SDL_Keysym &k)
{
    if (k.sym >= 0x20 && k.sym < 0x7f && (k.mod & KMOD_CTRL))
        return k.sym & 0x1f;
    switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return '\r';
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return '\t';
    case SDLK_DELETE:
        return 127;
    default:
        return 0;
    }
}

void handle(const SDL_Event &e)
{
    display_event(e);
    if (display_lost())
        w.closed = true;
    switch (e.type) {
    case SDL_QUIT:
        w.closed = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            w.closed = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            keep_whole(e.window.data1, e.window.data2);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            repaint();
        break;
    case SDL_TEXTINPUT: {
        unsigned char c = static_cast<unsigned char>(e.text.text[0]);
        if (c)
            w.keys.push_back(c < 0x80 ? c : 0); // one key a text; others than ASCII give 0
        break;
    }
    case SDL_KEYDOWN:
        if (!is_modifier(e.key.keysym.sym) && !gives_text(e.key.keysym))
            w.keys.push_back(key_code(e.key.keysym));
        break;
    default:
        break;
    }
}

// SDL's text for the last failure, or that `what` failed when it has none.
void sdl_error(const char *what, char *error, int size)
{
    std::snprintf(error, static_cast<size_t>(size), "%s", SDL_GetError());
    if (!error[0])
        std::snprintf(error, static_cast<size_t>(size), "%s failed", what);
}

bool failed(const char *what, char *error, int size)
{
    sdl_error(what, error, size);
    destroy();
    return false;
}

// Handles all that the window has sent so far.
void pump()
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
}

// The drivers tried when the user names none, each only where the
// environment names its display: so Wayland's library is never woken (and
// never complains on standard error) without a Wayland session, and SDL's
// invisible offscreen driver is never taken.
struct Driver {
    const char *name;
    const char *variable;
    const char *cannot;     // the reason when SDL cannot reach the display
    bool needs_runtime_dir; // a relative display name lies in XDG_RUNTIME_DIR
};
const Driver DRIVERS[] = {
    {"x11", "DISPLAY", "cannot open display", false},
    {"wayland", "WAYLAND_DISPLAY", "cannot connect to Wayland display", true},
};

const char *variable(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Starts SDL's video on one driver, or writes why it did not start, naming
// its display. SDL says "x11 not available" when it could not reach the
// display at all.
bool try_driver(const Driver &d, const char *display, char *why, int size)
{
    if (d.needs_runtime_dir && display[0] != '/' && !variable("XDG_RUNTIME_DIR")) {
        // libwayland would find no socket, and say so on standard error itself.
        std::snprintf(why, static_cast<size_t>(size), "%s \"%s\": XDG_RUNTIME_DIR is not set",
                      d.cannot, display);
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, d.name);
    if (SDL_Init(SDL_INIT_VIDEO) == 0)
        return true;
    char unreached[64];
    std::snprintf(unreached, sizeof unreached, "%s not available", d.name);
    if (std::strcmp(SDL_GetError(), unreached) == 0)
        std::snprintf(why, static_cast<size_t>(size), "%s \"%s\"", d.cannot, display);
    else
        std::snprintf(why, static_cast<size_t>(size), "display \"%s\": %s", display,
                      SDL_GetError());
    SDL_Quit();
    return false;
}

// Starts SDL's video on the first driver that works. On failure `error`
// holds the reason of each driver tried, or SDL's text for the user's own
// SDL_VIDEODRIVER.
bool start_video(char *error, int size)
{
    if (variable("SDL_VIDEODRIVER"))
        return SDL_Init(SDL_INIT_VIDEO) == 0 || failed("SDL_Init", error, size);
    std::string reasons;
    for (const Driver &d : DRIVERS) {
        const char *display = variable(d.variable);
        char why[256];
        if (!display)
            continue;
        if (try_driver(d, display, why, sizeof why))
            return true;
        reasons += (reasons.empty() ? "" : "; ") + std::string(why);
    }
    if (reasons.empty())
        reasons = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::snprintf(error, static_cast<size_t>(size), "%s", reasons.c_str());
    return false;
}

// Lets the frame on show stand its time, answering the window meanwhile;
// a close cuts the wait short. SDL waits in whole milliseconds: the last
// fraction of one is slept.
void wait_frame_time()
{
    for (;;) {
        Clock::duration left = w.shown + FRAME_TIME - Clock::now();
        if (w.closed || left <= Clock::duration::zero())
            return;
        auto ms = std::chrono::floor<std::chrono::milliseconds>(left).count();
        if (ms == 0) {
            std::this_thread::sleep_for(left);
            return;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(ms)))
            handle(e);
    }
}

} // namespace

bool window_open(char *error, int size)
{
    watch_x_errors();
    if (!start_video(error, size)) {
        unwatch_display();
        return false;
    }
    w.window = SDL_CreateWindow("Biotessa", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                SCREEN_W, SCREEN_H, SDL_WINDOW_RESIZABLE);
    if (!w.window)
        return failed("SDL_CreateWindow", error, size);
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!w.renderer)
        return failed("SDL_CreateRenderer", error, size);
    // Set once the renderer is made: a minimum set before never reaches the
    // window manager (making the renderer may make the window anew).
    SDL_SetWindowMinimumSize(w.window, SCREEN_W, SCREEN_H);
    // A resized window shows the picture at a whole multiple, in proportion.
    if (SDL_RenderSetLogicalSize(w.renderer, SCREEN_W, SCREEN_H) != 0 ||
        SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE) != 0)
        return failed("SDL_RenderSetLogicalSize", error, size);
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  SCREEN_W, SCREEN_H);
    if (!w.texture)
        return failed("SDL_CreateTexture", error, size);
    SDL_StartTextInput();
    watch_display(w.window);
    return true;
}

void window_close()
{
    destroy();
}

bool window_present(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor,
                    const ScreenArea *areas, int count, char *error, int size)
{
    if (w.closed)
        return true;
    wait_frame_time();
    if (w.closed)
        return true;
    Uint32 lut[16];
    for (int i = 0; i < 16; i++)
        lut[i] = 0xFF000000u | PALETTE[i];
    lut[0] = 0xFF000000u | PALETTE[bkcolor & 15];
    for (int k = 0; k < count; k++) {
        const ScreenArea &area = areas[k];
        SDL_Rect rect = {area.left, area.top, area.right - area.left + 1,
                         area.bottom - area.top + 1};
        void *data;
        int pitch;
        if (SDL_LockTexture(w.texture, &rect, &data, &pitch) != 0) {
            sdl_error("SDL_LockTexture", error, size);
            return false;
        }
        for (int y = 0; y < rect.h; y++) {
            Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(data) + y * pitch);
            const unsigned char *from = &pixels[area.top + y][area.left];
            for (int x = 0; x < rect.w; x++)
                row[x] = lut[from[x] & 15];
        }
        SDL_UnlockTexture(w.texture);
    }
    w.shown = Clock::now();
    repaint();
    return true;
}

int window_kbhit()
{
    pump();
    return w.closed || !w.keys.empty();
}

// After a close every call answers at once with a key that is not 's'.
int window_getch()
{
    pump();
    SDL_Event e;
    while (!w.closed && w.keys.empty()) {
        if (SDL_WaitEvent(&e))
            handle(e);
        else
            w.closed = true; // the event queue is gone: nothing more will come
    }
    if (w.closed)
        return 0;
    int key = w.keys.front();
    w.keys.pop_front();
    return key;
}

bool window_alive()
{
    pump();
    return !w.closed;
}

const char *window_lost()
{
    return display_lost();
}
