#include "shifter/Lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using namespace wyvel::linear::lanes;

struct Values
{
    float v[4];
};

Values get(F4 a)
{
    Values r;
    store(r.v, a);
    return r;
}

// Every lane operation against the plain float it stands for, on the back end compiled in.
TEST(Lanes, EveryOperationMatchesScalarArithmetic)
{
    std::printf("  lane back end: %s\n", backendName);
    const float a[4] = {1.5f, -2.25f, 3.0e-20f, 1024.0f};
    const float b[4] = {-0.5f, 4.0f, 7.0f, 1.0e30f};
    const F4 x = load(a), y = load(b);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(get(x + y).v[i], a[i] + b[i]);
        EXPECT_EQ(get(x - y).v[i], a[i] - b[i]);
        EXPECT_EQ(get(x * y).v[i], a[i] * b[i]);
        EXPECT_EQ(get(min(x, y)).v[i], std::min(a[i], b[i]));
        EXPECT_EQ(get(max(x, y)).v[i], std::max(a[i], b[i]));
        EXPECT_EQ(get(splat(a[2])).v[i], a[2]);
        EXPECT_EQ(get(reverse(x)).v[i], a[3 - i]);
        EXPECT_EQ(get(select(less(x, y), x, y)).v[i], a[i] < b[i] ? a[i] : b[i]);
    }
    const F4 fill = splat(b[1]);
    const Values up1 = get(shiftUp1(x, fill)), up2 = get(shiftUp2(x, fill)), last = get(broadcastLast(x));
    const float expected1[4] = {b[1], a[0], a[1], a[2]}, expected2[4] = {b[1], b[1], a[0], a[1]};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(up1.v[i], expected1[i]);
        EXPECT_EQ(up2.v[i], expected2[i]);
        EXPECT_EQ(last.v[i], a[3]);
    }
    F4 even, odd;
    deinterleave(x, y, even, odd);
    EXPECT_EQ(get(even).v[0], a[0]);
    EXPECT_EQ(get(even).v[1], a[2]);
    EXPECT_EQ(get(even).v[2], b[0]);
    EXPECT_EQ(get(even).v[3], b[2]);
    EXPECT_EQ(get(odd).v[0], a[1]);
    EXPECT_EQ(get(odd).v[3], b[3]);
    F4 lo, hi;
    interleave(even, odd, lo, hi);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(get(lo).v[i], a[i]);
        EXPECT_EQ(get(hi).v[i], b[i]);
    }
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i);
    F4 r0 = load(m), r1 = load(m + 4), r2 = load(m + 8), r3 = load(m + 12);
    transpose(r0, r1, r2, r3);
    const F4 rows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(get(rows[r]).v[c], m[c * 4 + r]);
    F4 pr, pi;
    wyvel::linear::complexProduct<false>(x, y, y, x, pr, pi);
    F4 cr, ci;
    wyvel::linear::complexProduct<true>(x, y, y, x, cr, ci);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(get(pr).v[i], a[i] * b[i] - b[i] * a[i]);
        EXPECT_EQ(get(pi).v[i], a[i] * a[i] + b[i] * b[i]);
        EXPECT_EQ(get(cr).v[i], a[i] * b[i] + b[i] * a[i]);
        EXPECT_EQ(get(ci).v[i], b[i] * b[i] - a[i] * a[i]);
    }
}

// A comparison's lane has every bit set or none on every back end, and on the one lane a
// loop's tail runs on, so that a select, laneBits or a mask kept in a float row reads the same
// on each (NaN compares false, and −0 equals +0).
TEST(Lanes, ComparisonsGiveMasksOfEveryBitOrNone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float a[4] = {1.0f, -0.0f, nan, 2.0f};
    const float b[4] = {2.0f, 0.0f, 1.0f, 2.0f};
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const Values lt = get(less(load(a), load(b))), le = get(lessEqual(load(a), load(b)));
    int expectedBits = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bits(lt.v[i]), a[i] < b[i] ? ~0u : 0u) << i;
        EXPECT_EQ(bits(le.v[i]), a[i] <= b[i] ? ~0u : 0u) << i;
        expectedBits |= a[i] <= b[i] ? 1 << i : 0;
        const one::F1 x = one::load(a + i), y = one::load(b + i);
        EXPECT_EQ(bits(less(x, y).v[0]), a[i] < b[i] ? ~0u : 0u) << i;
        EXPECT_EQ(select(lessEqual(x, y), x, y).v[0], a[i] <= b[i] ? a[i] : b[i]) << i;
    }
    EXPECT_EQ(laneBits(lessEqual(load(a), load(b))), expectedBits);
}

