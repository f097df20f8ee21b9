#include "lattice.h"

#include "random.h"

int16_t field[rows][cols][5];
int16_t funkfield[rows][cols];
int16_t deponb[rows][cols];
int16_t total;
int16_t funksum;
int16_t R[1000];

// A plain assignment to int16_t wraps around modulo 2^16; every sum below
// goes through one, so counts and sums behave as on the old machine.

void lattice_reset()
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            for (int x = 0; x < 5; x++)
                field[i][j][x] = 0;
            funkfield[i][j] = 0;
            deponb[i][j] = 0;
        }
    for (int16_t &r : R)
        r = 0;
    total = 0;
    funksum = 0;
}

void fill(float p1)
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            field[i][j][COUNT] = 4;
            for (int x = LEFT; x <= UP; x++)
                field[i][j][x] = DIST(p1);
        }
}

namespace {

// What a cell offers along one link: a quarter of its count where the link
// is set, 0 where it is not or the cell is empty.
int16_t quarter(int16_t flag, int16_t count)
{
    return (int16_t)((int16_t)(flag * count) / 4);
}

} // namespace

// Each cell gathers what its neighbours offer it, in place of each cell
// adding its offers into its neighbours: no sum waits on the one before
// it through memory. Sums wrap modulo 2^16, so their order cannot tell.
void funkbuf()
{
    total = 0;
    funksum = 0;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            total = (int16_t)(total + field[i][j][COUNT]);
            int16_t in = 0;
            if (j < cols - 1)
                in = (int16_t)(in + quarter(field[i][j + 1][LEFT], field[i][j + 1][COUNT]));
            if (i > 0)
                in = (int16_t)(in + quarter(field[i - 1][j][DOWN], field[i - 1][j][COUNT]));
            if (j > 0)
                in = (int16_t)(in + quarter(field[i][j - 1][RIGHT], field[i][j - 1][COUNT]));
            if (i < rows - 1)
                in = (int16_t)(in + quarter(field[i + 1][j][UP], field[i + 1][j][COUNT]));
            funkfield[i][j] = in;
            funksum = (int16_t)(funksum + in);
        }
}

namespace {

// The occupied cells of a pass of Remove, in row-major order.
int16_t *occupied[rows * cols];

int16_t list_occupied()
{
    int16_t places = 0;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            occupied[places] = &field[i][j][COUNT];
            places += field[i][j][COUNT] != 0;
        }
    return places;
}

} // namespace

void Remove()
{
    int16_t somuch = funksum;
    int16_t places = list_occupied();
    for (;;) {
        if (places == 0 || somuch <= 0)
            return;
        // A composition of more than 32767 - places cannot be drawn in 16
        // bits; the excess is dropped like a demand beyond the lattice's units.
        if (somuch > 32767 - places)
            somuch = (int16_t)(32767 - places);
        RANCOM(somuch, places, R);
        int16_t mar = 0;
        // A part below the count leaves the cell occupied (the 16-bit
        // difference of two such values is never 0), so the cells still
        // occupied are those of the list that keep a count, in their order.
        // The parts cannot be foreseen: the choices are made with masks
        // (written as choices, the compiler turned them back into branches).
        int16_t left = 0;
        for (int16_t k = 0; k < places; k++) {
            int16_t &m3 = *occupied[k];
            int16_t keeps = R[k] < m3;
            int16_t kept = (int16_t)-keeps; // all bits set when the cell keeps a count
            mar = (int16_t)(mar + ((R[k] - m3) & ~kept));
            m3 = (int16_t)((m3 - R[k]) & kept);
            occupied[left] = &m3;
            left = (int16_t)(left + keeps);
        }
        if (mar == 0)
            return;
        somuch = mar;
        places = left;
    }
}

void funkrebuf()
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            field[i][j][COUNT] = (int16_t)(field[i][j][COUNT] + funkfield[i][j]);
}

void depo1(int16_t mu)
{
    if (mu <= 0)
        return;
    int16_t places = (int16_t)(rows * cols);
    RANCOM(mu, places, R);
    int16_t k = 0;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            deponb[i][j] = R[k++];
}

void depo2()
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            field[i][j][COUNT] = (int16_t)(field[i][j][COUNT] + deponb[i][j]);
}

void newar(float p2)
{
    // Every draw is made, in this order, whatever the cells hold.
    int16_t rn[rows - 1][cols - 1][4];
    DIST_many(p2, (int)sizeof rn / (int)sizeof rn[0][0][0], &rn[0][0][0]);
    for (int i = 1; i < rows; i++)
        for (int j = 1; j < cols; j++) {
            int16_t *cell = field[i][j];
            bool occupied_cell = cell[COUNT] != 0;
            const int16_t *drawn = rn[i - 1][j - 1];
            // With masks, not branches: the draws cannot be foreseen.
            for (int x = LEFT; x <= UP; x++) {
                int16_t set = (drawn[x - LEFT] != 0) & occupied_cell;
                cell[x] = (int16_t)((cell[x] & (set - 1)) | set);
            }
        }
}

void delete_links()
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            // All bits set on an occupied cell, none on an empty one: the
            // flags are kept or cleared without a branch.
            int16_t keep = field[i][j][COUNT] != 0 ? -1 : 0;
            for (int x = LEFT; x <= UP; x++)
                field[i][j][x] = (int16_t)(field[i][j][x] & keep);
        }
}
