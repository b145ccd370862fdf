#include "SameBits.h"
#include "Signals.h"
#include "TableName.h"

#include "shifter/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

// Every kernel table this machine runs against the scalar one, kernel by kernel, so a failing
// kernel names itself and its table. The tables round alike, so the results must match bit for
// bit (compared as bytes, which also tells −0 from +0), at every length around the vector and
// unrolled-block sizes and from unaligned starts.
namespace
{
using wyvel::kernels::Table;

const Table& reference()
{
    return wyvel::kernels::scalar::table;
}

class KernelTable : public ::testing::TestWithParam<const Table*>
{
protected:
    const Table& table() const { return *GetParam(); }
};

using lume::test::sameBits;

constexpr std::size_t longest = 80, offset = 1;

// Inputs with zeros of both signs, tiny and huge values, each length from an odd start.
std::vector<float> values(std::uint32_t seed, double scale = 1.0)
{
    auto x = lume::test::noise(longest + offset, scale, seed);
    x[3] = -0.0f;
    x[5] = 0.0f;
    x[8] = 1e-40f;
    return x;
}

// Runs `kernel(table, inputs…, out, n)` for both tables on the same inputs and out contents,
// and checks the scalar one against `definition(a, b, out)`, element by element in plain floats.
template <typename Run, typename Definition>
void expectSameOutput(const Table& table, const Run& run, const Definition& definition)
{
    const auto in = values(3), other = values(4, 2.0), start = values(5);
    for (std::size_t n = 0; n <= longest; ++n)
    {
        auto expected = start, actual = start, defined = start;
        run(reference(), in.data() + offset, other.data() + offset, expected.data() + offset, n);
        run(table, in.data() + offset, other.data() + offset, actual.data() + offset, n);
        ASSERT_TRUE(sameBits(expected, actual)) << "n = " << n;
        for (std::size_t i = offset; i < offset + n; ++i)
            defined[i] = definition(in[i], other[i], defined[i]);
        ASSERT_TRUE(sameBits(expected, defined)) << "n = " << n;
    }
}

TEST_P(KernelTable, Multiply)
{
    expectSameOutput(
        table(),
        [](const Table& t, const float* a, const float* b, float* out, std::size_t n) { t.multiply(a, b, out, n); },
        [](float a, float b, float) { return a * b; });
}

TEST_P(KernelTable, AddAndSubtractProducts)
{
    expectSameOutput(
        table(),
        [](const Table& t, const float* a, const float* b, float* out, std::size_t n)
        {
            t.addProduct(a, b, out, n);
            t.subtractProduct(b, b, out, n);
        },
        [](float a, float b, float out) { return (out + a * b) - b * b; });
}

TEST_P(KernelTable, Add)
{
    expectSameOutput(
        table(), [](const Table& t, const float* a, const float*, float* out, std::size_t n) { t.add(a, out, n); },
        [](float a, float, float out) { return out + a; });
}

TEST_P(KernelTable, Divide)
{
    expectSameOutput(
        table(),
        [](const Table& t, const float* a, const float* b, float* out, std::size_t n) { t.divide(a, b, out, n); },
        [](float a, float b, float) { return a / b; });
}

TEST_P(KernelTable, Fill)
{
    expectSameOutput(
        table(), [](const Table& t, const float*, const float*, float* out, std::size_t n) { t.fill(out, n, -0.0f); },
        [](float, float, float) { return -0.0f; });
}

// A non-finite value at every position of every length: found by allFinite and zeroed by
// finiteOrZero, in place too, everything else kept as it was.
TEST_P(KernelTable, FiniteChecks)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    const auto base = lume::test::noise(longest, 3e38, 5);
    for (std::size_t n = 0; n <= longest; ++n)
    {
        std::vector<float> x(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(n)), cleaned(n);
        ASSERT_TRUE(table().allFinite(x.data(), n)) << "n = " << n;
        table().finiteOrZero(x.data(), cleaned.data(), n);
        ASSERT_EQ(cleaned, x);
        for (std::size_t at = 0; at < n; ++at)
            for (float b : bad)
            {
                x[at] = b;
                ASSERT_FALSE(table().allFinite(x.data(), n)) << "n = " << n << ", at " << at << ", value " << b;
                cleaned = x;
                table().finiteOrZero(cleaned.data(), cleaned.data(), n);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(cleaned[i], i == at ? 0.0f : base[i]) << "n = " << n << ", at " << at << ", index " << i;
                x[at] = base[at];
            }
    }
}

// Four sums, each taking its terms in index order, the tail into the first.
TEST_P(KernelTable, SquaresInFours)
{
    const auto x = values(7);
    for (std::size_t n = 0; n <= longest; ++n)
    {
        float expected[4] = {0.5f, 0.25f, 0.125f, 1.0f}, sums[4] = {0.5f, 0.25f, 0.125f, 1.0f};
        reference().squaresInFours(x.data() + offset, n, expected);
        table().squaresInFours(x.data() + offset, n, sums);
        ASSERT_EQ(std::memcmp(sums, expected, sizeof sums), 0) << "n = " << n;
    }
    // Below one vector, a block of four past the whole vectors of eight, and fewer than four left.
    for (const std::size_t n : {3u, 12u, 27u, 29u, 31u})
    {
        float plain[4] = {}, sums[4] = {};
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (std::size_t j = 0; j < 4; ++j)
                plain[j] += x[i + j] * x[i + j];
        for (; i < n; ++i)
            plain[0] += x[i] * x[i];
        table().squaresInFours(x.data(), n, sums);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(sums[j], plain[j]) << "n = " << n << ", sum " << j;
    }
}

