#pragma once
// The picture of the lattice on the text screen: the step number on row 1,
// then a cells line and a links line for each lattice row.
#include <cstdint>

void kiir(int16_t iszer); // the whole picture, with iszer as the step number
