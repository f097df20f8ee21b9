// Bytes that reach a terminal for the default run (p1 0.5, p2 0.3, steps 0
// to 170), and the time the diff takes for them: only the changes, against
// a whole redraw of every picture. The pictures come from the run on the
// memory face; the diff is the terminal face's own.
#include <benchmark/benchmark.h>

#include <vector>

#include "console_diff.h"
#include "console_testing.h"
#include "run.h"

namespace {

std::vector<Screen> pictures;

void keep_picture()
{
    Screen s;
    console_picture(&s);
    pictures.push_back(s);
}

const std::vector<Screen> &default_run()
{
    if (pictures.empty()) {
        console_open_memory(' ');
        console_watch(keep_picture);
        cellrun_run(0.5f, 0.3f, 171);
        console_watch(nullptr);
    }
    return pictures;
}

// The bytes of every picture of the run, the first included.
long run_bytes(bool whole_every_picture, long *first)
{
    static char out[PICTURE_MAX];
    Shown shown;
    shown_forget(&shown);
    long bytes = 0;
    for (const Screen &s : default_run()) {
        if (whole_every_picture)
            shown_forget(&shown);
        size_t n = picture_diff(&s, &shown, out);
        if (&s == &default_run().front())
            *first = (long)n;
        bytes += (long)n;
    }
    benchmark::DoNotOptimize(out[0]);
    return bytes;
}

// Per step: the pictures of steps 1 to 170, without the first one (always
// whole). The terminal face adds the cursor's hide to the first picture
// and its way out at the close, 17 bytes in all.
void BM_TerminalBytes(benchmark::State &state)
{
    bool whole = state.range(0) != 0;
    default_run();
    long first = 0, bytes = 0;
    for (auto _ : state)
        bytes = run_bytes(whole, &first);
    state.counters["first_picture_bytes"] = (double)first;
    state.counters["bytes_per_step"] = (double)(bytes - first) / 170;
    state.SetItemsProcessed(state.iterations() * 171);
}

} // namespace
BENCHMARK(BM_TerminalBytes)->ArgName("whole_every_picture")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
