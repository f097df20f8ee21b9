#pragma once
// The lattice and the step operators of the model. All counts and sums are
// 16-bit and wrap around as 16-bit two's complement values.
#include <cstdint>

inline constexpr int16_t rows = 12;
inline constexpr int16_t cols = 25;

// field[row][column][index]
enum { COUNT = 0, LEFT = 1, DOWN = 2, RIGHT = 3, UP = 4 };

extern int16_t field[rows][cols][5];
extern int16_t funkfield[rows][cols]; // function each cell receives this step
extern int16_t deponb[rows][cols];    // units this step deposits on each cell
extern int16_t total;                 // sum of the counts at the start of the step
extern int16_t funksum;               // removal demand of the step
extern int16_t R[1000];               // composition buffer

void lattice_reset(); // the load state: everything zero

void fill(float p1);
void funkbuf();
void Remove();
void funkrebuf();
void depo1(int16_t mu);
void depo2();
void newar(float p2);
void delete_links(); // "delete" of the model; the name is a keyword here