TEST_P(KernelTable, SquaredDifferencesAtConsecutiveLags)
{
    // Counts below, at and past the four lags done at once.
    const auto x = lume::test::noise(300, 1.0, 9);
    for (int window : {8, 16, 200, 256})
        for (int lag : {0, 1, 7, 33})
            for (int count : {1, 3, 4, 6})
            {
                double expected[6], actual[6];
                reference().squaredDifferences(x.data(), window, x.data() + lag, count, expected);
                table().squaredDifferences(x.data(), window, x.data() + lag, count, actual);
                for (int t = 0; t < count; ++t)
                {
                    EXPECT_EQ(actual[t], expected[t]) << "window " << window << ", lag " << lag + t;
                    double plain = 0.0;
                    for (int k = 0; k < window; ++k)
                    {
                        const double d = static_cast<double>(x[k]) - x[k + lag + t];
                        plain += d * d;
                    }
                    EXPECT_NEAR(actual[t], plain, 1e-5 * plain) << "window " << window << ", lag " << lag + t;
                }
            }
}

// The holding's lane blocks against the bin-by-bin definition, through infinite inputs, carries
// and factors: an infinite or zero factor meets a zero or an infinity as 0·∞, whose NaN candidate
// must lose in the lanes as in the definition. Powers of two keep every product exact, so every
// table must agree bit for bit. (A NaN value is outside the holding's contract, values ≥ 0: a
// block's carry would pass it where the definition stops.)
TEST_P(KernelTable, HoldingFollowsTheBinByBinDefinitionWhereZeroMeetsInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> finite = {0, 1, 0, 0, 4, 0, 0.25f, 2, 0, 0, 0, 8, 0, 1, 0.5f, 0, 0, 0, 3, 0, 0, 2, 0};
    std::vector<std::vector<float>> rows = {finite, finite, finite};
    rows[1][5] = rows[1][17] = inf;
    rows[2].front() = rows[2].back() = inf;
    // Fewer bins than a vector, and blocks of four or eight with a tail.
    for (const int n : {3, static_cast<int>(finite.size())})
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (const float factor : {0.0f, 0.5f, 1.0f, 2.0f, inf})
                for (const float carried : {0.0f, 1.0f, inf})
                    for (const bool downward : {false, true})
                        for (const bool peaks : {true, false})
                        {
                            SCOPED_TRACE(testing::Message()
                                         << n << " bins, row " << r << ", factor " << factor << ", carry " << carried
                                         << (downward ? ", down" : ", up") << (peaks ? ", peaks" : ", valleys"));
                            const std::vector<float>& in = rows[r];
                            std::vector<float> expected(in.size()), out(in.size());
                            float s = carried;
                            for (int k = 0; k < n; ++k)
                            {
                                const int b = downward ? n - 1 - k : k;
                                const float candidate = s * factor, value = in[static_cast<std::size_t>(b)];
                                s = peaks ? (candidate > value ? candidate : value)
                                          : (candidate < value ? candidate : value);
                                expected[static_cast<std::size_t>(b)] = s;
                            }
                            float carry = carried;
                            (peaks ? table().holdPeaks : table().holdValleys)(in.data(), out.data(), n, factor, carry,
                                                                              downward);
                            ASSERT_TRUE(sameBits(out, expected));
                            ASSERT_EQ(std::memcmp(&carry, &s, sizeof s), 0) << carry << " against " << s;
                        }
}

// With factors that round, tables of other widths scale the carry by powers formed in another
// order: the same envelope to rounding, in place and apart.
TEST_P(KernelTable, HoldingMatchesTheScalarTableToRounding)
{
    const auto noise = lume::test::noise(1283, 1.0, 11);
    std::vector<float> x(noise.size());
    for (std::size_t b = 0; b < x.size(); ++b)
        x[b] = std::exp(12.0f * noise[b]);
    x[100] = 0.0f;
    const auto n = static_cast<int>(x.size());
    for (const float q : {0.3f, 0.83f, 0.97f, 1.0f})
        for (const bool peaks : {true, false})
        {
            const float factor = peaks ? q : 1.0f / q;
            std::vector<float> expected(x.size()), actual = x;
            float expectedCarry = 0.5f, carry = 0.5f;
            const auto& r = reference();
            (peaks ? r.holdPeaks : r.holdValleys)(x.data(), expected.data(), n, factor, expectedCarry, true);
            (peaks ? r.holdPeaks : r.holdValleys)(expected.data(), expected.data(), n, factor, expectedCarry, false);
            (peaks ? table().holdPeaks : table().holdValleys)(actual.data(), actual.data(), n, factor, carry, true);
            (peaks ? table().holdPeaks : table().holdValleys)(actual.data(), actual.data(), n, factor, carry, false);
            EXPECT_NEAR(carry, expectedCarry, 1e-5f * expectedCarry);
            for (std::size_t b = 0; b < x.size(); ++b)
                ASSERT_NEAR(actual[b], expected[b], 1e-5f * expected[b])
                    << "q " << q << (peaks ? ", peaks" : ", valleys") << ", bin " << b;
        }
}

// Maxima on plateaus (a rise onto a flat top counts at its last bin only), in the vector blocks and
// the tail, against the definition from every start and at thresholds that hide some of them.
TEST_P(KernelTable, NextLocalMaximum)
{
    std::vector<float> env = lume::test::noise(70, 1.0, 13);
    env[20] = env[21] = env[22] = 2.0f; // a plateau
    env[40] = env[41] = 3.0f;
    env[42] = 3.0f; // and one that ends level
    env[43] = 3.0f;
    const int end = static_cast<int>(env.size()) - 1;
    for (const float threshold : {-2.0f, 0.0f, 0.9f, 2.5f, 5.0f})
        for (int from = 1; from <= end; ++from)
        {
            int expected = end;
            for (int b = from; b < end; ++b)
                if (env[b - 1] <= env[b] && env[b + 1] < env[b] && env[b] > threshold)
                {
                    expected = b;
                    break;
                }
            ASSERT_EQ(table().nextLocalMaximum(env.data(), from, end, threshold), expected)
                << "from " << from << ", threshold " << threshold;
        }
}

