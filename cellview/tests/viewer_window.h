#pragma once
// The window tests' session: an Xvfb of their own, the real viewer started
// in it, keys typed with xdotool, and the window read back with
// ImageMagick's import as an RGB picture.

#include "arg_list.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h> // last: its macros would clash with the headers above
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#ifndef TEST_PROGRAM
#error "TEST_PROGRAM must name the built cellview"
#endif
// The built program the session runs.
const char *const VIEWER = TEST_PROGRAM;

using Clock = std::chrono::steady_clock;

const unsigned PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
const int BACKGROUND = 8; // what index 0 shows in the viewer
const unsigned char STOP = 0x32;

inline unsigned shown(int index)
{
    return PALETTE[index == 0 ? BACKGROUND : index];
}

// The longest the viewer may take to end once asked or once its display
// is gone. Loose: a loaded machine takes seconds to end a window, while the
// waits once seen were for ever.
inline constexpr auto ENDS_AT_ONCE = std::chrono::seconds(10);

inline void pause_a_moment()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// ---- processes ----

// `group`: in a process group of its own, to be stopped with all it starts.
inline pid_t spawn(std::vector<std::string> argv, const std::string &dir, const std::string &out,
                   bool group = false)
{
    std::vector<char *> args = arg_list(argv);
    pid_t pid = fork();
    if (pid == 0) {
        if (group)
            setpgid(0, 0);
        // Ctrl-C as from a terminal, even where the tests were started in
        // the background of a script, which ignores it.
        signal(SIGINT, SIG_DFL);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(127);
        int fd = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The exit status, 128 + the signal's number when a signal ended it (as a
// shell tells it: 141 is SIGPIPE, 139 SIGSEGV), or -1 when the process is
// still running after `seconds`.
inline int wait_exit(pid_t pid, double seconds)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pause_a_moment();
    } while (Clock::now() < end);
    return -1;
}

inline void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (wait_exit(pid, 5) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

inline std::string output_of(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

inline bool on_path(const char *program)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The programs the session needs that are not on PATH, named for the user,
// or "" when all are there.
inline std::string missing_tools()
{
    const std::pair<const char *, const char *> tools[] = {
        {"Xvfb", "Xvfb"}, {"xdotool", "xdotool"}, {"import", "ImageMagick's import"}};
    std::string missing;
    for (auto [program, name] : tools)
        if (!on_path(program))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

// ---- images ----

// A picture of the window, read back from the X server.
struct RgbImage {
    int w = 0, h = 0;
    std::vector<unsigned> rgb; // 0xRRGGBB a pixel
    unsigned at(int x, int y) const
    {
        return rgb[static_cast<size_t>(y) * w + x];
    }
    bool operator==(const RgbImage &o) const
    {
        return w == o.w && h == o.h && rgb == o.rgb;
    }
};

// A binary PPM, 8 or 16 bits a sample (import writes 16 when it likes).
inline RgbImage read_ppm(const std::string &path)
{
    RgbImage img;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> img.w >> img.h >> max;
    in.get();
    if (magic != "P6" || img.w <= 0 || img.h <= 0 || max <= 0)
        return RgbImage{};
    int bytes = max > 255 ? 2 : 1;
    std::vector<unsigned char> data(static_cast<size_t>(img.w) * img.h * 3 * bytes);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size())))
        return RgbImage{};
    img.rgb.resize(static_cast<size_t>(img.w) * img.h);
    for (size_t i = 0; i < img.rgb.size(); i++) {
        unsigned v = 0;
        for (int c = 0; c < 3; c++)
            v = v << 8 | data[(i * 3 + c) * bytes]; // high byte of each sample
        img.rgb[i] = v;
    }
    return img;
}

// ---- the session: Xvfb, the viewer, its window ----

class ViewerWindow : public testing::Test {
  public:
    void SetUp() override
    {
        std::string missing = missing_tools();
        if (!missing.empty())
            GTEST_SKIP() << "needs " << missing << ", not found on PATH";
        char tmpl[] = "/tmp/cellview-xvfb-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NO_FATAL_FAILURE(start_display("1600x1200x24"));
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        // A test may choose SDL's renderer; the others get its default.
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_RENDER_VSYNC");
        unsetenv("SDL_RENDER_SCALE_QUALITY");
    }

    // A server of `screen` whose work area, as a desktop's panels leave it,
    // is too small for twice the picture, so the viewer opens at 640 by 480
    // unless `work_area` says otherwise.
    void start_display(const char *screen, bool work_area = true)
    {
        display = start_xvfb(screen, &xvfb);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
        if (work_area)
            set_work_area(0, 0, 1200, 900);
    }

