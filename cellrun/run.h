#pragma once
// The command line, the start-up and the run loop of cellrun. It draws on
// whatever console face is open and neither opens nor closes it.
#include <cstdint>

// Each conversion takes the leading number of the text, ignores what
// follows, and leaves the target alone when the text holds no number.
void scan_float(const char *text, float *target);
void scan_int16(const char *text, int16_t *target); // out of 16 bits: the nearest end

int16_t run_step(float p2); // one model step without its picture; gives MU
// The whole run from the load state: fill, the picture of step 0, then the
// steps 1 to rep - 1, each with its picture, until a key is waiting. Gives
// the number of the last step shown.
int16_t cellrun_run(float p1, float p2, int16_t rep);
int cellrun_main(int argc, char **argv); // the arguments converted, then cellrun_run