// The smoothing's lane blocks against the bin-by-bin definition, through infinite inputs: the
// blocks round differently (and fuse on eight lanes), so they must agree in which bins are
// infinite and nearly elsewhere; the carry left is the last bin's value.
TEST_P(KernelTable, SmoothingFollowsTheBinByBinDefinition)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> finite = {0, 1, 0, 0, 4, 0, 0.25f, 2, 0, 0, 0, 8, 0, 1, 0.5f, 0, 0, 0, 3, 0, 0, 2, 0};
    std::vector<std::vector<float>> rows = {finite, finite, finite};
    rows[1][5] = rows[1][17] = inf;
    rows[2].front() = rows[2].back() = inf;
    // Fewer bins than a vector, and blocks with a tail.
    for (const int n : {3, static_cast<int>(finite.size())})
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (const bool downward : {false, true})
            {
                SCOPED_TRACE(testing::Message() << n << " bins, row " << r << (downward ? ", down" : ", up"));
                const std::vector<float>& in = rows[r];
                const float k = 0.3f;
                std::vector<float> expected(in.size()), out(in.size());
                float s = 0.5f;
                for (int j = 0; j < n; ++j)
                {
                    const auto b = static_cast<std::size_t>(downward ? n - 1 - j : j);
                    expected[b] = s = (1.0f - k) * s + k * in[b];
                }
                float carry = 0.5f;
                table().smooth(in.data(), out.data(), n, k, carry, downward);
                for (std::size_t b = 0; b < in.size(); ++b)
                {
                    ASSERT_EQ(std::isnan(out[b]), std::isnan(expected[b])) << "bin " << b;
                    ASSERT_EQ(std::isinf(out[b]), std::isinf(expected[b])) << "bin " << b;
                    if (std::isfinite(expected[b]))
                    {
                        ASSERT_NEAR(out[b], expected[b], 1e-6f * (1.0f + expected[b])) << "bin " << b;
                    }
                }
                ASSERT_EQ(std::memcmp(&carry, &out[downward ? 0 : static_cast<std::size_t>(n) - 1], sizeof carry), 0);
            }
}

// Powers as the pitch map smooths them (down, up, down, up, in place after the first), at every
// length from an unaligned start: the scalar table's values to rounding; and the last pass
// joined with the marking gives, bit for bit, what the table's own smoothing and marking give
// apart (bits, loudest sum, values and carry), with the marking itself exactly the scalar one.
TEST_P(KernelTable, PitchMapSmoothingAndMarking)
{
    const auto noise = values(17);
    std::vector<float> sum(noise.size());
    for (std::size_t b = 0; b < sum.size(); ++b)
        sum[b] = std::exp(8.0f * noise[b]);
    const float k = 0.29f;
    const float* in = sum.data() + offset;
    for (std::size_t length = 0; length <= longest; ++length)
    {
        SCOPED_TRACE(testing::Message() << "n = " << length);
        const auto n = static_cast<int>(length);
        const std::size_t words = length / 64 + 1;
        std::vector<float> expected(length), apart(length);
        float expectedCarry = 0.25f, carry = 0.25f;
        const auto threePasses = [&](const Table& t, float* x, float& c)
        {
            t.smooth(in, x, n, k, c, true);
            t.smooth(x, x, n, k, c, false);
            t.smooth(x, x, n, k, c, true);
        };
        threePasses(reference(), expected.data(), expectedCarry);
        threePasses(table(), apart.data(), carry);
        std::vector<float> joined = apart;
        float joinedCarry = carry;
        // Bits the marking must clear start set.
        std::vector<std::uint64_t> joinedBits(words, ~std::uint64_t{0}), apartBits = joinedBits,
                                                                         scalarBits = joinedBits;
        const float joinedLoudest = table().smoothUpAndMark(joined.data(), n, k, joinedCarry, in, joinedBits.data());
        table().smooth(apart.data(), apart.data(), n, k, carry, false);
        const float apartLoudest = table().markAbove(in, apart.data(), n, apartBits.data());
        ASSERT_TRUE(sameBits(joined, apart));
        ASSERT_EQ(std::memcmp(&joinedCarry, &carry, sizeof carry), 0);
        ASSERT_EQ(joinedBits, apartBits);
        ASSERT_EQ(joinedLoudest, apartLoudest);
        const float scalarLoudest = reference().markAbove(in, apart.data(), n, scalarBits.data());
        ASSERT_EQ(apartBits, scalarBits);
        ASSERT_EQ(apartLoudest, scalarLoudest);
        for (std::size_t b = 0; b < length; ++b)
            ASSERT_EQ((apartBits[b / 64] >> (b % 64)) & 1u, in[b] > apart[b] ? 1u : 0u) << "bit " << b;
        float loudest = 0.0f;
        for (std::size_t b = 0; b < length; ++b)
            loudest = in[b] > loudest ? in[b] : loudest;
        ASSERT_EQ(apartLoudest, loudest);

        reference().smooth(expected.data(), expected.data(), n, k, expectedCarry, false);
        for (std::size_t b = 0; b < length; ++b)
            ASSERT_NEAR(apart[b], expected[b], 2e-6f * expected[b]) << "bin " << b;
        ASSERT_NEAR(carry, expectedCarry, 2e-6f * expectedCarry);
    }
}

// Targets of every peak, from centres of all kinds and an unaligned start, with transform
// lengths that are powers of two and that are not (where a multiply fused with the subtraction
// after it would round differently): the definition's values bit for bit, the centres kept.
TEST_P(KernelTable, PeakTargets)
{
    const auto noise = values(19, 300.0);
    for (const float fftLength : {4096.0f, 3000.0f, 1022.0f})
        for (const float ratio : {0.5f, 0.667f, 1.26f, 2.0f})
            for (std::size_t count = 0; 2 * count + offset <= noise.size(); ++count)
            {
                std::vector<float> pairs(noise.begin(), noise.end()), expected = pairs;
                for (std::size_t j = 0; j < count; ++j)
                    expected[offset + 2 * j + 1] =
                        fftLength * (ratio * (expected[offset + 2 * j] + 0.5f) / fftLength) - 0.5f;
                table().peakTargets(pairs.data() + offset, count, ratio, fftLength);
                ASSERT_TRUE(sameBits(pairs, expected))
                    << "length " << fftLength << ", ratio " << ratio << ", " << count << " peaks";
            }
}

