// Playback on the memory face with scripted keys: what the screen shows when
// the viewer finishes at its last pause prompt.
#include "playback.h"

#include "graphics_testing.h"
#include "recording.h"
#include "screen_image.h"
#include "title.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char STOP = 0x32;
const char *const PAUSED = "Press 's' to continue, any other key to finish";
const char *const RUNNING = "Press any key to STOP";

using Keys = std::vector<std::pair<int, int>>; // key, polls before it is waiting
using Cells = std::array<int, 10000>;          // palette index of each cell, row by row

// A whole frame whose cells differ from their neighbours and from the
// frames of other seeds; no byte is a stop marker.
std::string frame(int seed)
{
    std::string bytes(10000, '\0');
    for (int k = 0; k < 10000; k++)
        bytes[k] = static_cast<char>((k / 100 * 7 + k % 100 * 3 + seed) % 16);
    return bytes;
}

// The first `n` cells of `bytes` put over `cells`.
Cells over(Cells cells, const std::string &bytes, size_t n)
{
    for (size_t k = 0; k < n; k++)
        cells[k] = static_cast<unsigned char>(bytes[k]) & 15;
    return cells;
}

const Cells EMPTY{};
const std::string A = frame(1), B = frame(2), C = frame(3);
const Cells SHOWS_A = over(EMPTY, A, 10000);

// The title screen, then the recording open on `fd` played with the keys
// scripted, from frame number `first`. Gives the title screen as it stood
// before playback.
Image play_from(int fd, const Keys &keys, int first)
{
    graphics_use_memory();
    for (auto [key, polls] : keys)
        graphics_script_key(key, polls);
    EXPECT_TRUE(first_screen());
    Image title = snapshot();
    play(fd, first);
    closegraph();
    return title;
}

Image play_recording(const std::string &recording, const Keys &keys, int first = 0)
{
    int fd = recording_of(recording.data(), recording.size());
    EXPECT_GE(fd, 0);
    Image title = play_from(fd, keys, first);
    close(fd);
    return title;
}

// The screen at the pause prompt: the title screen with the picture, its
// border, the number and the pause prompt over it. The erase bars are filled
// with index 8, the background colour, which index 0 also shows.
// After a resume the running prompt's wider bar stays right of the pause
// prompt's.
Image paused_screen(Image img, const Cells &cells, const char *number, bool resumed)
{
    paint_outline(img, 98, 178, 303, 383, 3);
    for (int k = 0; k < 10000; k++) {
        int x = 100 + 2 * (k % 100), y = 180 + 2 * (k / 100);
        paint_box(img, x, y, x + 1, y + 1, cells[k]);
    }
    paint_box(img, 420, 180, 480, 190, 8);
    paint_text(img, 428, 180, number, 13);
    if (resumed)
        paint_box(img, 127, 414, 500, 424, 8);
    paint_box(img, 127, 414, 300, 424, 8);
    paint_text(img, 130, 415, PAUSED, 15);
    return img;
}

struct Case {
    const char *name;
    std::string recording;
    Keys keys;
    Cells cells; // the picture at the last pause
    const char *number;
    int first = 0;
    bool resumed = false; // an s answered a pause prompt
};

