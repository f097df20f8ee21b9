// The choice of SDL's video driver: X11 or Wayland as the environment
// names their displays, told apart before SDL is asked, so that Wayland's
// library is never woken (and never complains on standard error) without
// a Wayland session, and SDL's invisible offscreen driver is never taken.
#include "window_driver.h"

#include "shown.h"

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Driver {
    const char *name;
    const char *variable;
    const char *cannot;     // the reason when SDL cannot reach the display
    bool needs_runtime_dir; // a relative display name lies in XDG_RUNTIME_DIR
};
const Driver X11 = {"x11", "DISPLAY", "cannot open display", false};
const Driver WAYLAND = {"wayland", "WAYLAND_DISPLAY", "cannot connect to Wayland display", true};

// SDL 3's hint, which SDL 2 has not.
const char *const SCALE_TO_DISPLAY = "SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY";

const char *variable(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// libwayland finds no socket of a relative name without XDG_RUNTIME_DIR,
// and says so on standard error itself.
bool reachable(const Driver &d, const char *display)
{
    return !d.needs_runtime_dir || display[0] == '/' || variable("XDG_RUNTIME_DIR");
}

// Whether a file of libdecor's plugins is in `dir`: libdecor draws a
// window's frame with one, and with none leaves the window bare.
bool has_plugin(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent *e = readdir(d)) {
        size_t n = std::strlen(e->d_name);
        found = found || (n > 3 && std::strcmp(e->d_name + n - 3, ".so") == 0);
    }
    closedir(d);
    return found;
}

// Where libdecor looks for its plugins: LIBDECOR_PLUGIN_DIR, or a folder
// beside the library itself. "" without libdecor.
std::string plugin_dir()
{
    if (const char *dir = variable("LIBDECOR_PLUGIN_DIR"))
        return dir;
    void *lib = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return "";
    std::string dir;
    link_map *map = nullptr;
    if (dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        dir = map->l_name;
        dir = dir.substr(0, dir.rfind('/') + 1) + "libdecor/plugins-1";
    }
    dlclose(lib);
    return dir;
}

void on_global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (draws_frames(interface))
        *static_cast<bool *>(data) = true;
}

void on_global_remove(void *, wl_registry *, uint32_t) {}

// Whether a window on the Wayland display gets a frame: drawn by the
// compositor (sway, KDE), or by libdecor's plugin (weston, GNOME). False
// where the display cannot be reached.
bool wayland_frames(const char *display)
{
    wl_display *d = wl_display_connect(display);
    if (!d)
        return false;
    bool draws = false;
    static const wl_registry_listener listener = {on_global, on_global_remove};
    wl_registry *registry = wl_display_get_registry(d);
    wl_registry_add_listener(registry, &listener, &draws);
    wl_display_roundtrip(d);
    wl_registry_destroy(registry);
    wl_display_disconnect(d);
    return draws || has_plugin(plugin_dir());
}

// Starts SDL's video on one driver, or writes why it did not start, naming
// its display. SDL says "x11 not available" when it could not reach the
// display at all.
bool try_driver(const Driver &d, const char *display, char *why, int size)
{
    if (!reachable(d, display)) {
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

} // namespace

bool draws_frames(const char *interface)
{
    return std::strcmp(interface, "zxdg_decoration_manager_v1") == 0 ||
           std::strcmp(interface, "org_kde_kwin_server_decoration_manager") == 0;
}

// Wayland first where its window gets a frame, else X11 first: a window
// with no title bar cannot be moved, nor closed but by a key. Wayland with
// no frame, the last choice, is told in one line.
bool start_video(char *error, int size)
{
    // SDL 3 under SDL 2 (sdl2-compat) counts a Wayland window's size in the
    // output's pixels unless told not to, and rounds a window that is no
    // whole number of the output's units (at scale 3 or 1.5) a column
    // short. In the compositor's units, as SDL 2 itself counts, the picture
    // is whole. The user's own value in the environment stands.
    if (!std::getenv(SCALE_TO_DISPLAY))
        SDL_SetHintWithPriority(SCALE_TO_DISPLAY, "0", SDL_HINT_OVERRIDE);
    if (variable("SDL_VIDEODRIVER")) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0)
            return true;
        std::snprintf(error, static_cast<size_t>(size), "%s",
                      SDL_GetError()[0] ? SDL_GetError() : "SDL_Init failed");
        SDL_Quit();
        return false;
    }
    const char *wayland = variable(WAYLAND.variable);
    bool framed = wayland && reachable(WAYLAND, wayland) && wayland_frames(wayland);
    const Driver *order[] = {framed ? &WAYLAND : &X11, framed ? &X11 : &WAYLAND};
    std::string reasons;
    for (const Driver *d : order) {
        const char *display = variable(d->variable);
        char why[256];
        if (!display)
            continue;
        // With no plugin libdecor draws nothing, and SDL 3 has been seen to
        // wait for ever in libdecor's dispatch for the window's first
        // configure, the window never shown. SDL's own xdg-shell gives the
        // same bare window without that wait.
        if (d == &WAYLAND && !framed)
            SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
        if (try_driver(*d, display, why, sizeof why)) {
            if (d == &WAYLAND && !framed)
                std::fprintf(stderr,
                             "cellview: the window has no frame on Wayland display \"%s\": "
                             "the package libdecor-0-plugin-1-cairo draws one\n",
                             shown_text(display).c_str());
            return true;
        }
        reasons += (reasons.empty() ? "" : "; ") + std::string(why);
    }
    if (reasons.empty())
        reasons = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::snprintf(error, static_cast<size_t>(size), "%s", reasons.c_str());
    return false;
}