// The FFT's passes fuse their multiply-adds where the lanes do, so they are held to rounding:
// every output within a few units in the last place of the largest, which a wrong index,
// sign, lane order or twiddle exceeds by orders of magnitude.
void expectCloseOutputs(const std::vector<float>& expected, const std::vector<float>& actual, const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    float scale = 0.0f;
    for (float e : expected)
        scale = std::max(scale, std::abs(e));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], 2e-6f * scale) << what << ", output " << i;
}

// Peaks as the search leaves them, with targets rising: most a few bins apart, some closer than
// the held distance, one below the spectrum, the top ones beyond it and a NaN target; at every
// count the constants and the stretch starts match the scalar table's bit for bit.
TEST_P(KernelTable, StretchConstants)
{
    constexpr int n = 150;
    constexpr std::size_t row = n / 2 + 2;
    const auto steps = lume::test::noise(80, 1.0, 23);
    std::vector<float> pairs;
    float target = -1.5f;
    for (std::size_t j = 0; j < 40; ++j)
    {
        target += j % 7 == 3 ? 0.4f : 2.0f + 2.0f * std::abs(steps[2 * j]);
        pairs.push_back(target / 1.26f + steps[2 * j + 1]);
        pairs.push_back(j == 29 ? std::numeric_limits<float>::quiet_NaN() : j >= 37 ? n + 3.0f * j : target);
    }
    for (int count = 0; count <= 40; ++count)
    {
        std::vector<float> expected(5 * row + 8, 0.0f), actual = expected;
        std::vector<float> expectedStarts(n + 1, 0.0f), actualStarts = expectedStarts;
        reference().stretchConstants(pairs.data(), count, n, 2.0f, expected.data(), row, expectedStarts.data());
        table().stretchConstants(pairs.data(), count, n, 2.0f, actual.data(), row, actualStarts.data());
        ASSERT_TRUE(sameBits(expected, actual)) << count << " peaks";
        ASSERT_TRUE(sameBits(expectedStarts, actualStarts)) << count << " peaks";
    }
}

// The fill on arbitrary constants, with bins where no stretch starts and bins where up to a
// dozen do (so a vector's bins span more stretches than it has lanes), at every length: within
// rounding of the scalar table, the largest position likewise, and the counts left zero.
TEST_P(KernelTable, FillStretches)
{
    constexpr std::size_t row = 200;
    auto constants = lume::test::noise(5 * row + 8, 3.0, 29);
    for (std::size_t s = 0; s < row; ++s)
    {
        constants[2 * row + s] = 0.5f * static_cast<float>(s) + constants[2 * row + s]; // from
        constants[3 * row + s] = s % 5 == 0 ? 1e30f : std::abs(constants[3 * row + s]); // tScale, some jumps
    }
    const auto draws = lume::test::noise(longest, 1.0, 31);
    for (int n = 0; n <= static_cast<int>(longest); ++n)
    {
        std::vector<float> starts(longest + 1, 0.0f);
        for (int b = 1; b < n; ++b)
            starts[static_cast<std::size_t>(b)] = b % 17 == 5                                 ? 12.0f
                                                  : draws[static_cast<std::size_t>(b)] > 0.2f ? 1.0f
                                                                                              : 0.0f;
        auto theirs = starts;
        std::vector<float> expected(2 * longest, -7.0f), actual = expected;
        const float top = reference().fillStretches(expected.data(), n, theirs.data(), constants.data(), row);
        const float largest = table().fillStretches(actual.data(), n, starts.data(), constants.data(), row);
        ASSERT_TRUE(std::all_of(starts.begin(), starts.begin() + n, [](float c) { return c == 0.0f; })) << "n = " << n;
        expectCloseOutputs(expected, actual, "n = " + std::to_string(n));
        ASSERT_NEAR(largest, top, 2e-6f * std::abs(top)) << "n = " << n;
    }
}

// Twiddle blocks as the middle passes read them (Kernels.h's fftTwiddleBlock): bin 0's the
// identity, the others arbitrary values each repeated in four lanes.
std::vector<float> twiddleBlocks(std::size_t bins, std::uint32_t seed)
{
    const auto values = lume::test::noise(6 * bins, 1.0, seed);
    std::vector<float> blocks(wyvel::kernels::fftTwiddleBlock * bins);
    for (std::size_t k = 0; k < bins; ++k)
        for (std::size_t part = 0; part < 6; ++part)
            for (std::size_t lane = 0; lane < 4; ++lane)
                blocks[wyvel::kernels::fftTwiddleBlock * k + 4 * part + lane] =
                    k == 0 ? (part % 2 == 0 ? 1.0f : 0.0f) : values[6 * k + part];
    return blocks;
}

// Every first pass: both radices, both directions, from split arrays and from modulated pairs
// one, three and five apart, down to the shortest transforms (stride 4).
TEST_P(KernelTable, FftFirstPass)
{
    for (std::size_t length : {16u, 32u, 64u, 128u, 512u, 2048u})
        for (std::size_t radix : {4u, 8u})
            for (std::size_t step : {0u, 1u, 3u, 5u})
                for (bool inverse : {false, true})
                {
                    if (length / radix < 4)
                        continue;
                    const auto re = lume::test::noise(length, 1.0, 11), im = lume::test::noise(length, 1.0, 12);
                    const auto pairs = lume::test::noise(2 * 5 * length, 1.0, 13);
                    const auto fr = lume::test::noise(length, 1.0, 14), fi = lume::test::noise(length, 1.0, 15);
                    wyvel::kernels::FftSource in{.real = re.data(), .imag = im.data()};
                    if (step > 0)
                        in = {.pairs = pairs.data(), .step = step, .factorReal = fr.data(), .factorImag = fi.data()};
                    const auto run = [&](const Table& t)
                    {
                        std::vector<float> out(2 * length);
                        t.fftFirstPass(inverse, length, radix, in, out.data(), out.data() + length);
                        return out;
                    };
                    expectCloseOutputs(run(reference()), run(table()),
                                       "P = " + std::to_string(length) + ", radix " + std::to_string(radix) +
                                           ", pairs step " + std::to_string(step) + (inverse ? ", inverse" : ""));
                }
}