    // In place of the session's Xvfb, Xorg on its dummy driver with a
    // monitor of each size (w, h) in `monitors`, left to right from the
    // first, a desktop's two monitors as RandR tells them; no work area.
    // Skips where Xorg's dummy driver or xrandr is missing.
    void start_monitors(const std::vector<std::pair<int, int>> &monitors)
    {
        if (access(XORG, X_OK) != 0 || access(XORG_DUMMY, R_OK) != 0)
            GTEST_SKIP() << "needs Xorg's dummy driver (" << XORG << ", " << XORG_DUMMY
                         << "), not found";
        if (!on_path("xrandr"))
            GTEST_SKIP() << "needs xrandr, not found on PATH";
        stop(xvfb);
        display = start_xorg_dummy(dir, &xvfb);
        ASSERT_FALSE(display.empty())
            << "Xorg did not start: " << output_of("cat " + dir + "/xorg.log");
        setenv("DISPLAY", display.c_str(), 1);
        std::string xrandr = "xrandr -display " + display;
        std::string outputs;
        int x = 0;
        for (size_t k = 0; k < monitors.size(); k++) {
            auto [w, h] = monitors[k];
            // Any timings do for the dummy driver: these are of 60 Hz.
            std::string name = std::to_string(w) + "x" + std::to_string(h);
            std::string clock = std::to_string((w + 160) * (h + 30) * 60 / 10000 / 100.0);
            output_of(xrandr + " --newmode " + name + " " + clock + " " + std::to_string(w) + " " +
                      std::to_string(w + 48) + " " + std::to_string(w + 80) + " " +
                      std::to_string(w + 160) + " " + std::to_string(h) + " " +
                      std::to_string(h + 3) + " " + std::to_string(h + 8) + " " +
                      std::to_string(h + 30) + " 2>&1");
            std::string output = "DUMMY" + std::to_string(k);
            output_of(xrandr + " --addmode " + output + " " + name + " 2>&1");
            outputs +=
                " --output " + output + " --mode " + name + " --pos " + std::to_string(x) + "x0";
            x += w;
        }
        output_of(xrandr + outputs + " 2>&1");
        // A query of the outputs: until one, RandR's current state (which
        // SDL reads) may not have them all.
        std::string state = output_of(xrandr + " 2>&1");
        for (size_t k = 0; k < monitors.size(); k++)
            ASSERT_NE(state.find("DUMMY" + std::to_string(k) + " connected"), std::string::npos)
                << state;
    }