// A key with polls 0 is waiting already during the first frame; at the pause
// prompt getch takes the next key, whatever its polls.
std::vector<Case> cases()
{
    const std::string to_s(1, STOP);
    const char last = A.back();
    Cells all_last{};
    all_last.fill(last & 15);
    return {
        {"a stop marker first: nothing drawn, number 0", to_s + B, {{'x', 0}}, EMPTY, "0"},
        {"one whole frame, then a stop marker", A + to_s, {{'x', 1}}, SHOWS_A, "1"},
        {"a stop marker mid-frame keeps the rest of the previous frame",
         A + B.substr(0, 150) + to_s,
         {{'x', 1}},
         over(SHOWS_A, B, 150),
         "1"},
        {"s resumes at row 0 with the byte after the marker, under the same number",
         A + B.substr(0, 150) + to_s + C.substr(0, 300) + to_s,
         {{'s', 1}, {'x', 0}},
         over(SHOWS_A, C, 300),
         "1",
         0,
         true},
        {"a key during a frame lets it finish; the pause shows its number",
         A + B,
         {{'k', 0}, {'x', 0}},
         SHOWS_A,
         "0"},
        {"an s during a frame only interrupts", A + B, {{'s', 0}, {'x', 0}}, SHOWS_A, "0"},
        {"after the interrupting key, s goes on one number higher",
         A + B.substr(0, 100) + to_s,
         {{'k', 0}, {'s', 0}, {'x', 0}},
         over(SHOWS_A, B, 100),
         "1",
         0,
         true},
        {"past the end after a stop marker, s brings the prompt back at once",
         A + to_s,
         {{'s', 1}, {'s', 0}, {'s', 0}, {'x', 0}},
         SHOWS_A,
         "1",
         0,
         true},
        {"past the end after a colour, frames of that colour go on counting",
         A,
         {{'k', 2}},
         all_last,
         "2"},
        {"bytes 16 to 255 show their low four bits",
         std::string("\x00\x0f\x10\x11\x31\x33\xc8\xff", 8) + to_s,
         {{'x', 0}},
         over(EMPTY, std::string("\x00\x0f\x00\x01\x01\x03\x08\x0f", 8), 8),
         "0"},
        {"the count goes on past 32767", A + to_s, {{'x', 1}}, SHOWS_A, "32768", 32767},
        {"six digits fill the number area", A + to_s, {{'x', 1}}, SHOWS_A, "999999", 999998},
        {"after 999999 the count starts again at 0", A + to_s, {{'x', 1}}, SHOWS_A, "0", 999999},
    };
}

TEST(Playback, ScreenAtTheLastPause)
{
    for (const Case &c : cases()) {
        Image title = play_recording(c.recording, c.keys, c.first);
        EXPECT_TRUE(same_screen(paused_screen(title, c.cells, c.number, c.resumed), snapshot()))
            << c.name;
    }
}

// The same recording through a pipe that brings it in pieces: reads come
// short and end anywhere in a row, yet every byte means what it means in
// the file.
TEST(Playback, APipeInPiecesShowsWhatTheFileShows)
{
    for (size_t piece : {size_t(1), size_t(4999)}) {
        for (const Case &c : cases()) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            std::thread writer([&] {
                for (size_t at = 0; at < c.recording.size(); at += piece) {
                    size_t n = std::min(piece, c.recording.size() - at);
                    if (write(ends[1], c.recording.data() + at, n) != static_cast<ssize_t>(n))
                        break;
                    if (piece > 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                close(ends[1]);
            });
            Image title = play_from(ends[0], c.keys, c.first);
            writer.join(); // every recording fits the pipe: the writer never waits
            close(ends[0]);
            EXPECT_TRUE(same_screen(paused_screen(title, c.cells, c.number, c.resumed), snapshot()))
                << c.name << ", pieces of " << piece;
        }
    }
}

// While the recording is slow to come, playback keeps looking after the
// window; when it has gone (on the memory face: the key script is used up)
// playback ends at once, with what was drawn already shown.
TEST(Playback, AWaitForBytesEndsWhenTheWindowGoes)
{
    const struct {
        const char *name;
        std::string sent; // the writer stays, silent, after these bytes
        Cells cells;
    } cases[] = {
        {"before the first byte", "", EMPTY},
        {"in the middle of a frame", B.substr(0, 5050), over(EMPTY, B, 5050)},
    };
    for (auto &c : cases) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], c.sent.data(), c.sent.size()),
                  static_cast<ssize_t>(c.sent.size()));
        graphics_use_memory();
        ASSERT_TRUE(first_screen());
        Image expected = snapshot();
        paint_outline(expected, 98, 178, 303, 383, 3);
        for (int k = 0; k < 10000; k++) {
            int x = 100 + 2 * (k % 100), y = 180 + 2 * (k / 100);
            paint_box(expected, x, y, x + 1, y + 1, c.cells[k]);
        }
        paint_box(expected, 420, 180, 480, 190, 8);
        paint_text(expected, 428, 180, "0", 13);
        EXPECT_EQ(play(ends[0], 0), 0) << c.name;
        EXPECT_TRUE(same_screen(expected, snapshot())) << c.name;
        ScreenArea shown = graphics_sent();
        EXPECT_LE(shown.left, 100) << c.name << ": the picture was not shown";
        EXPECT_GE(shown.bottom, 379) << c.name;
        close(ends[0]);
        close(ends[1]);
    }
}