// Every middle pass of each length, strides 4 and up, both directions.
TEST_P(KernelTable, FftMiddlePass)
{
    for (std::size_t length : {64u, 128u, 256u, 1024u, 2048u})
        for (std::size_t size = 16; size <= length / 4; size *= 2)
            for (bool inverse : {false, true})
            {
                const auto in = lume::test::noise(2 * length, 1.0, 21);
                const auto twiddles = twiddleBlocks(size / 4, 22);
                const auto run = [&](const Table& t)
                {
                    std::vector<float> out(2 * length);
                    t.fftMiddlePass(inverse, size, length, twiddles.data(), in.data(), in.data() + length, out.data(),
                                    out.data() + length);
                    return out;
                };
                expectCloseOutputs(run(reference()), run(table()),
                                   "P = " + std::to_string(length) + ", size " + std::to_string(size) +
                                       (inverse ? ", inverse" : ""));
            }
}

// Every last pass, to split arrays and to conjugate-modulated pairs one, three and five apart
// (the pairs between them left as they were).
TEST_P(KernelTable, FftLastPass)
{
    for (std::size_t length : {16u, 32u, 64u, 128u, 512u, 2048u})
        for (std::size_t step : {0u, 1u, 3u, 5u})
            for (bool inverse : {false, true})
            {
                const auto in = lume::test::noise(2 * length, 1.0, 31);
                const auto twiddles = lume::test::noise(6 * (length / 4), 1.0, 32);
                const auto fr = lume::test::noise(length, 1.0, 33), fi = lume::test::noise(length, 1.0, 34);
                const auto start = lume::test::noise(2 * 5 * length, 1.0, 35);
                const auto run = [&](const Table& t)
                {
                    std::vector<float> out = start;
                    wyvel::kernels::FftSink sink{.real = out.data(), .imag = out.data() + length};
                    if (step > 0)
                        sink = {.pairs = out.data(), .step = step, .factorReal = fr.data(), .factorImag = fi.data()};
                    t.fftLastPass(inverse, length, twiddles.data(), in.data(), in.data() + length, sink);
                    return out;
                };
                expectCloseOutputs(run(reference()), run(table()),
                                   "P = " + std::to_string(length) + ", pairs step " + std::to_string(step) +
                                       (inverse ? ", inverse" : ""));
            }
}

// The real transform's split and its undoing at lengths around the vector blocks and their
// The odd-factor columns, 3 and 5 rows, both directions, with the twiddles and without (the
// plan's own column step), in place and apart, up to the last whole vector of columns.
TEST_P(KernelTable, FftOddColumns)
{
    for (std::size_t q : {3u, 5u})
        for (std::size_t p : {8u, 12u, 16u, 64u, 256u})
            for (bool inverse : {false, true})
                for (bool twiddled : {false, true})
                    for (bool inPlace : {false, true})
                    {
                        const auto in = lume::test::noise(2 * q * p, 1.0, 41);
                        const auto twiddles = lume::test::noise(2 * (q - 1) * p, 1.0, 42);
                        const float* wr = twiddled ? twiddles.data() : nullptr;
                        const float* wi = twiddled ? twiddles.data() + (q - 1) * p : nullptr;
                        std::size_t done = 0;
                        const auto run = [&](const Table& t)
                        {
                            std::vector<float> out = inPlace ? in : lume::test::noise(2 * q * p, 1.0, 43);
                            const float* from = inPlace ? out.data() : in.data();
                            done = t.fftOddColumns(inverse, q, p, wr, wi, from, from + q * p, out.data(),
                                                   out.data() + q * p);
                            return out;
                        };
                        const auto expected = run(reference());
                        const std::size_t expectedDone = done;
                        const auto actual = run(table());
                        const std::string what = "Q = " + std::to_string(q) + ", P = " + std::to_string(p) +
                                                 (inverse ? ", inverse" : "") + (twiddled ? ", twiddled" : "") +
                                                 (inPlace ? ", in place" : "");
                        // Whole vectors of four or eight columns: the ones done must agree.
                        ASSERT_EQ(expectedDone, p) << what;
                        ASSERT_TRUE(done == p || done == p / 8 * 8) << what;
                        std::vector<float> expectedDoneColumns, actualDoneColumns;
                        for (std::size_t row = 0; row < 2 * q; ++row)
                            for (std::size_t k = 0; k < done; ++k)
                            {
                                expectedDoneColumns.push_back(expected[row * p + k]);
                                actualDoneColumns.push_back(actual[row * p + k]);
                            }
                        expectCloseOutputs(expectedDoneColumns, actualDoneColumns, what);
                    }
}

// mirrors meeting in the middle, with and without the powers.
TEST_P(KernelTable, RealUnpackAndPack)
{
    for (std::size_t h : {1u, 2u, 3u, 4u, 6u, 8u, 12u, 16u, 20u, 24u, 32u, 40u, 48u, 64u, 640u, 1024u})
    {
        const std::string what = "h = " + std::to_string(h);
        const auto sr = lume::test::noise(h, 1.0, 41), si = lume::test::noise(h, 1.0, 42);
        const auto twr = lume::test::noise(h / 2 + 1, 1.0, 43), twi = lume::test::noise(h / 2 + 1, 1.0, 44);
        const auto bins = lume::test::noise(2 * h, 1.0, 45);
        for (bool withPower : {false, true})
        {
            const auto unpack = [&](const Table& t)
            {
                std::vector<float> out(3 * h, -1.0f);
                t.realUnpack(h, sr.data(), si.data(), twr.data(), twi.data(), out.data(),
                             withPower ? out.data() + 2 * h : nullptr);
                return out;
            };
            expectCloseOutputs(unpack(reference()), unpack(table()), what + (withPower ? ", power" : ""));
        }
        const auto pack = [&](const Table& t)
        {
            std::vector<float> out(2 * h);
            t.realPack(h, bins.data(), twr.data(), twi.data(), out.data(), out.data() + h);
            return out;
        };
        expectCloseOutputs(pack(reference()), pack(table()), what + ", packing");
    }
}

