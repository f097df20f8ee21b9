// CPU time and frame rate of cellview's window against a plain SDL2 program
// doing the same job (plain_sdl.cpp), side by side in one run, each with
// vsync off and on. A cellview frame is what the viewer does for one: 10,000
// bytes read, the border, the number and 100 rows of 100 cells of 2 by 2
// pixels drawn, then a look at the keys, which shows the frame. The
// benchmark starts its own Xvfb, so it needs no display.
#include "graphics.h"
#include "plain_sdl.h"
#include "playback.h"
#include "title.h"
#include "../tests/xvfb.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
    if (SDL_RenderSetVSync(renderer, state.range(0) != 0) != 0) {
        state.SkipWithError(SDL_GetError());
        closegraph();
        return;
    }
    int frame = 0;
    unsigned char cells[10000];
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
    closegraph();
}

void BM_PlainSdl(benchmark::State &state)
{
    if (!plain_open(state.range(0) != 0, state.range(1) != 0)) {
        state.SkipWithError("the plain program's window did not open");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        plain_frame(recording);
        frame++;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
    plain_close();
}

// Each in turn, so that neither runs beside the other's window. Cellview
// keeps each frame 1/60 s at least; without vsync the plain program runs
// once as fast as it can and once paced like the viewer, since a frame's
// CPU time falls as the frame rate rises.
void window_args(benchmark::internal::Benchmark *b, bool plain)
{
    b->ArgNames({"vsync", "paced"});
    b->Args({0, 1});
    if (plain)
        b->Args({0, 0});
    b->Args({1, plain ? 0 : 1});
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
