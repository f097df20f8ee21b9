// Bytes that reach a terminal for the default run (p1 0.5, p2 0.3, steps 0
// to 170): what the real face sends, only the changes, against a whole
// redraw of every picture. The terminal is a pseudo-terminal whose other
// end a thread reads and counts.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "console.h"
#include "display.h"
#include "lattice.h"
#include "random.h"
#include "run.h"

namespace {

// Sends the first `pictures` pictures of the default run to a fresh
// pseudo-terminal; gives the bytes that arrived, the line end after the
// last picture included.
long run_bytes(int pictures, bool whole_every_picture)
{
    int master, slave, keys[2];
    struct winsize ws = {25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0 || pipe(keys) != 0)
        return -1;
    long bytes = 0;
    std::thread reader([&] {
        char buf[65536];
        ssize_t n;
        // EIO once the last descriptor of the other end is closed.
        while ((n = read(master, buf, sizeof buf)) > 0)
            bytes += n;
    });

    lattice_reset();
    random_reset();
    console_open_terminal_fds(keys[0], slave);
    fill(0.5f);
    kiir(0);
    console_flush();
    for (int16_t t = 1; t < pictures; t++) {
        run_step(0.3f);
        kiir(t);
        if (whole_every_picture)
            raise(SIGCONT); // as after a stop: the next picture goes whole
        console_flush();
    }
    console_close();
    close(slave);
    reader.join();
    close(master);
    close(keys[0]);
    close(keys[1]);
    return bytes;
}

// Per step: the pictures of steps 1 to 170, without the first one (always
// whole) and the line end at the close.
void BM_TerminalBytes(benchmark::State &state)
{
    long first = 0, changes = 0, whole = 0;
    for (auto _ : state) {
        first = run_bytes(1, false);
        changes = run_bytes(171, false);
        whole = run_bytes(171, true);
    }
    state.counters["first_picture_bytes"] = (double)first;
    state.counters["bytes_per_step"] = (double)(changes - first) / 170;
    state.counters["full_redraw_bytes_per_step"] = (double)(whole - first) / 170;
    state.counters["share_of_full_redraw"] = (double)(changes - first) / (double)(whole - first);
}

} // namespace
BENCHMARK(BM_TerminalBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
