// How fast cellrun runs: model steps without the picture, whole default runs
// with the plain-text output thrown away, and single compositions.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "console.h"
#include "lattice.h"
#include "random.h"
#include "run.h"

namespace {

void start_default_run()
{
    lattice_reset();
    random_reset();
    fill(0.5f);
}

// One step of the default run (p2 0.3); the run starts again after its 170 steps.
void BM_ModelStep(benchmark::State &state)
{
    start_default_run();
    int steps = 0;
    for (auto _ : state) {
        if (steps == 170) {
            state.PauseTiming();
            start_default_run();
            steps = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(run_step(0.3f));
        steps++;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace
BENCHMARK(BM_ModelStep);

namespace {

// The whole program without arguments: fill, 171 pictures, 170 steps. The
// terminal face writes plain text since standard output is /dev/null;
// standard input is /dev/null too, so no key ever ends a run early.
void BM_WholeRun(benchmark::State &state)
{
    int null_fd = open("/dev/null", O_RDWR);
    int saved_in = dup(0);
    int saved_out = dup(1);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    char name[] = "cellrun";
    char *argv[] = {name, nullptr};
    for (auto _ : state) {
        console_open_terminal();
        benchmark::DoNotOptimize(cellrun_main(1, argv));
        console_close();
    }
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(null_fd);
    state.SetItemsProcessed(state.iterations());
}

} // namespace
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

namespace {

// RANCOM(N, K) with the generator running on: N = 120 is the deposit of the
// default run, N = 1200 about its removal demand.
void BM_Rancom(benchmark::State &state)
{
    int16_t N = (int16_t)state.range(0);
    int16_t K = (int16_t)state.range(1);
    random_reset();
    for (auto _ : state) {
        RANCOM(N, K, R);
        benchmark::DoNotOptimize(R[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace
BENCHMARK(BM_Rancom)
    ->ArgNames({"N", "K"})
    ->Args({120, 10})
    ->Args({120, 100})
    ->Args({120, 300})
    ->Args({1200, 10})
    ->Args({1200, 100})
    ->Args({1200, 300});

BENCHMARK_MAIN();
