// How fast cellrun runs: model steps without the picture, whole runs (the
// default one and the longest) with the plain-text output thrown away, and
// single compositions.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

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

// The whole program, fill, pictures and steps, with these arguments. The
// terminal face writes plain text since standard output is /dev/null;
// standard input is /dev/null too, so no key ever ends a run early.
void whole_run(benchmark::State &state, std::vector<const char *> args)
{
    int null_fd = open("/dev/null", O_RDWR);
    int saved_in = dup(0);
    int saved_out = dup(1);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    std::vector<char *> argv;
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    for (auto _ : state) {
        console_open_terminal();
        benchmark::DoNotOptimize(cellrun_main((int)args.size(), argv.data()));
        console_close();
    }
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(null_fd);
    state.SetItemsProcessed(state.iterations());
}

// Without arguments: fill, 171 pictures, 170 steps.
void BM_WholeRun(benchmark::State &state)
{
    whole_run(state, {"cellrun"});
}

// The most steps a run can have: 32766, each with its picture.
void BM_LongestRun(benchmark::State &state)
{
    whole_run(state, {"cellrun", "0.5", "0.3", "32767"});
}

} // namespace
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestRun)->Unit(benchmark::kMillisecond);

namespace {

// RANCOM(N, K) with the generator running on: N = 120 is the deposit of the
// default run, N = 1200 about its removal demand; over the longest run a
// deposit is N = 419 into K = 300 on average, a removal N = 386 into K = 38.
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
    ->Args({1200, 300})
    ->Args({419, 300})
    ->Args({386, 38});

BENCHMARK_MAIN();
