#include "display_lost.h"

#include "shown.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

struct Watch {
    Display *x = nullptr;
    Display *own = nullptr; // a connection of the viewer's own, told of the window's end
    ::Window window = 0;
    wl_display *wayland = nullptr;
    char name[128] = "";    // the display, as the messages name it
    char why[320] = "";     // what was lost, once it is
    char x_error[320] = ""; // the first X error not yet looked into
    XErrorHandler old_error = nullptr;
    XIOErrorHandler old_io = nullptr;
    struct sigaction old_pipe = {};
};

Watch watch;

// SDL 3 can be caught looping inside its event pump once the compositor is
// gone (its decorations' dispatch retries for ever on the broken
// connection), never to come back and tell it. A thread of the viewer's own
// sees the socket hang up, outside SDL, and tells it then.
struct Guard {
    pthread_t thread;
    bool running = false;
    int fd = -1;            // the Wayland connection's
    int stop[2] = {-1, -1}; // written to end the guard
    char name[128] = "";
};

Guard guard;
// Whoever tells the compositor's loss first, the guard or the viewer's own
// look at the display, tells it alone.
std::atomic<bool> compositor_told{false};

void *guard_compositor(void *)
{
    pollfd fds[2] = {{guard.fd, 0, 0}, {guard.stop[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[1].revents || !(fds[0].revents & (POLLHUP | POLLERR)))
        return nullptr;
    if (compositor_told.exchange(true))
        return nullptr;
    std::fflush(stdout);
    std::fprintf(stderr, "cellview: lost the connection to Wayland display \"%s\"\n",
                 shown_text(guard.name).c_str());
    _exit(1);
}

void start_guard(wl_display *display, const char *name)
{
    compositor_told = false;
    guard.fd = wl_display_get_fd(display);
    std::snprintf(guard.name, sizeof guard.name, "%s", name);
    if (pipe(guard.stop) != 0)
        return;
    guard.running = pthread_create(&guard.thread, nullptr, guard_compositor, nullptr) == 0;
    if (!guard.running) {
        close(guard.stop[0]);
        close(guard.stop[1]);
    }
}

// The first loss is the one told.
void lose(const char *what, const char *name, const char *detail = "")
{
    if (!watch.why[0])
        std::snprintf(watch.why, sizeof watch.why, "%s \"%s\"%s", what, name, detail);
}

// Whether the compositor has gone. libwayland notes the loss only once a
// read finds the socket closed, not when a write fails with EPIPE; SDL 3
// may take that write's failure for the end first and send its quit event
// while the connection still shows no error. The socket itself knows.
bool compositor_hung_up()
{
    if (wl_display_get_error(watch.wayland) != 0)
        return true;
    pollfd fd = {wl_display_get_fd(watch.wayland), 0, 0};
    return poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR));
}

// The compositor found gone by the viewer's own look. Should the guard have
// told it already, it is ending the program: nothing more is to be done.
void compositor_gone()
{
    if (watch.why[0])
        return;
    if (compositor_told.exchange(true))
        for (;;)
            pause();
    lose("lost the connection to Wayland display", watch.name);
}

// Called inside Xlib, which allows no request here: the error is only noted.
int on_x_error(Display *d, XErrorEvent *e)
{
    bool on_window = e->error_code == BadWindow || e->error_code == BadDrawable;
    if (on_window && e->resourceid == watch.window) {
        lose("the window was destroyed on display", DisplayString(d));
        return 0;
    }
    if (!watch.x_error[0]) {
        char text[128];
        XGetErrorText(d, e->error_code, text, sizeof text);
        std::snprintf(watch.x_error, sizeof watch.x_error, "display \"%s\": X error %s",
                      DisplayString(d), text);
    }
    return 0;
}

// Xlib ends the program whatever this does, so it ends it itself, after
// its own one line: no call may touch the display again.
int on_x_io_error(Display *d)
{
    std::fprintf(stderr, "cellview: lost the connection to display \"%s\"\n",
                 shown_text(DisplayString(d)).c_str());
    std::fflush(stdout);
    _exit(1);
}

