// cellview as a user sees it: the real program in a real window under its
// own Xvfb, keys typed with xdotool, the window read back with ImageMagick's
// import and checked pixel by pixel against the palette.
#include "graphics.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

using Clock = std::chrono::steady_clock;

const unsigned PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
const int BACKGROUND = 8; // what index 0 shows in the viewer
const unsigned char STOP = 0x32;

unsigned shown(int index)
{
    return PALETTE[index == 0 ? BACKGROUND : index];
}

void pause_a_moment()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// ---- processes ----

pid_t spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &out)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(127);
        int fd = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 when the process is still running after `seconds`.
int wait_exit(pid_t pid, double seconds)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        pause_a_moment();
    } while (Clock::now() < end);
    return -1;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (wait_exit(pid, 5) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string output_of(const std::string &command)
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

// The programs the session needs that are not on PATH, named for the user,
// or "" when all are there.
std::string missing_tools()
{
    const std::pair<const char *, const char *> tools[] = {
        {"Xvfb", "Xvfb"}, {"xdotool", "xdotool"}, {"import", "ImageMagick's import"}};
    const char *path = std::getenv("PATH");
    std::string missing;
    for (auto [program, name] : tools) {
        bool found = false;
        std::string dirs = path ? path : "";
        for (size_t start = 0; !found && start <= dirs.size();) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            std::string dir = end > start ? dirs.substr(start, end - start) : ".";
            found = access((dir + "/" + program).c_str(), X_OK) == 0;
            start = end + 1;
        }
        if (!found)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    return missing;
}

// ---- images ----

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned> rgb; // 0xRRGGBB a pixel
    unsigned at(int x, int y) const
    {
        return rgb[static_cast<size_t>(y) * w + x];
    }
    bool operator==(const Image &o) const
    {
        return w == o.w && h == o.h && rgb == o.rgb;
    }
};

