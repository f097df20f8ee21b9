// CPU time and frame rate of cellview's window against a plain SDL2 program
// doing the same job (plain_sdl.cpp), side by side in one run, each with
// vsync off and on, and under a stand-in for a display with vsync at 60 Hz
// and 59.94 Hz, which counts the frames held for more than one refresh. A cellview frame is what
// the viewer does for one: 10,000 bytes read, the border, the number and 100 rows of 100 cells of 2
// by 2 pixels drawn, then a look at the keys, which shows the frame. The benchmark starts its own
// Xvfb, so it needs no display.
#include "graphics.h"
#include "graphics_testing.h"
#include "plain_sdl.h"
#include "playback.h"
#include "title.h"
#include "../tests/xvfb.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The stand-in display: its refresh rate (0: none, presents return at once)
// and the refresh each present was shown at, counted from `grid_start`.
double refresh_hz = 0;
Clock::time_point grid_start;
std::vector<long long> refreshes;

const double RATES[] = {0, 0, 60.0, 60000.0 / 1001}; // by the "present" argument

void start_grid(int present)
{
    refresh_hz = RATES[present];
    grid_start = Clock::now();
    refreshes.clear();
}

// Frames that stood for two refreshes or more: a refresh went by without
// a new one.
int held_frames()
{
    int held = 0;
    for (size_t k = 1; k < refreshes.size(); k++)
        held += refreshes[k] - refreshes[k - 1] >= 2;
    return held;
}

// A key pushed, waiting for its answer on screen: from when, and what on
// the screen answers it (nullptr: any present).
Clock::time_point key_at;
std::atomic<bool (*)()> awaited{nullptr};
std::atomic<bool> answered{false};
double answer_ms = 0;

bool any_present()
{
    return true;
}

} // namespace

// Every present of this program, the viewer's and the plain one's, comes
// here first: under the stand-in it blocks until the next point of a fixed
// grid, as a vsynced present waits for the next refresh.
extern "C" void SDL_RenderPresent(SDL_Renderer *renderer)
{
    using Present = void (*)(SDL_Renderer *);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    real(renderer);
    bool (*answer)() = awaited.load();
    if (answer && answer()) {
        awaited = nullptr;
        answer_ms = std::chrono::duration<double, std::milli>(Clock::now() - key_at).count();
        answered = true;
    }
    if (refresh_hz <= 0)
        return;
    std::chrono::duration<double> since = Clock::now() - grid_start;
    long long next = static_cast<long long>(std::floor(since.count() * refresh_hz)) + 1;
    std::this_thread::sleep_until(grid_start +
                                  std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(next / refresh_hz)));
    refreshes.push_back(next);
}

