// The lattice operators on small states built by hand, and the 16-bit rule
// on states whose counts and sums pass 32767.
#include <gtest/gtest.h>

#include "lattice.h"
#include "random.h"
#include "run.h"

namespace {

void reset()
{
    lattice_reset();
    random_reset();
}

long count_sum()
{
    long sum = 0;
    for (auto &row : field)
        for (auto &cell : row)
            sum += cell[COUNT];
    return sum;
}

void set_cell(int i, int j, int16_t count, int16_t l = 0, int16_t d = 0, int16_t r = 0,
              int16_t u = 0)
{
    int16_t *c = field[i][j];
    c[COUNT] = count;
    c[LEFT] = l;
    c[DOWN] = d;
    c[RIGHT] = r;
    c[UP] = u;
}

TEST(Fill, FirstCellsTakeTheirFourDrawsInOrder)
{
    // The draws of these cells; with p1 0.5 a flag is set up to 16383.
    const int16_t draws[12] = {346,   130,  10982, 1090,  11656, 7117,
                               17595, 6415, 22948, 31126, 9004,  14558};
    reset();
    for (int16_t d : draws)
        EXPECT_EQ(rand15(), d);
    reset();
    fill(0.5f);
    const int16_t want[3][4] = {{1, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}};
    for (int j = 0; j < 3; j++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(field[0][j][LEFT + x], want[j][x])
                << "cell (0, " << j << ") link " << LEFT + x;
    // 1200 draws were taken: the generator now stands where a fresh one
    // stands after 1200 values.
    int16_t next = rand15();
    random_reset();
    for (int n = 0; n < 1200; n++)
        rand15();
    EXPECT_EQ(next, rand15());
}

TEST(Fill, EveryCountIsFourAndNothingElseMoves)
{
    reset();
    fill(0.5f);
    EXPECT_EQ(count_sum(), 1200);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            EXPECT_EQ(field[i][j][COUNT], 4);
            EXPECT_EQ(funkfield[i][j], 0);
            EXPECT_EQ(deponb[i][j], 0);
        }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(funksum, 0);
}

TEST(Fill, ProbabilityOneSetsEveryFlagAndZeroOnlyOnZeroDraws)
{
    reset();
    fill(1.0f);
    for (auto &row : field)
        for (auto &cell : row)
            for (int x = LEFT; x <= UP; x++)
                ASSERT_EQ(cell[x], 1);

    int zeros = 0;
    random_reset();
    for (int n = 0; n < 1200; n++)
        zeros += rand15() == 0;
    reset();
    fill(0.0f);
    int set = 0;
    for (auto &row : field)
        for (auto &cell : row)
            for (int x = LEFT; x <= UP; x++)
                set += cell[x];
    EXPECT_EQ(set, zeros);
}

TEST(Funkbuf, SharesAlongSetLinksOnly)
{
    struct Case {
        int16_t count;
        int16_t l, d, r, u;
        int16_t to_left, to_down, to_right, to_up;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, 0, 0, 0, 0},
        {3, 1, 1, 1, 1, 0, 0, 0, 0},
        {4, 1, 1, 1, 1, 1, 1, 1, 1},
        {10, 0, 0, 1, 0, 0, 0, 2, 0},
        {-1, 1, 1, 1, 1, 0, 0, 0, 0},
        {-9, 0, 1, 0, 1, 0, -2, 0, -2}, // the quotient is truncated toward zero
        {400, 1, 0, 0, 0, 100, 0, 0, 0},
    };
    for (const Case &c : cases) {
        reset();
        set_cell(5, 5, c.count, c.l, c.d, c.r, c.u);
        funkbuf();
        EXPECT_EQ(funkfield[5][4], c.to_left) << c.count;
        EXPECT_EQ(funkfield[6][5], c.to_down) << c.count;
        EXPECT_EQ(funkfield[5][6], c.to_right) << c.count;
        EXPECT_EQ(funkfield[4][5], c.to_up) << c.count;
        EXPECT_EQ(funksum, c.to_left + c.to_down + c.to_right + c.to_up);
        EXPECT_EQ(total, c.count);
        EXPECT_EQ(field[5][5][COUNT], c.count);
    }
}

TEST(Funkbuf, LinksOffTheLatticeCarryNothing)
{
    reset();
    set_cell(0, 0, 40, 1, 0, 0, 1);
    set_cell(11, 24, 40, 0, 1, 1, 0);
    funkbuf();
    EXPECT_EQ(funksum, 0);
    EXPECT_EQ(total, 80);
}

TEST(Step, AllLinksSetGivesTheWorkedFirstStep)
{
    reset();
    fill(1.0f);
    funkbuf();
    EXPECT_EQ(funksum, 1126);
    EXPECT_EQ(total, 1200);
    int16_t MU = (int16_t)(total / 10);
    EXPECT_EQ(MU, 120);
    funksum = (int16_t)(funksum + MU);
    Remove();
    EXPECT_EQ(count_sum(), 0); // 1200 units taken, 46 of the demand dropped
    funkrebuf();
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            int neighbours = (i > 0) + (i < rows - 1) + (j > 0) + (j < cols - 1);
            EXPECT_EQ(field[i][j][COUNT], neighbours);
        }
    EXPECT_EQ(count_sum(), 1126);
    depo1(MU);
    depo2();
    EXPECT_EQ(count_sum(), 1246);

    reset();
    fill(1.0f);
    EXPECT_EQ(run_step(0.3f), 120);
    EXPECT_EQ(count_sum(), 1246);
}

