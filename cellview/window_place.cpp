#include "window_place.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <vector>

Frame frame_of_extents(const long extents[4])
{
    return {static_cast<int>(extents[2]), static_cast<int>(extents[0]),
            static_cast<int>(extents[3]), static_cast<int>(extents[1])};
}

int display_at(SDL_Point pointer, const SDL_Rect *bounds, int count)
{
    for (int d = 0; d < count; d++)
        if (SDL_PointInRect(&pointer, &bounds[d]))
            return d;
    return 0;
}

int best_scale(const SDL_Rect &area, const Frame *frame, double ratio)
{
    Frame unknown;
    unknown.top = UNKNOWN_FRAME_ROWS;
    const Frame &f = frame ? *frame : unknown;
    int by_width = static_cast<int>((area.w - f.left - f.right) * ratio) / SCREEN_W;
    int by_height = static_cast<int>((area.h - f.top - f.bottom) * ratio) / SCREEN_H;
    return std::max(1, std::min(by_width, by_height));
}

Size window_size(int scale, double ratio)
{
    int width = static_cast<int>(std::ceil(scale * SCREEN_W / ratio));
    int height = static_cast<int>(std::ceil(scale * SCREEN_H / ratio));
    return {std::max(width, SCREEN_W), std::max(height, SCREEN_H)};
}

bool size_again(int now, int sized_for)
{
    return now >= 0 && now != sized_for;
}

namespace {

// The output's pixels to a unit of the window's size.
double pixel_ratio(SDL_Window *window)
{
    int window_w = 0, window_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(window, &window_w, &window_h);
    SDL_GetWindowSizeInPixels(window, &pixels_w, &pixels_h);
    return window_w > 0 && pixels_w > window_w ? static_cast<double>(pixels_w) / window_w : 1;
}

// The frame the X11 window manager reports around the window, read from
// the window itself: SDL hears of it only in an event, which may come
// after the look. False where the manager reports none (twm), or none yet;
// without a window manager there is no frame.
bool x11_frame(const SDL_SysWMinfo &info, Frame *frame)
{
    Display *d = info.info.x11.display;
    XWindowAttributes root{};
    if (XGetWindowAttributes(d, DefaultRootWindow(d), &root) &&
        !(root.all_event_masks & SubstructureRedirectMask)) {
        *frame = Frame{};
        return true;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool known = XGetWindowProperty(
                     d, info.info.x11.window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4,
                     False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
                 type == XA_CARDINAL && format == 32 && count == 4;
    if (known) {
        *frame = frame_of_extents(reinterpret_cast<const long *>(data));
    }
    if (data)
        XFree(data);
    return known;
}

// The window's frame, or false where it cannot be known (on Wayland before
// the window is shown).
bool window_frame(SDL_Window *window, Frame *frame)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        return x11_frame(info, frame);
    return SDL_GetWindowBordersSize(window, &frame->top, &frame->left, &frame->bottom,
                                    &frame->right) == 0;
}

} // namespace

int opening_display()
{
    SDL_Point pointer = {0, 0};
    SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
    std::vector<SDL_Rect> bounds(static_cast<size_t>(std::max(SDL_GetNumVideoDisplays(), 0)));
    for (size_t d = 0; d < bounds.size(); d++)
        if (SDL_GetDisplayBounds(static_cast<int>(d), &bounds[d]) != 0)
            bounds[d] = SDL_Rect{};
    return display_at(pointer, bounds.data(), static_cast<int>(bounds.size()));
}

bool fit_window(SDL_Window *window, int display)
{
    double ratio = pixel_ratio(window);
    SDL_Rect area;
    int scale = 1;
    Frame frame;
    if (SDL_GetDisplayUsableBounds(display, &area) == 0)
        scale = best_scale(area, window_frame(window, &frame) ? &frame : nullptr, ratio);
    Size size = window_size(scale, ratio);
    Size was;
    SDL_GetWindowSize(window, &was.w, &was.h);
    SDL_SetWindowSize(window, size.w, size.h);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    return size.w != was.w || size.h != was.h;
}

// SDL 2.26 says the window is on another display with an event of its
// own; later versions say only that it moved (on X11), and where it is now
// must be asked.
int display_of_event(SDL_Window *window, const SDL_WindowEvent &e)
{
    if (e.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
        return e.data1;
    if (e.event == SDL_WINDOWEVENT_MOVED)
        return SDL_GetWindowDisplayIndex(window);
    return -1;
}