namespace {

void push(SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// Pushes a key, as the window's event, in the middle of whatever the main
// thread does, once `delay` has gone by; false when `answer` was not on
// screen within a second.
bool push_key(SDL_Keycode key, std::chrono::microseconds delay, bool (*answer)())
{
    std::this_thread::sleep_for(delay);
    answered = false;
    key_at = Clock::now();
    awaited = answer;
    push(key);
    for (auto end = Clock::now() + std::chrono::seconds(1); !answered && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    awaited = nullptr;
    return answered;
}

// A key at a random point of a frame's sixtieth of a second.
std::chrono::microseconds some_delay()
{
    return std::chrono::microseconds(100000 + std::rand() % 16667);
}

// The pause prompt drawn: only its text reaches past x = 490.
bool prompt_drawn()
{
    for (int y = 415; y < 423; y++)
        for (int x = 490; x < 498; x++)
            if (getpixel(x, y) == 15)
                return true;
    return false;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

pid_t xvfb = -1;
int recording = -1; // frames of moving stripes, read round and round

// The viewer's only window, whatever number SDL gave it.
SDL_Renderer *viewer_renderer()
{
    for (Uint32 id = 1; id < 64; id++)
        if (SDL_Window *w = SDL_GetWindowFromID(id))
            return SDL_GetRenderer(w);
    return nullptr;
}

void read_frame(unsigned char *cells)
{
    if (read(recording, cells, 10000) != 10000) {
        lseek(recording, 0, SEEK_SET);
        if (read(recording, cells, 10000) != 10000)
            std::abort();
    }
}

void BM_Cellview(benchmark::State &state)
{
    if (!first_screen()) {
        state.SkipWithError("graphics did not start");
        return;
    }
    SDL_Renderer *renderer = viewer_renderer();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    state.SetLabel(info.name ? info.name : "?");
    int present = static_cast<int>(state.range(0));
    if (SDL_RenderSetVSync(renderer, present == 1) != 0) {
        state.SkipWithError(SDL_GetError());
        closegraph();
        return;
    }
    int frame = 0;
    unsigned char cells[10000];
    start_grid(present);
    for (auto _ : state) {
        read_frame(cells);
        draw_border();
        show_number(frame++);
        for (int i = 0; i < 100; i++)
            putcells(100, 180 + 2 * i, cells + 100 * i, 100);
        benchmark::DoNotOptimize(kbhit());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
    state.counters["held"] = held_frames();
    start_grid(0);
    closegraph();
}

void BM_PlainSdl(benchmark::State &state)
{
    int present = static_cast<int>(state.range(0));
    if (!plain_open(present == 1, state.range(1) != 0)) {
        state.SkipWithError("the plain program's window did not open");
        return;
    }
    int frame = 0;
    start_grid(present);
    for (auto _ : state) {
        plain_frame(recording);
        frame++;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
    state.counters["held"] = held_frames();
    start_grid(0);
    plain_close();
}

// From a key to its answer on screen: the viewer playing at 60 frames a
// second and a space pressed, to the pause prompt presented; the plain
// program waiting for a key, to its repaint. "key ms" is the median.
void BM_CellviewKeyToPrompt(benchmark::State &state)
{
    if (!first_screen()) {
        state.SkipWithError("graphics did not start");
        return;
    }
    if (SDL_RenderSetVSync(viewer_renderer(), state.range(0) != 0) != 0) {
        state.SkipWithError(SDL_GetError());
        closegraph();
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        std::thread keys([&] {
            if (push_key(SDLK_SPACE, some_delay(), prompt_drawn))
                ms.push_back(answer_ms);
            else
                push(SDLK_x); // the space was taken for something else: one more to pause
            push(SDLK_x);     // at the prompt: playback ends
        });
        running_prompt(); // the last round's pause prompt gone
        play(recording, 0);
        keys.join();
    }
    state.counters["key ms"] = median(ms);
    state.counters["answered"] = static_cast<double>(ms.size());
    closegraph();
}

void BM_PlainKeyToRepaint(benchmark::State &state)
{
    if (!plain_open(state.range(0) != 0, false)) {
        state.SkipWithError("the plain program's window did not open");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        std::thread keys([&] {
            if (push_key(SDLK_SPACE, some_delay(), any_present))
                ms.push_back(answer_ms);
        });
        plain_repaint_on_key();
        keys.join();
    }
    state.counters["key ms"] = median(ms);
    state.counters["answered"] = static_cast<double>(ms.size());
    plain_close();
}
BENCHMARK(BM_CellviewKeyToPrompt)->ArgName("vsync")->Arg(0)->Arg(1)->UseRealTime()->Iterations(60);
BENCHMARK(BM_PlainKeyToRepaint)->ArgName("vsync")->Arg(0)->Arg(1)->UseRealTime()->Iterations(60);

// Each in turn, so that neither runs beside the other's window. "present":
// 0 vsync off, 1 SDL's vsync, 2 and 3 the stand-in at 60 Hz and 59.94 Hz.
// Cellview keeps its own schedule of 1/60 s steps; without vsync the plain
// program runs once as fast as it can and once paced the same way, since a
// frame's CPU time falls as the frame rate rises.
void window_args(benchmark::internal::Benchmark *b, bool plain)
{
    b->ArgNames({"present", "paced"});
    b->Args({0, 1});
    if (plain)
        b->Args({0, 0});
    b->Args({1, plain ? 0 : 1});
    b->Args({2, 1});
    b->Args({3, 1});
    b->UseRealTime()->MeasureProcessCPUTime()->MinTime(3);
}
BENCHMARK(BM_Cellview)->Apply([](benchmark::internal::Benchmark *b) { window_args(b, false); });
BENCHMARK(BM_PlainSdl)->Apply([](benchmark::internal::Benchmark *b) { window_args(b, true); });

// 64 frames of stripes that move a cell a frame, no byte a stop marker.
bool make_recording()
{
    char name[] = "/tmp/cellview-bench-XXXXXX";
    recording = mkstemp(name);
    if (recording < 0)
        return false;
    unlink(name);
    static unsigned char frames[64][10000];
    for (int n = 0; n < 64; n++)
        for (int k = 0; k < 10000; k++)
            frames[n][k] = static_cast<unsigned char>((k / 100 + k % 100 + n) % 15 + 1);
    return write(recording, frames, sizeof frames) == static_cast<ssize_t>(sizeof frames) &&
           lseek(recording, 0, SEEK_SET) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::string display = start_xvfb("800x600x24", &xvfb);
    if (display.empty() || !make_recording()) {
        std::fprintf(stderr, "window_bench: Xvfb did not start, or no recording could be made\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