    // The root window's _NET_WORKAREA, which window managers set.
    void set_work_area(long x, long y, long w, long h)
    {
        Display *d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        long area[4] = {x, y, w, h};
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(area),
                        4);
        XCloseDisplay(d);
    }

    // Starts a window manager on the session's server; false when it is not
    // installed. Its windows are the viewer's frame from then on.
    bool start_window_manager(const std::string &name)
    {
        if (!on_path(name.c_str()))
            return false;
        std::vector<std::string> argv = {name};
        if (name == "xfwm4") // its settings come over a D-Bus session
            argv = {"dbus-run-session", "--", "xfwm4", "--compositor=off"};
        manager = spawn(argv, dir, dir + "/manager.txt", true);
        // It is up once it redirects the root window's children.
        Display *d = XOpenDisplay(display.c_str());
        XWindowAttributes root{};
        for (auto end = Clock::now() + std::chrono::seconds(10);
             XGetWindowAttributes(d, DefaultRootWindow(d), &root) &&
             !(root.all_event_masks & SubstructureRedirectMask) && Clock::now() < end;)
            pause_a_moment();
        XCloseDisplay(d);
        return true;
    }

    void stop_manager()
    {
        if (manager > 0)
            kill(-manager, SIGTERM);
        stop(manager);
        manager = -1;
    }

    void TearDown() override
    {
        stop(viewer);
        stop_manager();
        stop(xvfb);
        if (!dir.empty())
            output_of("rm -rf '" + dir + "'");
    }

    void record(const std::vector<unsigned char> &bytes)
    {
        std::ofstream(dir + "/rec.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Starts the viewer on the recording and waits for its window. Its own:
    // the window of a viewer that has just ended may not be gone yet, and
    // focusing that one with --sync would wait for ever. And mapped: import
    // maps a window that is not and waits, holding the server, for it to be
    // exposed, which a window manager still framing it may never let happen.
    void start_viewer()
    {
        window.clear();
        viewer = spawn({VIEWER, "rec.bin"}, dir, dir + "/out.txt");
        auto end = Clock::now() + std::chrono::seconds(20);
        std::string search = "xdotool search --onlyvisible --pid " + std::to_string(viewer) +
                             " --name '^rec.bin - Biotessa$' 2>/dev/null";
        while (window.empty() && Clock::now() < end) {
            std::string found = output_of(search);
            window = found.substr(0, found.find('\n'));
            if (window.empty())
                pause_a_moment();
        }
        ASSERT_FALSE(window.empty()) << "no window titled for rec.bin; " << viewer_state();
    }

    void key(const char *name)
    {
        if (window.empty())
            return; // no window came up: the test has failed, and --sync would wait forever
        output_of("xdotool windowfocus --sync " + window + " 2>&1");
        output_of(std::string("xdotool key ") + name + " 2>&1");
    }

    // The first picture of the window, whatever it shows.
    RgbImage first_shot()
    {
        RgbImage img = shot();
        for (auto end = Clock::now() + std::chrono::seconds(20);
             img.w == 0 && Clock::now() < end;) {
            pause_a_moment();
            img = shot();
        }
        return img;
    }

    // The viewer's exit status once it has ended, or -1 when it was still
    // running after `seconds` (it is then stopped).
    int ended(double seconds)
    {
        int status = wait_exit(viewer, seconds);
        if (status == -1)
            stop(viewer);
        viewer = -1;
        return status;
    }

    // The viewer's exit status as wait_exit gives it, once it has ended
    // (it is left to be waited for), or -1 while it runs.
    int viewer_status()
    {
        siginfo_t info{};
        if (viewer <= 0 ||
            waitid(P_PID, static_cast<id_t>(viewer), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != viewer)
            return -1;
        return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }

    // Whether the viewer runs, or how it ended, and all it printed so far:
    // for a failure's message.
    std::string viewer_state()
    {
        int status = viewer_status();
        std::string state = status == -1 ? "the viewer is running"
                                         : "the viewer has ended, status " + std::to_string(status);
        return state + "; it printed: \"" + output() + "\"";
    }

    // Everything the viewer wrote on its standard output and error.
    std::string output()
    {
        std::ifstream in(dir + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // What the viewer said itself: its lines of output(), apart from what
    // the system's libraries print on the same standard error (Mesa's EGL
    // warnings under a compositor, SDL 3's own line when the compositor
    // goes). Every line of the viewer's names it.
    std::string said()
    {
        std::string all = output(), own;
        for (size_t start = 0, end; start < all.size(); start = end + 1) {
            end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(start, end - start + 1);
            if (line.rfind("cellview: ", 0) == 0 || line.rfind(" Graphics System Error: ", 0) == 0)
                own += line;
        }
        return own;
    }

    void resize(int w, int h)
    {
        output_of("xdotool windowmove " + window + " 0 0 windowsize " + window + " " +
                  std::to_string(w) + " " + std::to_string(h) + " 2>&1");
    }

    // The viewer's window as it shows now; empty without a window (import
    // would wait for one to be clicked) and once the viewer has ended
    // (import waits for ever on a window that is gone).
    RgbImage shot()
    {
        if (window.empty() || viewer_status() != -1)
            return RgbImage{};
        std::string path = dir + "/shot.ppm";
        unlink(path.c_str());
        output_of("timeout 10 import -window " + window + " -depth 8 ppm:'" + path + "' 2>&1");
        return read_ppm(path);
    }

    // The window once it has settled (two equal pictures in a row) and shows
    // what `ready` looks for.
    template <typename Ready> RgbImage settled(Ready ready)
    {
        RgbImage last = shot();
        auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            pause_a_moment();
            RgbImage now = shot();
            if (now == last && now.w > 0 && ready(now))
                return now;
            last = now;
        }
        ADD_FAILURE() << "the window did not settle; " << viewer_state();
        return last;
    }

    // Asks the window to close, as a window manager's close button does.
    void close_window()
    {
        ASSERT_FALSE(window.empty());
        Display *d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        Window id = std::stoul(window);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = id;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, id, False, NoEventMask, &e);
        XCloseDisplay(d);
    }

    std::string dir, display, window;
    pid_t xvfb = -1, viewer = -1, manager = -1;
};

// The viewer as a Wayland client of a nested weston, whose own window on
// the session's Xvfb is the one read back and typed into.
class ViewerOnWeston : public ViewerWindow {
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewerWindow::SetUp());
        if (IsSkipped())
            return;
        if (!on_path("weston"))
            GTEST_SKIP() << "needs weston, not found on PATH";
        runtime = dir + "/runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(start_weston());
    }

    void TearDown() override
    {
        stop(viewer);
        viewer = -1;
        stop(weston);
        unsetenv("XDG_RUNTIME_DIR");
        ViewerWindow::TearDown();
    }

    // Its output's window is the session's window from then on.
    void start_weston()
    {
        weston = spawn({"weston", "--backend=x11-backend.so", "--socket=" + SOCKET, "--width=900",
                        "--height=700", "--no-config", "--idle-time=0"},
                       dir, dir + "/weston.txt");
        window.clear();
        // Weston names no process on its window; it is the only one on this server.
        std::string search = "xdotool search --class '^Weston Compositor$' 2>/dev/null";
        struct stat st;
        for (auto end = Clock::now() + std::chrono::seconds(20);
             (window.empty() || stat((runtime + "/" + SOCKET).c_str(), &st) != 0) &&
             Clock::now() < end;) {
            std::string found = output_of(search);
            window = found.substr(0, found.find('\n'));
            pause_a_moment();
        }
        ASSERT_FALSE(window.empty()) << "weston did not start: " << weston_output();
    }

    // The viewer on weston alone: no X display of its own.
    void start_viewer_on_weston()
    {
        viewer = spawn({"env", "-u", "DISPLAY", "SDL_VIDEODRIVER=wayland",
                        "WAYLAND_DISPLAY=" + SOCKET, VIEWER, "rec.bin"},
                       dir, dir + "/out.txt");
    }

    std::string weston_output()
    {
        std::ifstream in(dir + "/weston.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const std::string SOCKET = "biotessa-test";
    std::string runtime;
    pid_t weston = -1;
};