// A binary PPM, 8 or 16 bits a sample (import writes 16 when it likes).
Image read_ppm(const std::string &path)
{
    Image img;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> img.w >> img.h >> max;
    in.get();
    if (magic != "P6" || img.w <= 0 || img.h <= 0 || max <= 0)
        return Image{};
    int bytes = max > 255 ? 2 : 1;
    std::vector<unsigned char> data(static_cast<size_t>(img.w) * img.h * 3 * bytes);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size())))
        return Image{};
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
  protected:
    void SetUp() override
    {
        std::string missing = missing_tools();
        if (!missing.empty())
            GTEST_SKIP() << "needs " << missing << ", not found on PATH";
        char tmpl[] = "/tmp/cellview-xvfb-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        display = start_xvfb("1600x1200x24", &xvfb);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
    }

    void TearDown() override
    {
        stop(viewer);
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
    // focusing that one with --sync would wait for ever.
    void start_viewer()
    {
        window.clear();
        viewer = spawn({CELLVIEW, "rec.bin"}, dir, dir + "/out.txt");
        auto end = Clock::now() + std::chrono::seconds(20);
        std::string search =
            "xdotool search --pid " + std::to_string(viewer) + " --name '^Biotessa$' 2>/dev/null";
        while (window.empty() && Clock::now() < end) {
            std::string found = output_of(search);
            window = found.substr(0, found.find('\n'));
            if (window.empty())
                pause_a_moment();
        }
        ASSERT_FALSE(window.empty()) << "no window titled Biotessa; the viewer said: " << output();
    }

    void key(const char *name)
    {
        if (window.empty())
            return; // no window came up: the test has failed, and --sync would wait forever
        output_of("xdotool windowfocus --sync " + window + " 2>&1");
        output_of(std::string("xdotool key ") + name + " 2>&1");
    }

    // The first picture of the window, whatever it shows.
    Image first_shot()
    {
        Image img = shot();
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

    // Everything the viewer wrote on its standard output and error.
    std::string output()
    {
        std::ifstream in(dir + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void resize(int w, int h)
    {
        output_of("xdotool windowmove " + window + " 0 0 windowsize " + window + " " +
                  std::to_string(w) + " " + std::to_string(h) + " 2>&1");
    }

    // Without a window, import would wait for one to be clicked.
    Image shot()
    {
        if (window.empty())
            return Image{};
        std::string path = dir + "/shot.ppm";
        output_of("import -window " + window + " -depth 8 ppm:'" + path + "' 2>&1");
        return read_ppm(path);
    }

    // The window once it has settled (two equal pictures in a row) and shows
    // what `ready` looks for.
    template <typename Ready> Image settled(Ready ready)
    {
        Image last = shot();
        auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            pause_a_moment();
            Image now = shot();
            if (now == last && now.w > 0 && ready(now))
                return now;
            last = now;
        }
        ADD_FAILURE() << "the window did not settle";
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
    pid_t xvfb = -1, viewer = -1;
};

// ---- what the viewer shows ----

struct Spot {
    int x, y, index;
};

// The fixed screen: border, rule, swatches and stripes, the picture border
// with its gaps, and background between them.
const Spot TITLE_SCREEN[] = {
    {0, 0, 3},     {639, 0, 3},    {0, 479, 3},    {639, 479, 3},  {320, 0, 3},    {0, 240, 3},
    {639, 240, 3}, {320, 479, 3},  {1, 70, 3},     {320, 70, 3},   {638, 70, 3},   {1, 69, 0},
    {1, 71, 0},    {320, 150, 0},  {600, 300, 0},  {146, 106, 3},  {166, 111, 3},  {156, 108, 3},
    {146, 112, 4}, {166, 113, 5},  {150, 114, 6},  {160, 115, 1},  {146, 116, 7},  {145, 106, 0},
    {167, 116, 0}, {156, 117, 0},  {156, 105, 0},  {234, 106, 14}, {254, 116, 14}, {322, 106, 2},
    {342, 116, 2}, {410, 106, 12}, {430, 116, 12}, {498, 106, 10}, {518, 116, 10}, {519, 110, 0},
    {98, 178, 3},  {303, 178, 3},  {98, 383, 3},   {303, 383, 3},  {200, 178, 3},  {98, 280, 3},
    {303, 280, 3}, {200, 383, 3},  {99, 179, 0},   {302, 382, 0},  {300, 300, 0},
};

void expect_spots(const Image &img, const Spot *spots, size_t n, int dx = 0, int dy = 0,
                  int scale = 1)
{
    for (size_t i = 0; i < n; i++) {
        const Spot &s = spots[i];
        for (int sy = 0; sy < scale; sy++)
            for (int sx = 0; sx < scale; sx++)
                EXPECT_EQ(img.at(dx + s.x * scale + sx, dy + s.y * scale + sy), shown(s.index))
                    << "at (" << s.x << ", " << s.y << ") scale " << scale;
    }
}

// A character of the 8 by 8 font: its set pixels in `index`, the rest background.
void expect_char(const Image &img, int x, int y, char c, int index)
{
    const unsigned char *rows = graphics_font[static_cast<unsigned char>(c)];
    for (int r = 0; r < 8; r++)
        for (int col = 0; col < 8; col++)
            EXPECT_EQ(img.at(x + col, y + r), (rows[r] & (0x80 >> col)) ? shown(index) : shown(0))
                << "'" << c << "' at (" << x + col << ", " << y + r << ")";
}

// The pause prompt reaches past x = 300, the running prompt does not: its
// last character, the h of "finish", stands at x = 130 + 45 * 8.
bool paused(const Image &img)
{
    const unsigned char *h = graphics_font[static_cast<unsigned char>('h')];
    for (int r = 0; r < 8; r++)
        for (int col = 0; col < 8; col++)
            if (((h[r] & (0x80 >> col)) != 0) != (img.at(490 + col, 415 + r) == shown(15)))
                return false;
    return true;
}

bool paused_at(const Image &img, char number)
{
    if (img.w != 640 || !paused(img))
        return false;
    const unsigned char *rows = graphics_font[static_cast<unsigned char>(number)];
    for (int r = 0; r < 8; r++)
        for (int col = 0; col < 8; col++)
            if (((rows[r] & (0x80 >> col)) != 0) != (img.at(428 + col, 180 + r) == shown(13)))
                return false;
    return true;
}

int cell_a(int i, int j)
{
    return (i * 7 + j * 3) % 16;
}
int cell_b(int i, int j)
{
    return (i + 2 * j + 5) % 16;
}

void add_frame(std::vector<unsigned char> &rec, int (*cell)(int, int))
{
    for (int i = 0; i < 100; i++)
        for (int j = 0; j < 100; j++)
            rec.push_back(static_cast<unsigned char>(cell(i, j)));
}

// Frame B's first 50 rows over frame A's last 50.
int cell_b_over_a(int i, int j)
{
    return i < 50 ? cell_b(i, j) : cell_a(i, j);
}

void expect_frame(const Image &img, int (*cell)(int, int), const char *name)
{
    const int cells[][2] = {{0, 0}, {0, 99}, {99, 0},  {99, 99}, {50, 50}, {13, 71}, {42, 8},
                            {7, 1}, {1, 7},  {88, 33}, {64, 97}, {31, 31}, {49, 99}, {50, 0}};
    for (auto &c : cells) {
        int x = 100 + 2 * c[1], y = 180 + 2 * c[0];
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(img.at(x + p % 2, y + p / 2), shown(cell(c[0], c[1])))
                << name << " cell " << c[0] << "," << c[1];
    }
}

TEST_F(ViewerWindow, TitlePauseResumeResizeAndFinish)
{
    // Paused before any cell; s plays frame A to a stop; s plays frame B to a stop.
    std::vector<unsigned char> rec{STOP};
    add_frame(rec, cell_a);
    rec.push_back(STOP);
    add_frame(rec, cell_b);
    rec.push_back(STOP);
    record(rec);
    ASSERT_NO_FATAL_FAILURE(start_viewer());

    Image img = settled([](const Image &i) { return paused_at(i, '0'); });
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 480);
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));
    expect_char(img, 284, 20, 'B', 13); // the title word
    expect_char(img, 340, 180, 'T', 13);
    expect_char(img, 67, 90, 'V', 13);
    expect_char(img, 130, 415, 'P', 15);
    EXPECT_EQ(img.at(100, 180), shown(0)); // nothing drawn in the picture yet
    EXPECT_EQ(img.at(299, 379), shown(0));

    key("s");
    img = settled([](const Image &i) { return paused_at(i, '1'); });
    expect_frame(img, cell_a, "frame A");
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));

    key("s");
    img = settled([](const Image &i) { return paused_at(i, '2'); });
    expect_frame(img, cell_b, "frame B");

    // Resized while it waits: repainted at twice the size, centred, in proportion.
    resize(1300, 1000);
    img = settled([](const Image &i) { return i.w == 1300 && i.h == 1000; });
    ASSERT_EQ(img.w, 1300);
    expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), 10, 20, 2);
    EXPECT_EQ(img.at(5, 5), 0x000000u);
    EXPECT_EQ(img.at(1295, 995), 0x000000u);
    EXPECT_EQ(img.at(10 + 2 * 100, 20 + 2 * 180), shown(cell_b(0, 0)));

    key("S"); // a shifted S is not s: it finishes
    EXPECT_EQ(ended(20), 0);
}