// Strided complex access at the steps the transforms use, against plain indexing.
TEST(Lanes, StridedComplexLoadsAndStoresVisitEveryStepth)
{
    for (std::size_t step : {1u, 3u, 5u})
    {
        float pairs[40];
        for (int i = 0; i < 40; ++i)
            pairs[i] = static_cast<float>(i);
        F4 re, im;
        // The step counts complex pairs, not floats: step 3 reads real parts at 2, 8, 14 and 20.
        // Step 5 reaches float 33, inside the 40.
        loadComplexStrided(pairs + 2, step, re, im);
        for (std::size_t j = 0; j < 4; ++j)
        {
            EXPECT_EQ(get(re).v[j], pairs[2 + 2 * step * j]) << "step " << step;
            EXPECT_EQ(get(im).v[j], pairs[3 + 2 * step * j]) << "step " << step;
        }
        float written[40] = {};
        // Only the real parts are doubled, so swapped parts would show in the written array.
        storeComplexStrided(written + 2, step, re * splat(2.0f), im);
        for (std::size_t i = 0; i < 40; ++i)
        {
            // The i >= 2 test comes first because i - 2 would wrap for smaller unsigned values. At
            // step 3, float 14 is visited (12 % 6 = 0, 12 / 6 = 2), while float 26 would be a
            // fifth pair.
            const bool visited = i >= 2 && (i - 2) % (2 * step) < 2 && (i - 2) / (2 * step) < 4;
            const float expected = !visited ? 0.0f : (i % 2 == 0 ? 2 * pairs[i] : pairs[i]);
            EXPECT_EQ(written[i], expected) << "step " << step << ", float " << i;
        }
    }
    alignas(16) const float aligned[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(get(loadAligned(aligned)).v[i], aligned[i]);
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// min and max are a < b ? a : b and a > b ? a : b on every back end, bit for bit: the second
// operand wins ties (−0 against +0) and NaNs on either side, which NEON's own instructions
// would not give.
TEST(Lanes, MinAndMaxLetTheSecondOperandWinTiesAndNaNs)
{
    const float operands[] = {nan, -nan, inf, -inf, 0.0f, -0.0f, 1.0f, -3.5f};
    for (float p : operands)
        for (float q : operands)
        {
            // The pair in every lane, and swapped, so each lane position sees both orders.
            const float a[4] = {p, q, p, q}, b[4] = {q, p, q, p};
            const Values low = get(min(load(a), load(b))), high = get(max(load(a), load(b)));
            for (int i = 0; i < 4; ++i)
            {
                const float x = a[i], y = b[i];
                // Bits are compared because a float comparison calls -0 and +0 equal and a NaN
                // unequal to itself.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(low.v[i]), std::bit_cast<std::uint32_t>(x < y ? x : y))
                    << "min(" << x << ", " << y << ") in lane " << i;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(high.v[i]), std::bit_cast<std::uint32_t>(x > y ? x : y))
                    << "max(" << x << ", " << y << ") in lane " << i;
            }
        }
}

TEST(Lanes, LoadsAndStoresNeedNoAlignment)
{
    float buffer[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The two addresses lie 8 bytes apart, so at least one is off a 16-byte boundary. The ranges
    // overlap, but the load finishes before the store: 3, 4, 5, 6 become 4, 5, 6, 7 in buffer[1]
    // to buffer[4], and buffer[5] must keep its 5.
    store(buffer + 1, load(buffer + 3) + splat(1.0f));
    EXPECT_EQ(buffer[1], 4.0f);
    EXPECT_EQ(buffer[4], 7.0f);
    EXPECT_EQ(buffer[5], 5.0f);
}
} // namespace
