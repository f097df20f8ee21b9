#pragma once
// The one generator of cellrun and the random trials, subsets and
// compositions drawn from it. Every run starts from the same state, so a
// run is fixed by its arguments.
#include <cstdint>

void random_reset();   // the load state: generator state 1, work array B all zero
int16_t rand15();      // the next 15-bit generator value, 0 to 32767
double RANDI();        // the next value divided by 32767: 0.0 to 1.0, both included
int16_t DIST(float P); // 1 when P >= next value / 32767, else 0
void DIST_many(float P, int n, int16_t *X); // n trials DIST(P) in a row into X[0..n-1]

// Arrays count their positions from 1; position 0 is left aside or written 0.
void RANKSB(int16_t N, int16_t K, int16_t *A); // K distinct values of 1..N into A[1..K]
void HPSORT(int16_t N, int16_t *B);            // sorts B[1..N] ascending
void RANCOM(int16_t N, int16_t K, int16_t *R); // K parts summing to N into R[0..K-1]; R[K] = R[K-1]
