#include "run.h"

#include <cstdint>
#include <cstdlib>

#include "console.h"
#include "display.h"
#include "lattice.h"
#include "random.h"

void scan_float(const char *text, float *target)
{
    char *end;
    float v = strtof(text, &end);
    if (end != text)
        *target = v; // out of range gives the infinity or zero of strtof
}

void scan_int16(const char *text, int16_t *target)
{
    char *end;
    long v = strtol(text, &end, 10);
    if (end == text)
        return;
    if (v > INT16_MAX)
        v = INT16_MAX;
    if (v < INT16_MIN)
        v = INT16_MIN;
    *target = (int16_t)v;
}

int16_t run_step(float p2)
{
    funkbuf();
    int16_t MU = (int16_t)(total / 10);
    funksum = (int16_t)(funksum + MU);
    Remove();
    funkrebuf();
    depo1(MU);
    depo2();
    newar(p2);
    delete_links();
    return MU;
}

int16_t cellrun_run(float p1, float p2, int16_t rep)
{
    // The load state, so that a run in a process that ran one before is
    // the same run.
    lattice_reset();
    random_reset();
    fill(p1);
    int16_t ISZER = 0;
    kiir(ISZER);
    console_flush();
    // The key that ends the run is only looked at, never taken.
    for (ISZER = 1; ISZER < rep && !kbhit(); ISZER++) {
        run_step(p2);
        kiir(ISZER);
        console_flush();
    }
    return (int16_t)(ISZER - 1);
}

int cellrun_main(int argc, char **argv)
{
    float p1 = 0.5f;
    float p2 = 0.3f;
    int16_t rep = 171;
    if (argc >= 2)
        scan_float(argv[1], &p1);
    if (argc >= 3)
        scan_float(argv[2], &p2);
    if (argc >= 4)
        scan_int16(argv[3], &rep);
    cellrun_run(p1, p2, rep);
    return 0;
}
