// Frames per second of reading and drawing a 1,000-frame recording on the
// memory face: the viewer's own cost, without a window.
#include "graphics.h"
#include "playback.h"
#include "title.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

const int FRAMES = 1000;

// Every frame different, so every cell changes colour; a stop marker ends it.
std::string recording()
{
    std::string bytes;
    bytes.reserve(FRAMES * 10000 + 1);
    for (int n = 0; n < FRAMES; n++)
        for (int k = 0; k < 10000; k++)
            bytes.push_back(static_cast<char>((k + n) % 16));
    bytes.push_back(0x32);
    return bytes;
}

void BM_PlayThousandFrames(benchmark::State &state)
{
    std::string bytes = recording();
    for (auto _ : state) {
        graphics_use_memory();
        // No key during the frames; the finishing key answers the final pause.
        graphics_script_key('x', FRAMES);
        first_screen();
        f = fmemopen(bytes.data(), bytes.size(), "rb");
        iter = 0;
        value = 0;
        play();
        std::fclose(f);
        f = nullptr;
        if (iter != FRAMES)
            state.SkipWithError("the recording did not play whole");
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * FRAMES, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayThousandFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
