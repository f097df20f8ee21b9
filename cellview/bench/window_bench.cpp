// The frame rate of cellview's window: each frame is what the viewer does,
// 10,000 cells of 2 by 2 pixels and a look at the keys, which shows the frame.
// The benchmark starts its own Xvfb, so it needs no display.
#include "graphics.h"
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

void draw_frame(int frame)
{
    for (int i = 0; i < 100; i++)
        for (int j = 0; j < 100; j++) {
            int color = (i + j + frame) % 15 + 1;
            putpixel(100 + 2 * j, 180 + 2 * i, color);
            putpixel(101 + 2 * j, 180 + 2 * i, color);
            putpixel(100 + 2 * j, 181 + 2 * i, color);
            putpixel(101 + 2 * j, 181 + 2 * i, color);
        }
}

void BM_WindowFrames(benchmark::State &state)
{
    int frame = 0;
    for (auto _ : state) {
        draw_frame(frame++);
        benchmark::DoNotOptimize(kbhit());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrames)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    std::string display = start_xvfb("800x600x24", &xvfb);
    if (display.empty()) {
        std::fprintf(stderr, "window_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    setgraphmode(VGAHI);
    int code = graphresult();
    if (code != 0) {
        std::fprintf(stderr, "window_bench: %s\n", grapherrormsg(code));
        kill(xvfb, SIGTERM);
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(SDL_GetRenderer(SDL_GetWindowFromID(1)), &info); // our only window
    benchmark::AddCustomContext("video driver", SDL_GetCurrentVideoDriver());
    benchmark::AddCustomContext("renderer", info.name ? info.name : "?");
    benchmark::AddCustomContext("vsync", info.flags & SDL_RENDERER_PRESENTVSYNC ? "on" : "off");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closegraph();
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