TEST(Remove, SingleOccupiedCellTakesTheWholeDemand)
{
    struct Case {
        int16_t count, demand, left;
    };
    const Case cases[] = {{10, 4, 6}, {10, 10, 0}, {10, 15, 0}, {10, 0, 10}, {10, -3, 10}};
    for (const Case &c : cases) {
        reset();
        set_cell(3, 7, c.count);
        funksum = c.demand;
        Remove();
        EXPECT_EQ(field[3][7][COUNT], c.left) << "demand " << c.demand;
    }
}

TEST(Remove, NegativeCountIsOccupiedAndPaysItsDeficit)
{
    // The cell at -1 takes the first part p and empties, adding p + 1 to the
    // deficit; the other cell pays 3 - p and then p + 1: 4 in all.
    reset();
    set_cell(0, 0, -1);
    set_cell(0, 1, 10);
    funksum = 3;
    Remove();
    EXPECT_EQ(field[0][0][COUNT], 0);
    EXPECT_EQ(field[0][1][COUNT], 6);
}

TEST(Deposit, NothingDrawnForNoAmount)
{
    for (int16_t mu : {0, -5}) {
        reset();
        deponb[2][2] = 9;
        depo1(mu);
        EXPECT_EQ(deponb[2][2], 9);
        EXPECT_EQ(rand15(), 346);
    }
    reset();
    depo1(120);
    long sum = 0;
    for (auto &row : deponb)
        for (int16_t d : row)
            sum += d;
    EXPECT_EQ(sum, 120);
}

TEST(Links, NewLinksOnlyInsideAndDeleteOnlyOnEmptyCells)
{
    reset();
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            set_cell(i, j, (i + j) % 3 == 0 ? 0 : (j == 7 ? -1 : 5));
    newar(1.0f);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            int16_t want = (i > 0 && j > 0 && field[i][j][COUNT] != 0) ? 1 : 0;
            for (int x = LEFT; x <= UP; x++)
                ASSERT_EQ(field[i][j][x], want) << i << "," << j;
        }
    // 11 x 24 x 4 draws, whatever the lattice holds.
    int16_t next = rand15();
    random_reset();
    for (int n = 0; n < 1056; n++)
        rand15();
    EXPECT_EQ(next, rand15());

    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            for (int x = LEFT; x <= UP; x++)
                field[i][j][x] = 1;
    delete_links();
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            for (int x = LEFT; x <= UP; x++)
                ASSERT_EQ(field[i][j][x], field[i][j][COUNT] != 0 ? 1 : 0) << i << "," << j;
}

// Counts and sums wrap as 16-bit values; the demand handed to RANCOM is
// kept to 32767 - places and the excess dropped.
TEST(Wrap, TotalPastTheTopWrapsAndANegativeDemandRemovesNothing)
{
    reset();
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            set_cell(i, j, 200);
    int16_t MU = run_step(0.3f);
    EXPECT_EQ(total, (int16_t)60000); // -5536
    EXPECT_EQ(MU, -553);
    EXPECT_EQ(count_sum(), 60000); // nothing removed, nothing deposited
}

TEST(Wrap, DemandPastTheTopWrapsNegative)
{
    reset();
    set_cell(5, 5, 32000, 1, 1, 1, 1);
    funkbuf();
    EXPECT_EQ(funksum, 32000);
    int16_t MU = (int16_t)(total / 10);
    funksum = (int16_t)(funksum + MU); // 35200 wraps to -30336
    EXPECT_LT(funksum, 0);
    Remove();
    EXPECT_EQ(field[5][5][COUNT], 32000);
    funkrebuf();
    EXPECT_EQ(field[5][4][COUNT], 8000);
    EXPECT_EQ(field[4][5][COUNT], 8000);
}

TEST(Wrap, DemandBeyondWhatACompositionHoldsIsCut)
{
    reset();
    set_cell(1, 1, 20000);
    set_cell(9, 20, 20000);
    funksum = 32767;
    Remove(); // 32765 taken, 2 dropped
    EXPECT_EQ(count_sum(), 40000 - 32765);

    reset();
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            set_cell(i, j, 109);
    funksum = 32767;
    Remove(); // 32467 asked, 32700 there
    EXPECT_EQ(count_sum(), 32700 - 32467);
}

TEST(Wrap, DeficitPastTheBottomEndsTheRemoval)
{
    reset();
    set_cell(4, 4, -32768);
    set_cell(4, 5, 50);
    funksum = 5;
    Remove();
    EXPECT_EQ(field[4][4][COUNT], 0);
    // The deficit of 32768 and more wrapped below zero and was never paid.
    EXPECT_GE(field[4][5][COUNT], 45);
    EXPECT_LE(field[4][5][COUNT], 50);
}

// A long run on a lattice full of wrapped counts, links everywhere: every
// step must end, with every call inside its bounds (ASan and the checks of
// RANCOM watch that), and end on the lattice pinned by its digest.
TEST(Wrap, LongRunOnHugeCounts)
{
    reset();
    fill(1.0f);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            field[i][j][COUNT] = (int16_t)(30000 + 97 * (i * cols + j));
    for (int s = 0; s < 300; s++)
        run_step(1.0f);
    // FNV-1a over every count and flag, low byte first on any processor.
    uint64_t h = 14695981039346656037ull;
    for (auto &row : field)
        for (auto &cell : row)
            for (int16_t v : cell)
                for (int byte = 0; byte < 2; byte++)
                    h = (h ^ (((uint16_t)v >> (8 * byte)) & 0xff)) * 1099511628211ull;
    EXPECT_EQ(h, 0x1ae9edd82614da11ull) << std::hex << h;
}

} // namespace