// The split with the twists the real transform builds, which make a middle bin written from
// both of its mirrors the same value: every bin as its definition in double (low = e + t·o from
// bin j, high = conj(e − t·o) for its mirror), and packing the bins gives back twice the half
// spectrum, for lengths whose middle bins fall in a vector, in the lanes left or in no vector.
TEST_P(KernelTable, RealUnpackAndPackFollowTheirDefinitions)
{
    using C = std::complex<double>;
    for (std::size_t h : {1u, 3u, 6u, 7u, 12u, 14u, 15u, 20u, 40u, 44u, 1024u})
    {
        SCOPED_TRACE(testing::Message() << "h = " << h);
        const auto sr = lume::test::noise(h, 1.0, 51), si = lume::test::noise(h, 1.0, 52);
        std::vector<float> twr(h / 2 + 1), twi(h / 2 + 1);
        for (std::size_t j = 0; j < twr.size(); ++j)
        {
            const auto t = static_cast<float>(
                (static_cast<double>(j) + 0.5) * (-std::numbers::pi / static_cast<double>(h)) - std::numbers::pi / 2.0);
            twr[j] = std::cos(t);
            twi[j] = std::sin(t);
        }
        std::vector<float> bins(2 * h, -1.0f), power(h, -1.0f);
        table().realUnpack(h, sr.data(), si.data(), twr.data(), twi.data(), bins.data(), power.data());
        for (std::size_t k = 0; k < h; ++k)
        {
            // Bins up to the middle are lows, the rest their mirrors' highs.
            const std::size_t j = k <= h / 2 ? k : h - 1 - k, m = h - 1 - j;
            const C a{sr[j], si[j]}, b{sr[m], si[m]}, t{twr[j], twi[j]};
            const C e = (a + std::conj(b)) / 2.0, o = (a - std::conj(b)) / 2.0;
            const C expected = k <= h / 2 ? e + t * o : std::conj(e - t * o);
            const C actual{bins[2 * k], bins[2 * k + 1]};
            ASSERT_NEAR(actual.real(), expected.real(), 1e-5) << "bin " << k;
            ASSERT_NEAR(actual.imag(), expected.imag(), 1e-5) << "bin " << k;
            ASSERT_NEAR(power[k], std::norm(expected), 1e-5) << "power, bin " << k;
        }
        std::vector<float> packed(2 * h, -1.0f);
        table().realPack(h, bins.data(), twr.data(), twi.data(), packed.data(), packed.data() + h);
        for (std::size_t j = 0; j < h; ++j)
        {
            ASSERT_NEAR(packed[j], 2.0f * sr[j], 1e-5) << "packed real part " << j;
            ASSERT_NEAR(packed[h + j], 2.0f * si[j], 1e-5) << "packed imaginary part " << j;
        }
    }
}

// The phase kernels and the envelope factors fuse their multiply-adds on eight lanes, so a
// table that fuses agrees with the scalar one to rounding; one that does not, bit for bit.
bool fuses(const Table& t)
{
    return std::string(t.name) == "avx2";
}

void expectClose(const std::vector<float>& actual, const std::vector<float>& expected, bool exact, double tolerance,
                 const char* row)
{
    ASSERT_EQ(actual.size(), expected.size());
    if (exact)
    {
        ASSERT_TRUE(sameBits(actual, expected)) << row;
        return;
    }
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance * (1.0 + std::abs(expected[i]))) << row << ", float " << i;
}

// Envelope factors over shifts down and up: positions that stay within sixteen bins a vector
// and those that spread wider, counts that end inside a vector, each against the factor's
// definition in double (the lane and bin each factor reads) and against the scalar table.
TEST_P(KernelTable, EnvelopeFactors)
{
    constexpr int bands = 70;
    const auto noise = lume::test::noise(bands + 1, 1.0, 23);
    std::vector<float> env(bands + 1 + 18, 0.0f);
    for (int b = 0; b <= bands; ++b)
        env[static_cast<std::size_t>(b)] = std::exp(2.0f * noise[static_cast<std::size_t>(b)]);
    for (const float move : {0.5f, 0.84f, 1.0f, 1.26f, 2.0f, 3.0f, 5.5f})
        for (const int count : {0, 1, 7, 8, 13, 16, 41, bands})
        {
            SCOPED_TRACE(testing::Message() << "move " << move << ", count " << count);
            const auto start = values(29, 0.5);
            const auto previousIn = lume::test::noise(2 * (bands + 1), 1.0, 30);
            std::vector<float> factors(bands + 1, -1.0f), power(start.begin(), start.begin() + bands + 1);
            std::vector<float> previous(previousIn.size(), -2.0f);
            std::vector<float> expectedFactors = factors, expectedPower = power, expectedPrevious = previous;
            // The power scaled in place, the previous frame from a row of its own.
            table().envelopeFactors(env.data(), bands, count, move, factors.data(),
                                    {power.data(), power.data(), previousIn.data(), previous.data()});
            reference().envelopeFactors(
                env.data(), bands, count, move, expectedFactors.data(),
                {expectedPower.data(), expectedPower.data(), previousIn.data(), expectedPrevious.data()});
            expectClose(factors, expectedFactors, !fuses(table()), 1e-4, "factors");
            expectClose(power, expectedPower, !fuses(table()), 1e-4, "power");
            expectClose(previous, expectedPrevious, !fuses(table()), 1e-4, "previous frame");
            for (int b = 0; b < count; ++b)
                for (int part = 0; part < 2; ++part)
                {
                    const auto at = static_cast<std::size_t>(2 * b + part);
                    ASSERT_EQ(previous[at], previousIn[at] * factors[static_cast<std::size_t>(b)])
                        << "previous frame, bin " << b;
                }
            for (auto at = static_cast<std::size_t>(2 * count); at < previous.size(); ++at)
                ASSERT_EQ(previous[at], -2.0f) << "previous frame beyond the count";
            for (int b = 0; b < count; ++b)
            {
                const double position = (b + 0.5) * move - 0.5;
                double v = 0.0;
                if (position >= 0.0)
                {
                    const double p = std::min<double>(bands, position);
                    const auto lo = static_cast<std::size_t>(p);
                    v = env[lo] + (env[lo + 1] - env[lo]) * (p - static_cast<double>(lo));
                }
                const double factor = v / env[static_cast<std::size_t>(b)];
                ASSERT_NEAR(factors[static_cast<std::size_t>(b)], factor, 1e-4 * (1.0 + factor)) << "bin " << b;
            }
            for (int b = count; b <= bands; ++b)
                ASSERT_EQ(factors[static_cast<std::size_t>(b)], -1.0f) << "bin " << b << " is beyond the count";
        }
}

