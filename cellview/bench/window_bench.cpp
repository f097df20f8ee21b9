// The frame rate of cellview's window: each frame is what the viewer does,
// 10,000 cells of 2 by 2 pixels and a look at the keys, which shows the frame.
// The benchmark starts its own Xvfb, so it needs no display.
#include "graphics.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t xvfb = -1;

// Xvfb picks a free display and tells its number on a pipe.
std::string start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  xvfb = fork();
  if (xvfb == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

void draw_frame(int frame) {
  for (int i = 0; i < 100; i++)
    for (int j = 0; j < 100; j++) {
      int color = (i + j + frame) % 15 + 1;
      putpixel(100 + 2 * j, 180 + 2 * i, color);
      putpixel(101 + 2 * j, 180 + 2 * i, color);
      putpixel(100 + 2 * j, 181 + 2 * i, color);
      putpixel(101 + 2 * j, 181 + 2 * i, color);
    }
}

void BM_WindowFrames(benchmark::State &state) {
  int frame = 0;
  for (auto _ : state) {
    draw_frame(frame++);
    benchmark::DoNotOptimize(kbhit());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrames)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
  std::string display = start_xvfb();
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
  SDL_GetRendererInfo(SDL_GetRenderer(SDL_GetWindowFromID(1)), &info);  // our only window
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