// A client killed has its window destroyed with it: its connection gone
// is what is told then, by the handler, when a round trip finds it so.
void destroyed()
{
    XSync(watch.x, False);
    lose("the window was destroyed on display", watch.name);
}

// What the viewer's own connection has heard so far.
void hear_of_destroy()
{
    while (!watch.why[0] && watch.own && XPending(watch.own)) {
        XEvent x;
        XNextEvent(watch.own, &x);
        if (x.type == DestroyNotify && x.xdestroywindow.window == watch.window)
            destroyed();
    }
}

} // namespace

// Before SDL starts: SDL keeps the handlers it finds, calls them from its
// own, and puts them back before it closes the display, so that errors
// still on their way then reach them too.
//
// A server that dies may close the connection between a read of Xlib's and
// its next write: that write must fail with EPIPE, which Xlib hands to
// on_x_io_error, rather than end the viewer by SIGPIPE without a word.
void watch_x_errors()
{
    watch = Watch{};
    watch.old_error = XSetErrorHandler(on_x_error);
    watch.old_io = XSetIOErrorHandler(on_x_io_error);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &watch.old_pipe);
}

void watch_display(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return;
    if (info.subsystem == SDL_SYSWM_X11) {
        watch.x = info.info.x11.display;
        watch.window = info.info.x11.window;
        std::snprintf(watch.name, sizeof watch.name, "%s", DisplayString(watch.x));
        // DestroyNotify comes only as the X event itself, and not every SDL
        // passes it on (SDL 3's SDL 2 interface does not): a connection of
        // the viewer's own hears of it whatever SDL does.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        watch.own = XOpenDisplay(watch.name);
        if (watch.own) {
            XSelectInput(watch.own, watch.window, StructureNotifyMask);
            XFlush(watch.own);
        }
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        watch.wayland = info.info.wl.display;
        const char *name = std::getenv("WAYLAND_DISPLAY");
        std::snprintf(watch.name, sizeof watch.name, "%s", name && *name ? name : "wayland-0");
        start_guard(watch.wayland, watch.name);
    }
}

void unwatch_compositor()
{
    if (!guard.running)
        return;
    char stop = 0;
    if (write(guard.stop[1], &stop, 1) == 1)
        pthread_join(guard.thread, nullptr);
    close(guard.stop[0]);
    close(guard.stop[1]);
    guard = Guard{};
}

void unwatch_display()
{
    unwatch_compositor();
    if (watch.own && !watch.why[0])
        XCloseDisplay(watch.own);
    XSetErrorHandler(watch.old_error);
    XSetIOErrorHandler(watch.old_io);
    sigaction(SIGPIPE, &watch.old_pipe, nullptr);
    watch = Watch{};
}

// SDL tells a Wayland connection that broke by a quit event alone, as it
// tells Ctrl-C; only the connection knows which it was.
void display_event(const SDL_Event &e)
{
    if (e.type == SDL_QUIT && watch.wayland && compositor_hung_up())
        compositor_gone();
    if (e.type == SDL_SYSWMEVENT && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent &x = e.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == watch.window)
            destroyed();
    }
}

// An error on a drawable of the window's (GLX's, say) most often means the
// window is gone: asking the server about it tells, outside the handler.
const char *display_lost()
{
    hear_of_destroy();
    // Not every SDL sends even the quit event when the compositor goes.
    if (!watch.why[0] && watch.wayland && compositor_hung_up())
        compositor_gone();
    if (!watch.why[0] && watch.x_error[0]) {
        // The error may be one of the destroy's: the server, asked, tells.
        if (watch.own) {
            XSync(watch.own, False);
            hear_of_destroy();
        }
        XWindowAttributes attributes;
        if (!watch.why[0] && watch.x && !XGetWindowAttributes(watch.x, watch.window, &attributes))
            lose("the window was destroyed on display", watch.name);
        if (!watch.why[0])
            std::snprintf(watch.why, sizeof watch.why, "%s", watch.x_error);
    }
    return watch.why[0] ? watch.why : nullptr;
}