// One channel's rows for predict(), padded as the shifter pads them.
struct PredictRowsFixture
{
    static constexpr int bands = 61, pad = 8;
    std::vector<float> map, power, current, previous, turns, result, predictedPower, predictedSource, pairRows;

    PredictRowsFixture(float ratio, float shift, std::uint32_t seed)
    {
        const auto n = static_cast<std::size_t>(bands), padded = n + 2 * pad;
        const auto noise = lume::test::noise(10 * padded, 1.0, seed);
        std::size_t at = 0;
        const auto take = [&](std::size_t count, float bias)
        {
            std::vector<float> row(count);
            for (float& x : row)
                x = bias + noise[at++ % noise.size()];
            return row;
        };
        map.resize(2 * n);
        for (std::size_t m = 0; m < n; ++m)
        {
            map[2 * m] = ratio * static_cast<float>(m) + shift;
            map[2 * m + 1] = 0.5f + std::abs(noise[m]);
        }
        map[2 * 9] = std::numeric_limits<float>::quiet_NaN(); // becomes the lowest bin
        map[2 * 10 + 1] = -1.0f;                              // a negative slope: no energy
        power = take(padded, 2.0f);
        current = take(2 * padded, 0.0f);
        previous = take(2 * padded, 0.0f);
        turns = take(2 * padded, 0.0f);
        result = take(2 * n, 0.0f);
        predictedPower = take(n, 2.0f);
        predictedSource.assign(2 * n, 0.0f);
        pairRows.assign(10 * (n + 2), 0.0f);
    }

    wyvel::kernels::PredictJob job(int reading, bool rotate, bool neighbours, float u, float farOffset, int squarings)
    {
        wyvel::kernels::PredictJob j;
        const std::size_t span = 2 * (bands + 2);
        j.map = map.data();
        j.power = power.data() + pad;
        j.current = current.data() + 2 * pad;
        j.previous = previous.data() + 2 * pad;
        j.turns = turns.data() + 2 * pad;
        j.result = result.data();
        j.predictedPower = predictedPower.data();
        j.predictedSource = predictedSource.data();
        float* p = pairRows.data();
        j.pairs = {p, p + span, p + 2 * span, p + 3 * span, p + 4 * span};
        j.bands = bands;
        j.reading = reading;
        j.low = -static_cast<float>(pad);
        j.high = static_cast<float>(bands + pad - 2);
        j.nearOffset = u;
        j.farOffset = farOffset;
        j.turnStep = 0.6f;
        j.turnSquarings = squarings;
        j.rotateResults = rotate;
        j.neighbours = neighbours;
        return j;
    }
};

