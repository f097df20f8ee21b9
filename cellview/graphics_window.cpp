// The window face: the SDL2 window's life and its events, and the
// framebuffer shown in it on the frame schedule or at once. The driver's
// choice (window_driver), the window's place and size (window_place) and
// what a key press counts as (window_keys) are in files of their own.
#include "graphics_window.h"

#include "display_lost.h"
#include "end_on_signal.h"
#include "window_driver.h"
#include "window_keys.h"
#include "window_place.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

namespace {

// The standard 16-colour palette, as 0xRRGGBB.
const Uint32 PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

using Clock = std::chrono::steady_clock;

// Frames are shown on a fixed schedule of this step, whatever pace the
// display keeps.
const Clock::duration FRAME_TIME = std::chrono::nanoseconds(1000000000 / 60);

// How long a wait for a key goes without a look at the display.
const int LOOK_MS = 100;

struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    bool closed = false;   // closed by the user, or lost with its display
    std::deque<int> keys;  // key presses not yet taken
    Clock::time_point due; // when the next frame is to be shown
    int display = 0;       // the display the window was sized for
    // Till then a move to another display is the window manager's placing.
    Clock::time_point placing;
    bool placed = false; // the placing is over, and was shown
};

Window w;

// The time a window manager takes to place a window just shown; a move
// after it, or after a key, is the user's, and keeps the user's size.
const Clock::duration PLACING_TIME = std::chrono::seconds(2);

bool on_wayland()
{
    return std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
}

// Sizes the window again for the display the window manager put it on. A
// Wayland client cannot move its window: one of a new size is shown anew,
// for the compositor to place it at that size.
void refit_on(int display)
{
    w.display = display;
    if (!fit_window(w.window, display) || !on_wayland())
        return;
    SDL_HideWindow(w.window);
    SDL_ShowWindow(w.window);
}

// While the window manager places the window.
void placed(const SDL_WindowEvent &e)
{
    int display = display_of_event(w.window, e);
    if (size_again(display, w.display))
        refit_on(display);
}