// Each play starts from its own first frame number with nothing carried
// over: an empty recording after one that ended in a colour shows empty
// cells. The number reached comes back.
TEST(Playback, EachPlayStartsAfresh)
{
    graphics_use_memory();
    graphics_script_key('k', 2); // waiting after the third frame
    graphics_script_key('x', 0);
    graphics_script_key('k', 0); // waiting after the first frame
    graphics_script_key('x', 0);
    ASSERT_TRUE(first_screen());
    Image title = snapshot();
    int colour_last = recording_of(A.data(), A.size());
    EXPECT_EQ(play(colour_last, 7), 10);
    int empty = recording_of("", 0);
    EXPECT_EQ(play(empty, 0), 1);
    Image expected = paused_screen(title, EMPTY, "0", false);
    EXPECT_TRUE(same_screen(expected, snapshot()));
    close(colour_last);
    close(empty);
}

// GCC 12 at -O3 sees an overlapping copy in the inlined std::string operator+
// that cannot happen (a false -Wrestrict inside the library).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Only the lower-case s goes on: with it the frame after the marker is
// drawn, with any other key the viewer finishes first.
TEST(Playback, OnlyLowerCaseSResumes)
{
    const std::string recording = std::string(1, STOP) + B.substr(0, 100) + STOP;
    const std::pair<int, bool> answers[] = {{'s', true}, {'S', false},  {'x', false},
                                            {27, false}, {'\r', false}, {0, false}};
    for (auto [key, resumes] : answers) {
        Image title = play_recording(recording, {{key, 0}, {'x', 0}});
        Cells cells = resumes ? over(EMPTY, B, 100) : EMPTY;
        EXPECT_TRUE(same_screen(paused_screen(title, cells, "0", resumes), snapshot()))
            << "key " << key;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Each step erases exactly its own area before it writes.
TEST(Playback, EraseBarsCoverTheirAreaAndNoMore)
{
    struct Step {
        const char *name;
        void (*draw)();
        int left, top, right, bottom;
        int x, y;
        const char *text;
        int colour;
    };
    const Step steps[] = {
        {"running prompt", running_prompt, 127, 414, 500, 424, 130, 415, RUNNING, 15},
        {"pause prompt", pause_prompt, 127, 414, 300, 424, 130, 415, PAUSED, 15},
        {"frame number", [] { show_number(123456); }, 420, 180, 480, 190, 428, 180, "123456", 13},
    };
    for (const Step &s : steps) {
        graphics_use_memory();
        ASSERT_TRUE(first_screen());
        setfillstyle(SOLID_FILL, 5);
        bar(s.left - 5, s.top - 5, s.right + 20, s.bottom + 5);
        Image expected = snapshot();
        s.draw();
        paint_box(expected, s.left, s.top, s.right, s.bottom, 8);
        paint_text(expected, s.x, s.y, s.text, s.colour);
        EXPECT_TRUE(same_screen(expected, snapshot())) << s.name;
    }
}

// A frame sends the window its picture and its number, apart: not the box
// around both, nor the border that is drawn again unchanged.
TEST(Playback, AFrameSendsOnlyWhatChanged)
{
    graphics_use_memory();
    ASSERT_TRUE(first_screen());
    kbhit(); // the title screen
    std::string cells = frame(1);
    for (int n = 0; n <= 2; n++) {
        draw_border();
        show_number(n);
        for (int i = 0; i < 100; i++)
            putcells(100, 180 + 2 * i,
                     reinterpret_cast<const unsigned char *>(cells.data()) + 100 * i, 100);
        kbhit();
        if (n > 0) { // the first draws the border too
            EXPECT_EQ(graphics_sent_pixels(), 200 * 200 + 61 * 11) << "frame " << n;
        }
    }
}

} // namespace