// The prediction over maps that read whole bins (windows of contiguous bins on eight lanes),
// blends of an upward and a downward shift, spreads wider than a vector, positions below
// bin 0 and beyond the top (clamped into the padding), a NaN and a negative slope; with the
// neighbour factors at whole-bin and fractional offsets or none, the results rotated or not.
TEST_P(KernelTable, Predict)
{
    struct Case
    {
        const char* name;
        float ratio, shift;
        int reading;
        bool rotate, neighbours;
        float u, farOffset;
        int squarings;
    };
    const Case cases[] = {{"whole bins", 1.0f, 0.0f, 61, true, true, 1.0f, 4.0f, 1},
                          {"whole bins, far below", 1.0f, -6.0f, 61, false, true, 1.0f, 5.0f, 1},
                          {"third up", 1.0f / 1.26f, 0.3f, 61, true, true, 1.0f, 4.0f, 1},
                          {"fourth down", 1.0f / 0.75f, -0.4f, 40, true, true, 1.0f, 4.0f, 2},
                          {"octave down, beyond the top", 2.0f, 0.25f, 61, false, true, 1.0f, 5.0f, 1},
                          {"fractional offsets", 1.0f / 1.26f, 0.3f, 61, true, true, 1.3f, 5.2f, 1},
                          {"fractional offsets, stretched", 1.4f, -2.0f, 33, false, true, 0.7f, 2.8f, 0},
                          {"no neighbours", 1.0f / 1.5f, 0.1f, 61, true, false, 1.0f, 4.0f, 3},
                          {"shorter reading", 1.0f, 0.0f, 9, true, true, 1.0f, 4.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PredictRowsFixture mine(c.ratio, c.shift, 31), theirs(c.ratio, c.shift, 31);
        const std::size_t done =
            table().predict(mine.job(c.reading, c.rotate, c.neighbours, c.u, c.farOffset, c.squarings));
        const std::size_t expectedDone =
            reference().predict(theirs.job(c.reading, c.rotate, c.neighbours, c.u, c.farOffset, c.squarings));
        ASSERT_GE(done + 7, std::min<std::size_t>(static_cast<std::size_t>(c.reading), PredictRowsFixture::bands))
            << "the table leaves more than a vector of the wanted bins";
        ASSERT_LE(done, static_cast<std::size_t>(PredictRowsFixture::bands));
        // The bins both computed.
        const std::size_t common = std::min(done, expectedDone);
        const auto head = [common](const std::vector<float>& row, std::size_t perBin)
        { return std::vector<float>(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(perBin * common)); };
        const bool exact = !fuses(table());
        expectClose(head(mine.result, 2), head(theirs.result, 2), exact, 1e-4, "results");
        expectClose(head(mine.predictedPower, 1), head(theirs.predictedPower, 1), exact, 1e-5, "power");
        expectClose(head(mine.predictedSource, 2), head(theirs.predictedSource, 2), exact, 1e-5, "sources");
        const std::size_t span = 2 * (PredictRowsFixture::bands + 2);
        for (std::size_t r = 0; r < 5; ++r)
        {
            const auto rowOf = [&](const std::vector<float>& rows)
            {
                return std::vector<float>(rows.begin() + static_cast<std::ptrdiff_t>(r * span),
                                          rows.begin() + static_cast<std::ptrdiff_t>(r * span + 2 * common));
            };
            expectClose(rowOf(mine.pairRows), rowOf(theirs.pairRows), exact, 1e-4, "neighbour pairs");
        }
        if (!c.neighbours)
        {
            for (const float x : mine.pairRows)
                ASSERT_EQ(x, 0.0f) << "pairs written without neighbours";
        }
    }
}

// The single-channel phase pass with neighbours one to five bins apart (below four the blocks
// are not used), over all bins and stopping early (the bins above stay zero), through a run of
// bins whose terms all vanish (which take their sources rescaled): every table as the scalar
// one, and the scalar one as the pass's definition computed bin by bin in double.
TEST_P(KernelTable, PhasePassSingle)
{
    constexpr int bands = 57;
    const std::size_t span = 2 * (bands + 2);
    const auto noise = lume::test::noise(12 * span, 1.0, 37);
    for (const int step : {1, 3, 4, 5})
        for (const int end : {bands, 44, 3})
        {
            SCOPED_TRACE(testing::Message() << "step " << step << ", end " << end);
            std::vector<float> rows(5 * span), source(2 * bands), out(2 * bands);
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i] = noise[i];
            for (std::size_t j = 0; j < 2 * bands; ++j)
            {
                source[j] = noise[5 * span + j];
                out[j] = j < 2 * static_cast<std::size_t>(end) ? noise[6 * span + j] : 0.0f;
            }
            // Each row holds pairs (x, x); the powers are positive.
            for (std::size_t r = 0; r < 5; ++r)
                for (std::size_t j = 0; j < span; j += 2)
                    rows[r * span + j + 1] = rows[r * span + j] =
                        r == 4 ? 0.1f + std::abs(rows[r * span + j]) : rows[r * span + j];
            // Bins 20 to 29 have no neighbour terms at all.
            for (std::size_t r = 0; r < 4; ++r)
                for (std::size_t j = 40; j < 60; ++j)
                    rows[r * span + j] = 0.0f;
            // From `end` up the rows hold zeros, as predict() leaves them where it stops.
            for (std::size_t j = 2 * static_cast<std::size_t>(end); j < 2 * bands; ++j)
            {
                source[j] = 0.0f;
                for (std::size_t r = 0; r < 5; ++r)
                    rows[r * span + j] = 0.0f;
            }
            float* p = rows.data();
            const wyvel::kernels::NeighbourPairs pairs{p, p + span, p + 2 * span, p + 3 * span, p + 4 * span};
            std::vector<float> actual = out, expected = out;
            table().phasePassSingle(actual.data(), pairs, source.data(), bands, step, end);
            reference().phasePassSingle(expected.data(), pairs, source.data(), bands, step, end);
            expectClose(actual, expected, !fuses(table()), 1e-4, "results");

            using C = std::complex<double>;
            std::vector<C> o(bands);
            for (int i = 0; i < bands; ++i)
                o[static_cast<std::size_t>(i)] = {out[2 * static_cast<std::size_t>(i)],
                                                  out[2 * static_cast<std::size_t>(i) + 1]};
            const auto at = [&](std::size_t row, int i)
            {
                return C{rows[row * span + 2 * static_cast<std::size_t>(i)],
                         rows[(row + 1) * span + 2 * static_cast<std::size_t>(i)]};
            };
            for (int i = 0; i < end; ++i)
            {
                C acc{};
                if (i >= 1)
                    acc += o[static_cast<std::size_t>(i - 1)] * at(0, i);
                if (i >= step)
                    acc += o[static_cast<std::size_t>(i - step)] * at(2, i);
                if (i + 1 < bands)
                    acc += o[static_cast<std::size_t>(i + 1)] * std::conj(at(0, i + 1));
                if (i + step < bands)
                    acc += o[static_cast<std::size_t>(i + step)] * std::conj(at(2, i + step));
                double n = std::norm(acc);
                if (n <= 1e-15)
                {
                    acc = {source[2 * static_cast<std::size_t>(i)], source[2 * static_cast<std::size_t>(i) + 1]};
                    n = std::norm(acc) + 1e-15;
                }
                o[static_cast<std::size_t>(i)] = acc * std::sqrt(rows[4 * span + 2 * static_cast<std::size_t>(i)] / n);
                const auto ui = 2 * static_cast<std::size_t>(i);
                ASSERT_NEAR(expected[ui], o[static_cast<std::size_t>(i)].real(),
                            1e-3 * (1.0 + std::abs(o[static_cast<std::size_t>(i)])))
                    << "bin " << i;
                ASSERT_NEAR(expected[ui + 1], o[static_cast<std::size_t>(i)].imag(),
                            1e-3 * (1.0 + std::abs(o[static_cast<std::size_t>(i)])))
                    << "bin " << i;
            }
            for (std::size_t j = 2 * static_cast<std::size_t>(end); j < 2 * bands; ++j)
                ASSERT_EQ(actual[j], 0.0f) << "beyond the end";
        }
}

INSTANTIATE_TEST_SUITE_P(Present, KernelTable, ::testing::ValuesIn(wyvel::kernels::present()),
                         lume::test::nameOf<Table>);

TEST(KernelTables, TheProbeChoosesAPresentTableAndTheScalarOneComesFirst)
{
    const auto all = wyvel::kernels::present();
    ASSERT_GE(all.size(), 1u);
    EXPECT_EQ(all[0], &reference());
    std::printf("  kernel tables: ");
    for (const Table* t : all)
        std::printf("%s ", t->name);
    std::printf("(active: %s)\n", wyvel::kernels::active().name);
    EXPECT_EQ(all.back(), &wyvel::kernels::active());
}
} // namespace
