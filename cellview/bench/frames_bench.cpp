// Frames per second of reading and drawing a 1,000-frame recording from a
// file on the memory face: the viewer's own cost, without a window. Beside
// it, a plain loop over the same file (read in blocks, each row of cells
// expanded into 2 by 2 blocks) shows what the machine can do.
#include "graphics_testing.h"
#include "playback.h"
#include "title.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int FRAMES = 1000;
const int FRAME_BYTES = 10000;

std::string path; // the recording, in a temporary file

// Every frame different, so every cell changes colour; a stop marker ends it.
bool write_recording()
{
    char name[] = "/tmp/cellview-frames-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return false;
    path = name;
    std::string bytes;
    bytes.reserve(FRAMES * FRAME_BYTES + 1);
    for (int n = 0; n < FRAMES; n++)
        for (int k = 0; k < FRAME_BYTES; k++)
            bytes.push_back(static_cast<char>((k + n) % 16));
    bytes.push_back(0x32);
    bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return whole;
}

void count_frames(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * FRAMES, benchmark::Counter::kIsRate);
}

void BM_PlayThousandFrames(benchmark::State &state)
{
    for (auto _ : state) {
        graphics_use_memory();
        // No key during the frames; the finishing key answers the final pause.
        graphics_script_key('x', FRAMES);
        first_screen();
        int recording = open(path.c_str(), O_RDONLY);
        int reached = play(recording, 0);
        close(recording);
        closegraph();
        if (reached != FRAMES)
            state.SkipWithError("the recording did not play whole");
    }
    count_frames(state);
}
BENCHMARK(BM_PlayThousandFrames)->Unit(benchmark::kMillisecond);

unsigned char screen[480][640];

// The plain loop: the file in blocks of the viewer's size, each row of 100
// cells put into two rows of pixels.
void BM_PlainLoop(benchmark::State &state)
{
    static unsigned char block[1 << 16];
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        int pos = 0, len = 0, frames = 0;
        for (; frames < FRAMES; frames++) {
            for (int i = 0; i < 100; i++) {
                if (len - pos < 100) {
                    std::memmove(block, block + pos, static_cast<size_t>(len - pos));
                    len -= pos;
                    pos = 0;
                    len += static_cast<int>(read(fd, block + len, sizeof block - len));
                }
                unsigned char *upper = &screen[180 + 2 * i][100];
                unsigned char *lower = &screen[181 + 2 * i][100];
                for (int j = 0; j < 100; j++) {
                    unsigned char c = block[pos + j] & 15;
                    upper[2 * j] = upper[2 * j + 1] = lower[2 * j] = lower[2 * j + 1] = c;
                }
                pos += 100;
            }
            benchmark::ClobberMemory();
        }
        close(fd);
        benchmark::DoNotOptimize(screen);
    }
    count_frames(state);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!write_recording()) {
        std::fprintf(stderr, "frames_bench: cannot write a recording in /tmp\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(path.c_str());
    return 0;
}
