/*
 * Exercises the table module. table_init allocates a table of n entries, and table_fill writes one
 * of several curves between a and b, chosen by a numeric type. The lookups read the table by
 * position with linear interpolation and clamping, while the inverse functions map a value back to
 * a position. The Table fixture fills its own table and frees it in TearDown; tests that need
 * several tables manage them locally. Expected values are computed with the same precision mix as
 * the code, so exact comparisons hold.
 */
#include "csd_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One filled table per test, released afterwards.
class Table : public ::testing::Test
{
protected:
    // filled is set only after a successful init, so TearDown frees only what was allocated; a
    // failing ASSERT here leaves the helper but not the test.
    void fill(int32_t type, float a, float b, int32_t n = 1024)
    {
        ASSERT_NE(table_init(&table, n), nullptr);
        table_fill(&table, type, a, b);
        filled = true;
    }
    void TearDown() override
    {
        if (filled)
            table_free(&table);
    }
    float last() const { return table.data[table.count - 1]; }

    table_struct table{};
    bool filled = false;
};

TEST_F(Table, ExponentialCurveAndItsInverse)
{
    fill(800, 400.0f, 14000.0f);
    EXPECT_EQ(table.data[0], 400.0f);
    EXPECT_FLOAT_EQ(last(), 14000.0f);
    // An extra entry after the last one repeats it, so reading one past the final index stays on
    // the curve's end value.
    EXPECT_EQ(table.data[1024], table.data[1023]);
    // Filling leaves output at the first entry; the lookup below then overwrites it with its
    // result.
    EXPECT_EQ(table.output, table.data[0]);
    const float middle = table_lookup(&table, 0.5f);
    // The exponential curve's midpoint is the geometric mean, sqrt(400 x 14000) = 2366.4.
    EXPECT_NEAR(middle, std::sqrt(400.0 * 14000.0), 1.0);
    EXPECT_EQ(table.output, middle);
    EXPECT_NEAR(table_inverse_calculate(800, middle, 400.0f, 14000.0f), 0.5f, 1e-4f);
}

TEST_F(Table, DecibelFaderKeepsItsLowEndDip)
{
    fill(812, -40.0f, 3.0f);
    EXPECT_EQ(table.data[0], -40.0f);
    EXPECT_EQ(last(), 3.0f);
    // The second entry lies near -78.7, below the -40 lower bound, so the fader does not rise
    // steadily at its low end.
    EXPECT_NEAR(table.data[1], -78.7f, 0.05f);
    EXPECT_NEAR(table_inverse_calculate(812, -30.0f, -40.0f, 3.0f), 0.1671f, 1e-4f);
}

TEST_F(Table, LogTaperTreatsZeroRangeAsOne)
{
    fill(810, 0.0f, 0.0f);
    EXPECT_EQ(table.data[0], 0.0f);
    // With b = 0 the range is taken as 1, so the curve runs from 0 to 1.
    EXPECT_FLOAT_EQ(last(), 1.0f);
    // Its inverse: (10^(y/b) - 1) / 9.
    EXPECT_NEAR(table_inverse_calculate(810, 0.5f, 0.0f, 1.0f), (std::sqrt(10.0) - 1.0) / 9.0,
                1e-6);
}

// The taper between its ends, for several upper values: entry i is
// (log10(0.9 u + 0.1) + 1) x b with u = i / (n - 1) in single precision.
TEST_F(Table, LogTaperFollowsItsCurveBetweenTheEnds)
{
    for (const float b : {1.0f, 2.5f, 0.25f})
    {
        table_struct t{};
        ASSERT_NE(table_init(&t, 1024), nullptr);
        table_fill(&t, 810, 0.0f, b);
        EXPECT_EQ(t.data[0], 0.0f) << b;
        for (const int i : {1, 10, 100, 341, 682, 1000, 1023})
        {
            // u is divided in single precision and only then widened, as the fill does.
            const double u = static_cast<float>(i) / 1023.0f;
            const float want = static_cast<float>((std::log10(0.9 * u + 0.1) + 1.0) * b);
            EXPECT_FLOAT_EQ(t.data[i], want) << "b " << b << " entry " << i;
        }
        table_free(&t);
    }
}

