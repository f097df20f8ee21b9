// cellview as the users of today's desktops start it, letting it choose
// its driver itself (no SDL_VIDEODRIVER): under sway headless as a Wayland
// client and through Xwayland, under weston nested in an Xvfb at scale 2
// and with two outputs, and on X11 with the DPI settings of a HiDPI
// desktop. Each output is read back and the picture looked for on it:
// whole, at the whole multiple that fits, and sharp.
#include "viewer_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

const unsigned CYAN = 0x00AAAA; // the screen's border, at its four corners

// Where the title screen stands on an output, in the output's pixels.
struct Picture {
    int x = 0, y = 0, w = 0, h = 0;
    int scale = 0;      // output pixels to a pixel of the screen, 0 when not whole
    bool sharp = false; // each pixel of the screen a square of one palette colour
};

bool in_palette(unsigned rgb)
{
    for (unsigned p : PALETTE)
        if (rgb == p)
            return true;
    return false;
}

// The title screen's box is that of its cyan border; a picture cut by the
// output's edge, or stretched, is no whole multiple of 640 by 480.
Picture find_picture(const RgbImage &img)
{
    Picture p;
    int x1 = -1, y1 = -1;
    p.x = img.w;
    p.y = img.h;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            if (img.at(x, y) == CYAN) {
                p.x = std::min(p.x, x), p.y = std::min(p.y, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return Picture{};
    p.w = x1 - p.x + 1;
    p.h = y1 - p.y + 1;
    int k = p.w / 640;
    if (k == 0 || p.w != 640 * k || p.h != 480 * k)
        return p;
    p.scale = k;
    p.sharp = true;
    for (int y = 0; y < p.h && p.sharp; y++)
        for (int x = 0; x < p.w && p.sharp; x++) {
            unsigned rgb = img.at(p.x + x, p.y + y);
            p.sharp = in_palette(rgb) && rgb == img.at(p.x + x / k * k, p.y + y / k * k);
        }
    return p;
}

std::string describe(const Picture &p)
{
    if (p.w == 0)
        return "no picture";
    return std::to_string(p.w) + "x" + std::to_string(p.h) + " at " + std::to_string(p.x) + "," +
           std::to_string(p.y) + (p.sharp ? ", sharp" : ", not sharp");
}

// The picture once two looks in a row find it the same and whole; the last
// look's, whatever it is, after 20 seconds.
template <typename Look> Picture settled_picture(Look look)
{
    Picture last{};
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
        Picture now = find_picture(look());
        bool same = now.x == last.x && now.y == last.y && now.w == last.w;
        if (same && now.scale > 0)
            return now;
        last = now;
        pause_a_moment();
    }
    return last;
}

// ---- sway ----

// The displays a session names.
enum Session { WAYLAND, X11, BOTH };

// A headless sway of the test's own, with Xwayland. sway will not run as
// root: under root it is started as nobody, and lets root's clients in.
class ViewerOnSway : public testing::Test {
  protected:
    void SetUp() override
    {
        for (const char *tool : {"sway", "swaymsg", "grim", "Xwayland", "xhost"})
            if (!on_path(tool))
                GTEST_SKIP() << "needs " << tool << ", not found on PATH";
        if (getuid() == 0 && !on_path("setpriv"))
            GTEST_SKIP() << "needs setpriv to start sway as nobody under root, not found on PATH";
        char tmpl[] = "/tmp/cellview-sway-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0); // sway, as nobody, reads its configuration here
        std::ofstream(dir + "/rec.bin", std::ios::binary).put(static_cast<char>(STOP));
    }

    void TearDown() override
    {
        stop(viewer);
        stop_sway();
        if (!dir.empty())
            output_of("rm -rf '" + dir + "'");
    }

    // `outputs`: the configuration's lines for them, the last named focused.
    void start_sway(int count, const std::string &outputs)
    {
        stop_sway();
        runtime = dir + "/runtime" + std::to_string(++starts);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        std::string display_file = runtime + "/display";
        std::ofstream(dir + "/sway.conf")
            << outputs << "for_window [title=\"Biotessa$\"] floating enable\n"
            << "exec sh -c 'echo $DISPLAY > " << display_file
            << ".new && xhost +si:localuser:" << getpwuid(getuid())->pw_name << " && mv "
            << display_file << ".new " << display_file << "'\n";
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "HOME=" + runtime,
                                         "XDG_RUNTIME_DIR=" + runtime,
                                         "WLR_BACKENDS=headless",
                                         "WLR_RENDERER=pixman",
                                         "WLR_LIBINPUT_NO_DEVICES=1",
                                         "WLR_HEADLESS_OUTPUTS=" + std::to_string(count)};
        if (getuid() == 0) {
            ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
            for (const char *a : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
                argv.push_back(a);
        }
        argv.insert(argv.end(), {"sway", "-c", dir + "/sway.conf"});
        sway = spawn(argv, dir, dir + "/sway.txt", true);
        for (auto end = Clock::now() + std::chrono::seconds(20);
             x_display.empty() && Clock::now() < end;) {
            std::ifstream in(display_file);
            std::getline(in, x_display);
            if (x_display.empty())
                pause_a_moment();
        }
        ASSERT_FALSE(x_display.empty()) << "sway and its Xwayland did not start: " << log();
    }

    void stop_sway()
    {
        if (sway > 0)
            kill(-sway, SIGTERM);
        stop(sway);
        sway = -1;
        x_display.clear();
    }

    // As a user starts it, in a session that names Wayland's display, X11's
    // (Xwayland) or both, as sway's own sessions do; `env`: more variables.
    void start_viewer(Session session, const std::vector<std::string> &env = {})
    {
        stop(viewer);
        std::vector<std::string> argv = {
            "env",     "-u", "SDL_VIDEODRIVER", "-u",
            "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime};
        if (session != X11)
            argv.push_back("WAYLAND_DISPLAY=" + SOCKET);
        if (session != WAYLAND)
            argv.push_back("DISPLAY=" + x_display);
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), {VIEWER, "rec.bin"});
        viewer = spawn(argv, dir, dir + "/out.txt");
    }

    std::string output()
    {
        std::ifstream in(dir + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    RgbImage shot(const std::string &output)
    {
        std::string path = dir + "/shot.ppm";
        unlink(path.c_str());
        output_of("XDG_RUNTIME_DIR='" + runtime + "' WAYLAND_DISPLAY=" + SOCKET +
                  " grim -t ppm -o " + output + " '" + path + "' 2>&1");
        return read_ppm(path);
    }

    Picture picture_on(const std::string &output)
    {
        return settled_picture([&] { return shot(output); });
    }

    // `args` as the shell takes them.
    std::string swaymsg(const std::string &args)
    {
        return output_of("XDG_RUNTIME_DIR='" + runtime + "' SWAYSOCK=$(ls '" + runtime +
                         "'/sway-ipc.*.sock) swaymsg " + args + " 2>&1");
    }

    // How the one window on sway came: "xdg_shell" from a Wayland client,
    // "xwayland" from an X one.
    std::string shell()
    {
        std::string tree = swaymsg("-t get_tree");
        size_t at = tree.find("\"shell\": \"");
        if (at == std::string::npos)
            return "";
        at += 10;
        return tree.substr(at, tree.find('"', at) - at);
    }

    std::string log()
    {
        std::ifstream in(dir + "/sway.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const std::string SOCKET = "wayland-1"; // sway's first
    std::string dir, runtime, x_display;
    int starts = 0;
    pid_t sway = -1, viewer = -1;
};

const struct {
    Session session;
    const char *name, *shell;
} SESSIONS[] = {
    {WAYLAND, "Wayland", "xdg_shell"},
    {X11, "through Xwayland", "xwayland"},
    // sway draws the frame of a Wayland window: the native session is taken.
    {BOTH, "both displays named", "xdg_shell"},
};

// The window opens at the largest whole multiple of the screen, in the
// output's own pixels, that fits the output it opens on, whole on it (its
// title bar too) and sharp: at scale 1, 1.5, 2 and 3, and on the smaller of
// two outputs.
TEST_F(ViewerOnSway, OpensWholeSharpAndAsLargeAsItsOutputAllows)
{
    const struct {
        const char *name;
        int count;
        const char *outputs;
        const char *on;
        // Output pixels to a pixel of the screen; 0: any whole number (how
        // sway enlarges an X client at a scale of 3 is its own affair); -1:
        // none, as an X client is enlarged by 1.5 at that scale, blurred.
        int wayland_scale, xwayland_scale;
    } cases[] = {
        {"1920x1080", 1, "output HEADLESS-1 mode 1920x1080\n", "HEADLESS-1", 2, 2},
        {"2560x1440", 1, "output HEADLESS-1 mode 2560x1440\n", "HEADLESS-1", 2, 2},
        {"3840x2160 at scale 2", 1, "output HEADLESS-1 mode 3840x2160 scale 2\n", "HEADLESS-1", 4,
         4},
        {"3840x2160 at scale 3", 1, "output HEADLESS-1 mode 3840x2160 scale 3\n", "HEADLESS-1", 4,
         0},
        {"3840x2160 at scale 1.5", 1, "output HEADLESS-1 mode 3840x2160 scale 1.5\n", "HEADLESS-1",
         4, -1},
        {"the smaller of two outputs", 2,
         "output HEADLESS-1 mode 1920x1080 position 0 0\n"
         "output HEADLESS-2 mode 1024x768 position 1920 0\n"
         "focus output HEADLESS-2\n",
         "HEADLESS-2", 1, 1},
    };
    for (auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(start_sway(c.count, c.outputs));
        for (auto &session : SESSIONS) {
            SCOPED_TRACE(std::string(c.name) + ", " + session.name);
            int scale = session.session == X11 ? c.xwayland_scale : c.wayland_scale;
            if (scale < 0)
                continue;
            start_viewer(session.session);
            Picture p = picture_on(c.on);
            EXPECT_EQ(shell(), session.shell);
            if (scale > 0)
                EXPECT_EQ(p.scale, scale) << describe(p);
            else
                EXPECT_GT(p.scale, 0) << describe(p);
            EXPECT_TRUE(p.sharp) << describe(p);
            // sway's title bar above the picture is on the output too.
            EXPECT_GE(p.y, 20) << describe(p);
            kill(viewer, SIGINT);
            EXPECT_EQ(wait_exit(viewer, 20), 0);
            viewer = -1;
        }
    }
}

// Moved by the user to a larger output, the window keeps its size.
TEST_F(ViewerOnSway, AWindowMovedKeepsItsSize)
{
    ASSERT_NO_FATAL_FAILURE(start_sway(2, "output HEADLESS-1 mode 1920x1080 position 0 0\n"
                                          "output HEADLESS-2 mode 1024x768 position 1920 0\n"
                                          "focus output HEADLESS-2\n"));
    for (auto &session : SESSIONS) {
        SCOPED_TRACE(session.name);
        start_viewer(session.session);
        ASSERT_EQ(picture_on("HEADLESS-2").scale, 1);
        // Past the time the window manager has to place a new window.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        swaymsg("'[title=\"Biotessa$\"] move container to output HEADLESS-1'");
        Picture p = picture_on("HEADLESS-1");
        EXPECT_EQ(p.scale, 1) << describe(p);
        kill(viewer, SIGINT);
        EXPECT_EQ(wait_exit(viewer, 20), 0);
        viewer = -1;
        swaymsg("focus output HEADLESS-2");
    }
}

// On a second output of the first one's size the window opens as it would
// on the first, and is not hidden and shown again there: it is made a
// toplevel window once.
TEST_F(ViewerOnSway, OnASecondOutputOfTheSameSizeItOpensOnce)
{
    ASSERT_NO_FATAL_FAILURE(start_sway(2, "output HEADLESS-1 mode 1920x1080 position 0 0\n"
                                          "output HEADLESS-2 mode 1920x1080 position 1920 0\n"
                                          "focus output HEADLESS-2\n"));
    start_viewer(WAYLAND, {"WAYLAND_DEBUG=1"});
    Picture p = picture_on("HEADLESS-2");
    EXPECT_EQ(p.scale, 2) << describe(p);
    // Past the time the window manager has to place a new window.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string log = output();
    int toplevels = 0;
    for (size_t at = 0; (at = log.find(".get_toplevel(", at)) != std::string::npos; at++)
        toplevels++;
    EXPECT_EQ(toplevels, 1);
    kill(viewer, SIGINT);
    EXPECT_EQ(wait_exit(viewer, 20), 0);
    viewer = -1;
}

// ---- weston ----

// Weston nested in the session's Xvfb as outputs of the test's choosing,
// each a window there, side by side.
class ViewerOnNestedWeston : public ViewerOnWeston {
  protected:
    // Outputs of `w` by `h` logical pixels each at `scale`, on a server
    // large enough for them all, in place of the fixture's own.
    void start_outputs(int count, int w, int h, int scale)
    {
        stop(weston);
        weston = -1;
        stop(xvfb);
        std::string screen =
            std::to_string(count * (w * scale + 50)) + "x" + std::to_string(h * scale + 50) + "x24";
        ASSERT_NO_FATAL_FAILURE(start_display(screen.c_str(), false));
        weston = spawn({"weston", "--backend=x11-backend.so", "--socket=" + SOCKET,
                        "--width=" + std::to_string(w), "--height=" + std::to_string(h),
                        "--scale=" + std::to_string(scale),
                        "--output-count=" + std::to_string(count), "--no-config", "--idle-time=0"},
                       dir, dir + "/weston.txt");
        outputs.clear();
        struct stat st;
        for (auto end = Clock::now() + std::chrono::seconds(20);
             (static_cast<int>(outputs.size()) < count ||
              stat((runtime + "/" + SOCKET).c_str(), &st) != 0) &&
             Clock::now() < end;) {
            pause_a_moment();
            outputs.clear();
            std::string found =
                output_of("xdotool search --class '^Weston Compositor$' 2>/dev/null");
            for (size_t start = 0, end; (end = found.find('\n', start)) != std::string::npos;
                 start = end + 1)
                outputs.push_back(found.substr(start, end - start));
        }
        ASSERT_EQ(static_cast<int>(outputs.size()), count) << "weston did not start";
        for (size_t k = 0; k < outputs.size(); k++)
            output_of("xdotool windowmove " + outputs[k] + " " +
                      std::to_string(static_cast<int>(k) * (w * scale + 50)) + " 0 2>&1");
        // Weston draws its pointer where it last saw it, at first in the
        // middle of an output: to its panel, away from the picture.
        output_of("xdotool mousemove 1 1 2>&1");
    }

    // As a user starts it on a Wayland desktop: no SDL_VIDEODRIVER.
    void start_viewer_by_its_choice()
    {
        viewer = spawn({"env", "-u", "SDL_VIDEODRIVER", "-u", "DISPLAY",
                        "WAYLAND_DISPLAY=" + SOCKET, VIEWER, "rec.bin"},
                       dir, dir + "/out.txt");
    }

    // The picture on whichever output shows it.
    Picture picture_on_an_output()
    {
        return settled_picture([&] {
            RgbImage best;
            for (const std::string &o : outputs) {
                window = o;
                RgbImage img = shot();
                if (find_picture(img).w > find_picture(best).w)
                    best = img;
            }
            return best;
        });
    }

    std::vector<std::string> outputs; // their windows on the Xvfb
};

// Weston places a window within an output at the size it first has: the
// picture is whole on one output, at its whole multiple, sharp at scale 2.
// An output of 1000x820 at scale 2 leaves 3 times the screen room, in its
// own pixels, for a title bar and weston's panel.
TEST_F(ViewerOnNestedWeston, OpensWholeSharpAndAsLargeAsItsOutputAllows)
{
    record({STOP});
    const struct {
        const char *name;
        int count, w, h, scale;
        int expected;
    } cases[] = {
        {"one output at scale 2", 1, 1000, 820, 2, 3},
        {"two outputs", 2, 1400, 1100, 1, 2},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_outputs(c.count, c.w, c.h, c.scale));
        for (int start = 0; start < 3; start++) { // weston places a window by chance
            start_viewer_by_its_choice();
            Picture p = picture_on_an_output();
            EXPECT_EQ(p.scale, c.expected) << describe(p) << "; " << output();
            EXPECT_TRUE(p.sharp) << describe(p);
            kill(viewer, SIGINT);
            EXPECT_EQ(wait_exit(viewer, 20), 0);
            viewer = -1;
        }
    }
}

// ---- X11 ----

// The DPI settings of a HiDPI desktop ask toolkits to scale; the viewer
// counts in the screen's pixels whatever they say, and stays sharp.
TEST_F(ViewerWindow, TheDesktopsDpiSettingsKeepItSharp)
{
    if (!on_path("xrdb"))
        GTEST_SKIP() << "needs xrdb, not found on PATH";
    stop(xvfb);
    ASSERT_NO_FATAL_FAILURE(start_display("1920x1080x24", false));
    ASSERT_NO_FATAL_FAILURE(set_work_area(0, 32, 1920, 1048));
    output_of("echo 'Xft.dpi: 192' | xrdb -display " + display + " -merge 2>&1");
    unsetenv("SDL_VIDEODRIVER");
    setenv("GDK_SCALE", "2", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    record({STOP});
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    Picture p = settled_picture([&] { return shot(); });
    EXPECT_EQ(p.scale, 2) << describe(p);
    EXPECT_TRUE(p.sharp) << describe(p);
    unsetenv("GDK_SCALE");
    unsetenv("QT_SCALE_FACTOR");
    key("x");
    EXPECT_EQ(ended(20), 0);
}

} // namespace