void destroy()
{
    if (display_lost()) {
        // SDL would hide the window first and wait for the server to say it
        // has, which a window already destroyed never does: what SDL holds
        // is left to the end of the program, which follows.
        w = Window{};
        return;
    }
    unwatch_compositor();
    leave_signals();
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

// One press is one key, whatever it types and however long it is held.
// SDL sends a key's text, if it has any, as the very next event: it is
// taken here with its key, so that it is never counted as a key of its own.
void press(const SDL_KeyboardEvent &k)
{
    SDL_Event text;
    bool has_text = SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                    text.type == SDL_TEXTINPUT;
    if (has_text)
        SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    w.placing = Clock::now(); // a key: the user has the window, and its answer is shown
    w.placed = true;
    int key = key_of_press(k.keysym, k.repeat, has_text ? text.text.text : nullptr);
    if (key != NO_KEY)
        w.keys.push_back(key);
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
        if (Clock::now() < w.placing)
            placed(e.window);
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            keep_whole(e.window.data1, e.window.data2);
        // A frame that SDL draws (libdecor's) is redrawn on the window's
        // events, and shows only with the window's next present.
        if (e.window.event != SDL_WINDOWEVENT_MOVED)
            repaint();
        break;
    case SDL_KEYDOWN:
        press(e.key);
        break;
    case SDL_TEXTINPUT:
        if (int key = key_of_text(e.text.text); key != NO_KEY)
            w.keys.push_back(key);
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

// Once the window manager has placed the window, its frame is whole: a
// frame drawn by SDL (libdecor's, on subsurfaces that follow the window's
// own) shows with one present more, should the picture not change.
void settle()
{
    if (w.placed || Clock::now() < w.placing)
        return;
    w.placed = true;
    repaint();
}

// Handles all that the window has sent so far. Once closed SDL is asked no
// more: with the compositor gone, its pump may never return.
void pump()
{
    SDL_Event e;
    while (!w.closed && SDL_PollEvent(&e))
        handle(e);
    settle();
}

// Waits for the next frame's point on the schedule, answering the window
// meanwhile; a close or a key cuts the wait short, so that the key's answer
// follows at once. The schedule is kept, not started again from each
// present, so waits do not add up and each frame meets its refresh; more
// than a frame behind (after a pause, say), it starts again from now. SDL
// waits in whole milliseconds: the last fraction is slept.
void wait_frame_time()
{
    pump(); // a key already sent is answered without the wait
    if (Clock::now() - w.due > FRAME_TIME)
        w.due = Clock::now();
    for (;;) {
        Clock::duration left = w.due - Clock::now();
        if (w.closed || !w.keys.empty() || left <= Clock::duration::zero())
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

// Shows the window sized for its display. Where the window manager puts
// it on another display, it is sized again for that one (see handle);
// where it tells the frame's size only once the window is shown (X11),
// again for that frame.
void show_fitted()
{
    int top = 0, left = 0, bottom = 0, right = 0;
    bool frame_told = SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) == 0;
    w.placing = Clock::now() + PLACING_TIME;
    SDL_ShowWindow(w.window);
    pump(); // shown: the window manager has told the frame's size
    if (frame_told)
        fit_window(w.window, w.display);
}

// Sends the boxes of the framebuffer to the window's texture, each
// palette index as its colour.
bool send(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor, const ScreenArea *areas,
          int count, char *error, int size)
{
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
    return true;
}

// An answer is handed over at once, for the display's next refresh, not
// held behind the refresh that the last frame waits for. Not on Wayland:
// SDL, told so before the window's first frame, has been seen to leave it
// black, and it waits there only for the compositor's word that the last
// frame is shown.
void repaint_at_once()
{
    SDL_RendererInfo info{};
    bool paced = !on_wayland() && SDL_GetRendererInfo(w.renderer, &info) == 0 &&
                 (info.flags & SDL_RENDERER_PRESENTVSYNC);
    if (paced)
        SDL_RenderSetVSync(w.renderer, 0);
    repaint();
    if (paced)
        SDL_RenderSetVSync(w.renderer, 1);
}

} // namespace

bool window_open(const char *title, char *error, int size)
{
    watch_x_errors();
    if (!start_video(error, size)) {
        unwatch_display();
        return false;
    }
    end_on_signal(); // from here on: making the window may wait on the server too
    // Pixels stay square blocks at any size, whatever the user's
    // environment asks of SDL's scaling.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
    // Hidden until it is whole: making the renderer may make the window
    // anew, and a window shown before it would be seen, and could be
    // closed, only to be replaced by one the viewer does not yet watch.
    // At the output's own pixels where it has more than one to a unit of
    // the window's size (a Wayland output of scale 2): drawn at 1x and
    // enlarged by the compositor, the cells' edges would be blended.
    w.window = SDL_CreateWindow(
        title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, SCREEN_W, SCREEN_H,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window)
        return failed("SDL_CreateWindow", error, size);
    // Sized before the renderer is made and the window first shown, so that
    // a compositor places and configures it at that size; placed again once
    // the renderer is made, which may make the window anew and drop its
    // place on another monitor (X11).
    w.display = opening_display();
    fit_window(w.window, w.display);
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!w.renderer)
        return failed("SDL_CreateRenderer", error, size);
    fit_window(w.window, w.display);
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
    SDL_SetTextureScaleMode(w.texture, SDL_ScaleModeNearest);
    watch_display(w.window);
    show_fitted();
    SDL_StartTextInput();
    return true;
}

void window_close()
{
    destroy();
}

void window_set_title(const char *title)
{
    SDL_SetWindowTitle(w.window, title);
}

bool window_present_frame(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor,
                          const ScreenArea *areas, int count, char *error, int size)
{
    wait_frame_time();
    if (w.closed)
        return true;
    if (!send(pixels, bkcolor, areas, count, error, size))
        return false;
    w.due += FRAME_TIME;
    // With a key waiting its answer comes next, at once, and shows this
    // frame with it: two presents in a row would wait a refresh between.
    if (w.keys.empty())
        repaint();
    return true;
}

bool window_present_answer(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor,
                           const ScreenArea *areas, int count, char *error, int size)
{
    if (w.closed)
        return true;
    if (!send(pixels, bkcolor, areas, count, error, size))
        return false;
    repaint_at_once();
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
    // Not every SDL tells of a lost display by an event: it is looked at
    // between waits too.
    while (!w.closed && w.keys.empty()) {
        if (SDL_WaitEventTimeout(&e, LOOK_MS))
            handle(e);
        else if (display_lost())
            w.closed = true;
        settle();
    }
    if (w.closed)
        return 0;
    int key = w.keys.front();
    w.keys.pop_front();
    w.due = Clock::now(); // what the key brings is shown at once, the frames after on schedule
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
