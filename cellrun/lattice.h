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

// The start, then the operators of a step in the order the run calls them.
void fill(float p1);    // every count 4, each link flag DIST(p1), off the lattice too
void funkbuf();         // a quarter of each count offered on each link: funkfield, funksum, total
void Remove();          // funksum units taken from the occupied cells by random compositions
void funkrebuf();       // each cell's funkfield added to its count
void depo1(int16_t mu); // deponb: a random composition of mu over all cells; none for mu <= 0
void depo2();           // each cell's deponb added to its count
void newar(float p2);   // links of occupied cells from row 1 and column 1 set on DIST(p2)
void delete_links();    // the links of empty cells cleared; "delete" is a keyword here