TEST_F(Table, OtherCurveShapes)
{
    struct Case
    {
        int32_t type;
        float a, b;
        float first, middle, lastValue;
    };
    // Odd n so that position 0.5 falls exactly on an entry.
    const Case cases[] = {
        {830, 1.0f, 20.0f, 0.0f, static_cast<float>(std::log10(0.5) + 1.0), 1.0f},
        {840, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f},
        {842, 0.0f, 0.0f, 0.0f, static_cast<float>(std::sqrt(0.5)), 1.0f},
        {843, 0.0f, 0.0f, 1.0f, static_cast<float>(std::sqrt(0.5)), 0.0f},
        {845, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        table_struct t{};
        ASSERT_NE(table_init(&t, 1025), nullptr);
        table_fill(&t, c.type, c.a, c.b);
        EXPECT_NEAR(t.data[0], c.first, 1e-7f) << c.type;
        // With n = 1025, entry 512 sits exactly at position 0.5; the first case gives log10(0.5) +
        // 1 = 0.699 there.
        EXPECT_NEAR(t.data[512], c.middle, 1e-6f) << c.type;
        EXPECT_NEAR(t.data[1024], c.lastValue, 1e-7f) << c.type;
        // The bipolar lookup maps -1..1 onto 0..1, so input 0 reads the middle entry.
        EXPECT_NEAR(table_lookup_clip_bipolar(&t, 0.0f), c.middle, 1e-6f) << c.type;
        table_free(&t);
    }
}

TEST_F(Table, UnknownCurveLeavesEntriesAndInverseSaysSo)
{
    fill(999, 1.0f, 2.0f, 16);
    // Entries 0..16, the extra one included, keep the zero they hold after table_init, and the
    // inverse returns -999.9 for the unknown type.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(table.data[i], 0.0f) << i;
    EXPECT_EQ(table_inverse_calculate(999, 1.0f, 1.0f, 2.0f), -999.9f);
}

TEST_F(Table, EndsAndOutOfRangePositionsStayInsideTheEntries)
{
    fill(800, 20.0f, 20000.0f);
    const float first = table.data[0];
    struct Case
    {
        float x;
        float want;
    };
    // NaN and negative positions read the first entry, while +infinity and any value from 1 up
    // read the last, in both the plain and the clipped lookup.
    const Case plain[] = {{1.0f, last()}, {0.0f, first},  {kNaN, first},  {-kInf, first},
                          {kInf, last()}, {-5.0f, first}, {1e30f, last()}};
    for (const Case& c : plain)
    {
        EXPECT_EQ(table_lookup(&table, c.x), c.want) << c.x;
        EXPECT_EQ(table_lookup_clip(&table, c.x), c.want) << c.x;
    }
    EXPECT_EQ(table_lookup_clip(&table, 1.5f), last());
    EXPECT_EQ(table_lookup_clip(&table, -0.2f), first);
    EXPECT_EQ(table_lookup_clip_bipolar(&table, 1.0f), last());
    EXPECT_EQ(table_lookup_clip_bipolar(&table, -1.0f), first);
    EXPECT_EQ(table_lookup_clip_bipolar(&table, kNaN), first);
}

// u = i / (n - 1) is formed in single precision, the curve in double; the
// lookup's first term is double, its second single.
TEST_F(Table, FillAndLookupKeepTheirMixedPrecision)
{
    fill(800, 20.0f, 20000.0f);
    int singleUDiffers = 0;
    for (int i = 0; i < 1024; ++i)
    {
        const float u = static_cast<float>(i) / 1023.0f;
        const double a = 20.0, b = 20000.0;
        const float want = static_cast<float>(
            a * std::pow(2.0, static_cast<double>(u) * std::log(b / a) / std::log(2.0)));
        ASSERT_EQ(table.data[i], want) << i;
        const double du = i / 1023.0;
        if (static_cast<float>(a * std::pow(2.0, du * std::log(b / a) / std::log(2.0))) != want)
            ++singleUDiffers;
    }
    // Some entries differ when u is formed in double, so the exact comparison really pins the
    // single-precision u.
    EXPECT_GT(singleUDiffers, 0);

    int lookupDiffers = 0;
    for (int step = 0; step <= 1000; ++step)
    {
        const float x = static_cast<float>(step) * 0.000999f;
        const float p = 1023.0f * x;
        const int i = static_cast<int>(p);
        const float f = p - static_cast<float>(i);
        // p = 1023 x, i is its whole part and f the fraction; data[i] x (1 - f) is formed in
        // double, while f x data[i + 1] is rounded in single before the sum.
        const float want = static_cast<float>(table.data[i] * (1.0 - f) +
                                              static_cast<double>(f * table.data[i + 1]));
        ASSERT_EQ(table_lookup(&table, x), want) << x;
        const double allDouble =
            table.data[i] * (1.0 - f) + static_cast<double>(f) * table.data[i + 1];
        if (static_cast<float>(allDouble) != want)
            ++lookupDiffers;
    }
    EXPECT_GT(lookupDiffers, 0);
}

TEST_F(Table, InverseLookupBisectsARisingTable)
{
    fill(842, 0.0f, 0.0f, 1024);
    for (const float u : {0.1f, 0.25f, 0.5f, 0.9f})
    {
        const float y = table_lookup(&table, u);
        // Bisection finds a value only to within about one entry, hence the 2/1024 tolerance;
        // values outside the table give 1/1024 and 1023/1024.
        EXPECT_NEAR(table_inverse_lookup(&table, y), u, 2.0f / 1024.0f) << u;
    }
    EXPECT_EQ(table_inverse_lookup(&table, -1.0f), 1.0f / 1024.0f);
    EXPECT_EQ(table_inverse_lookup(&table, 2.0f), 1023.0f / 1024.0f);
    const float nan = table_inverse_lookup(&table, kNaN);
    // NaN fails every comparison, so the test only requires a result in [0, 1).
    EXPECT_TRUE(nan >= 0.0f && nan < 1.0f);
}

TEST_F(Table, DegenerateSizes)
{
    table_struct none{};
    // A zero-size init returns null; fill then does nothing, and the lookups return 0.
    EXPECT_EQ(table_init(&none, 0), nullptr);
    table_fill(&none, 800, 1.0f, 2.0f); // nothing to fill
    EXPECT_EQ(table_lookup(&none, 0.5f), 0.0f);
    EXPECT_EQ(table_inverse_lookup(&none, 0.5f), 0.0f);

    fill(800, 5.0f, 50.0f, 1);
    // With one entry the extra slot repeats it, so every lookup gives 5 and the inverse gives 0.
    EXPECT_EQ(table.data[0], 5.0f);
    EXPECT_EQ(table.data[1], 5.0f);
    EXPECT_EQ(table_lookup(&table, 0.7f), 5.0f);
    EXPECT_EQ(table_inverse_lookup(&table, 7.0f), 0.0f);
}
} // namespace
