// The frame rate of cellview's window: each frame is what the viewer does,
// the border, the number and 100 rows of 100 cells of 2 by 2 pixels, then a
// look at the keys, which shows the frame. Run once with vsync off (what a
// frame costs) and once with it on (the process's CPU time per frame shown
// at the display's pace). The benchmark starts its own Xvfb, so it needs no
// display.
#include "graphics.h"
#include "playback.h"
#include "title.h"
#include "../tests/xvfb.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t xvfb = -1;

SDL_Renderer *renderer()
{
    return SDL_GetRenderer(SDL_GetWindowFromID(1)); // our only window
}

void draw_frame(int frame)
{
    draw_border();
    show_number(frame);
    unsigned char row[100];
    for (int i = 0; i < 100; i++) {
        for (int j = 0; j < 100; j++)
            row[j] = static_cast<unsigned char>((i + j + frame) % 15 + 1);
        putcells(100, 180 + 2 * i, row, 100);
    }
}

void BM_WindowFrames(benchmark::State &state)
{
    bool vsync = state.range(0) != 0;
    if (SDL_RenderSetVSync(renderer(), vsync) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        draw_frame(frame++);
        benchmark::DoNotOptimize(kbhit());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrames)
    ->ArgName("vsync")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    std::string display = start_xvfb("800x600x24", &xvfb);
    if (display.empty()) {
        std::fprintf(stderr, "window_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    if (!first_screen()) {
        kill(xvfb, SIGTERM);
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer(), &info);
    benchmark::AddCustomContext("video driver", SDL_GetCurrentVideoDriver());
    benchmark::AddCustomContext("renderer", info.name ? info.name : "?");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closegraph();
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
