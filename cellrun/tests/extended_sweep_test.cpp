// Every draw the routines can make, against the hardware's own 64-bit
// significand: each generator value 0 to 32767 with each N from 1 to 32766,
// step by step, and the draw RANKSB takes, with its shortcut through whole
// numbers. The values are shared out among the processor's cores.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "draw.h"
#include "extended_reference.h"

namespace {

#ifdef HAVE_X87_REFERENCE

struct Difference {
    int32_t v, N;
    const char *step;
};

// The first difference among the values v of [first, last), or step nullptr.
Difference sweep(int32_t first, int32_t last)
{
    for (int32_t v = first; v < last; v++) {
        if (const char *step = quotient_difference(v))
            return {v, 0, step};
        double d = ext_to_double(ext_quotient_32767(v));
        for (int32_t N = 1; N <= 32766; N++) {
            if (const char *step = product_difference(d, N))
                return {v, N, step};
            if (draw_value(v, N) != (int32_t)((long double)d * N + 1.0L))
                return {v, N, "draw"};
        }
    }
    return {0, 0, nullptr};
}

TEST(SUITE(AgainstTheHardware), EveryDrawOfEveryValue)
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Small shares handed out in turn keep every core busy to the end.
    const int32_t share = 64;
    std::atomic<int32_t> next{0};
    std::vector<Difference> found(cores, Difference{0, 0, nullptr});
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < cores; i++)
        workers.emplace_back([&, i] {
            for (int32_t first; (first = next.fetch_add(share)) < 32768;) {
                Difference d = sweep(first, std::min(first + share, 32768));
                if (d.step) {
                    found[i] = d;
                    return;
                }
            }
        });
    for (std::thread &w : workers)
        w.join();
    for (const Difference &d : found)
        EXPECT_EQ(d.step, nullptr) << "v " << d.v << " N " << d.N << ": " << d.step;
}

#else

TEST(SUITE(AgainstTheHardware), EveryDrawOfEveryValue)
{
    GTEST_SKIP() << "long double has no 64-bit significand here";
}

#endif

} // namespace