// At the pause prompt only a plain s goes on. Caps Lock makes it an S, and
// a modifier pressed alone is no key press at all.
TEST_F(ViewerWindow, WhichKeysFinishAtThePausePrompt)
{
    const struct {
        const char *keys;
        bool finishes;
    } cases[] = {
        {"Caps_Lock s Caps_Lock", true},
        {"Return", true},
        {"Escape", true},
        {"Right", true},
        {"ctrl+s", true},
        {"Shift_L", false},
        {"Control_L", false},
    };
    record({STOP});
    for (auto &c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        settled([](const Image &i) { return paused_at(i, '0'); });
        key(c.keys);
        if (!c.finishes) {
            EXPECT_EQ(wait_exit(viewer, 1), -1) << "finished";
            key("x");
        }
        EXPECT_EQ(ended(20), 0);
    }
}

// Closing the window ends the viewer at once, whether it plays or waits.
TEST_F(ViewerWindow, ClosingTheWindowEndsTheViewer)
{
    const struct {
        const char *name;
        std::vector<unsigned char> rec;
    } cases[] = {
        {"playing", std::vector<unsigned char>(10000, 9)}, // no stop: plays on and on
        {"paused", {STOP}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        record(c.rec);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        EXPECT_EQ(first_shot().w, 640);
        close_window();
        EXPECT_EQ(ended(20), 0);
    }
}

// The window cannot be made smaller than the screen it shows: without a
// window manager to hold it there the viewer sets it back, and the picture
// stays whole, never cropped to its middle.
TEST_F(ViewerWindow, ASmallerWindowIsSetBackToShowThePictureWhole)
{
    const struct {
        int w, h;           // asked for
        int back_w, back_h; // set back to
    } sizes[] = {{400, 300, 640, 480}, {1300, 400, 1300, 480}, {500, 900, 640, 900}};
    record({STOP});
    ASSERT_NO_FATAL_FAILURE(start_viewer());
    settled([](const Image &i) { return paused_at(i, '0'); });
    for (auto s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        resize(s.w, s.h);
        Image img = settled([&](const Image &i) { return i.w == s.back_w && i.h == s.back_h; });
        ASSERT_EQ(img.w, s.back_w);
        ASSERT_EQ(img.h, s.back_h);
        int dx = (s.back_w - 640) / 2, dy = (s.back_h - 480) / 2;
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), dx, dy);
        expect_char(img, dx + 130, dy + 415, 'P', 15); // the prompt, in full view
    }
    key("x");
    EXPECT_EQ(ended(20), 0);
}

// A FIFO that no one writes to yet: the title screen shows while the viewer
// waits, and Ctrl-C or a close ends it at once, cleanly.
TEST_F(ViewerWindow, WaitingToOpenTheRecordingTheWindowLives)
{
    const char *const ends[] = {"Ctrl-C", "close"};
    ASSERT_EQ(mkfifo((dir + "/rec.bin").c_str(), 0644), 0);
    for (const char *end : ends) {
        SCOPED_TRACE(end);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        Image img = settled([](const Image &i) { return i.w == 640 && i.at(0, 0) == shown(3); });
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN));
        expect_char(img, 130, 415, 'P', 15);
        if (end == ends[0])
            kill(viewer, SIGINT);
        else
            close_window();
        EXPECT_EQ(ended(3), 0);
        EXPECT_EQ(output(), "");
    }
}

// A writer that stops in the middle of a frame: what came is drawn and
// shown, the window is repainted when resized, and a close ends the viewer
// at once.
TEST_F(ViewerWindow, WaitingInAFrameTheWindowLives)
{
    std::string fifo = dir + "/rec.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::vector<unsigned char> rec;
    add_frame(rec, cell_a);
    add_frame(rec, cell_b);
    rec.resize(15000); // frame A, then half of frame B
    for (const char *end : {"Ctrl-C", "close"}) {
        SCOPED_TRACE(end);
        ASSERT_NO_FATAL_FAILURE(start_viewer());
        int writer = -1;
        for (auto until = Clock::now() + std::chrono::seconds(20);
             writer < 0 && Clock::now() < until;) {
            writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // fails until the viewer reads
            if (writer < 0)
                pause_a_moment();
        }
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, rec.data(), rec.size()), static_cast<ssize_t>(rec.size()));

        Image img = settled([](const Image &i) {
            return i.w == 640 && i.at(100, 180) == shown(cell_b(0, 0)) &&
                   i.at(100, 380 - 2) == shown(cell_a(99, 0));
        });
        expect_frame(img, cell_b_over_a, "half of B over A");
        expect_char(img, 428, 180, '1', 13);

        resize(1300, 1000);
        img = settled([](const Image &i) { return i.w == 1300 && i.h == 1000; });
        ASSERT_EQ(img.w, 1300);
        expect_spots(img, TITLE_SCREEN, std::size(TITLE_SCREEN), 10, 20, 2);
        EXPECT_EQ(img.at(10 + 2 * 100, 20 + 2 * 180), shown(cell_b(0, 0)));
        EXPECT_EQ(img.at(10 + 2 * 100, 20 + 2 * 378), shown(cell_a(99, 0)));

        auto asked = Clock::now();
        if (std::string(end) == "Ctrl-C")
            kill(viewer, SIGINT);
        else
            close_window();
        EXPECT_EQ(ended(20), 0);
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2)) << "the end waited";
        close(writer);
        EXPECT_EQ(output(), "");
    }
}

} // namespace
