/*
 * Runs each engine loop twice on the same seeded random input, once through the table given as
 * test parameter and once through the reference table, then compares outputs, peaks, return values
 * and the state left behind. Loops that write into their buffers or state get separate copies, so
 * neither run sees the other's results. The low-pass and mono-sum tests also recompute the
 * expected values in plain code, which checks the reference itself. A last test covers how an
 * engine table is looked up from a shifter table's name.
 */
#include "processor/EngineKernels.h"
#include "SameBits.h"
#include "TableName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Every engine table this machine runs against the scalar one, loop by loop. The loops are
// four lanes wide on every target, so the results must match bit for bit.
namespace
{
using lume::engine::Table;

// Relies on the scalar table being the first entry of present(); in another order, every
// comparison would be made against the wrong table.
const Table& reference()
{
    return *lume::engine::present().front();
}

class EngineTable : public ::testing::TestWithParam<const Table*>
{
protected:
    const Table& table() const { return *GetParam(); }
};

// Takes n draws from the caller's generator, so the order and length of the calls decide the
// values: adding a call in the middle changes all later data of that seed.
std::vector<float> randomValues(std::mt19937& rng, std::size_t n, float low, float high)
{
    std::uniform_real_distribution<float> d(low, high);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

using lume::test::sameBits;

// Everything one piece of the mix reads, with both outputs to compare.
struct MixFixture
{
    // With n = 128, rows holds nine runs of 128 values: two dry channels, the dry gain, then two
    // runs each for level, left pan and right pan.
    static constexpr int n = 128;
    std::vector<float> rows, voices;
    lume::HumanizeLines lines;
    std::vector<float> left = std::vector<float>(n), right = std::vector<float>(n);
    lume::MixPiece piece{};

    // Two fixtures built with equal arguments hold equal inputs but own their lines and outputs.
    // The piece points into this object's own vectors and lines, so a copied fixture would still
    // read and write the original's.
    MixFixture(unsigned seed, std::array<float, 2> delay, std::array<int, 2> whole, bool bypass)
    {
        std::mt19937 rng(seed);
        rows = randomValues(rng, 9 * n, 0.0f, 1.5f);
        voices = randomValues(rng, 2 * n, -1.0f, 1.0f);
        lines.prepare();
        // Fill both lines with history, then this piece's samples ahead of the reads.
        const auto history = randomValues(rng, 2 * lume::HumanizeLines::size, -1.0f, 1.0f);
        const float* past[2] = {history.data(), history.data() + lume::HumanizeLines::size};
        lines.write(past, 0, lume::HumanizeLines::size);
        const int at = 4093; // the piece wraps around the lines' end
        const float* now[2] = {voices.data(), voices.data() + n};
        lines.write(now, at, n);

        piece.dry[0] = rows.data();
        piece.dry[1] = rows.data() + n;
        piece.dryGain = rows.data() + 2 * n;
        for (size_t v = 0; v < 2; ++v)
        {
            // The second voice (v = 1) takes rows 4, 6 and 8, the last of the nine.
            piece.level[v] = rows.data() + (3 + v) * n;
            piece.panLeft[v] = rows.data() + (5 + v) * n;
            piece.panRight[v] = rows.data() + (7 + v) * n;
            piece.wholeDelay[v] = whole[v];
            piece.line[v] = lines.middle(v);
            piece.voice[v] = now[v];
        }
        // Filled before the piece takes its pointers below, because assigning these vectors later
        // could replace their storage.
        delays = {std::vector<float>(n, delay[0]), std::vector<float>(n, delay[1])};
        // A whole delay of -1 marks the second voice's delay as moving. It grows by 0.37 a sample:
        // from 3.3 it reaches about 50.3 at the last of the 128 samples.
        if (whole[1] < 0) // a moving delay
            for (int i = 0; i < n; ++i)
                delays[1][static_cast<size_t>(i)] = delay[1] + 0.37f * static_cast<float>(i);
        piece.delay[0] = delays[0].data();
        piece.delay[1] = delays[1].data();
        piece.lineIndex = at;
        piece.lines = &lines;
        piece.outLeft = left.data();
        piece.outRight = right.data();
        piece.bypass = bypass;
        piece.outputGain = 0.8f;
    }

    std::array<std::vector<float>, 2> delays;
};

TEST_P(EngineTable, MixGivesTheScalarSamplesAndPeaks)
{
    struct Case
    {
        std::array<float, 2> delay;
        std::array<int, 2> whole;
        bool bypass;
    };
    // Whole delays, fractional ones a fixed whole number back, a moving delay, bypass.
    const Case cases[] = {{{0.0f, 12.0f}, {0, 12}, false},
                          {{2.5f, 900.25f}, {3, 901}, false},
                          {{7.0f, 3.3f}, {7, -1}, false},
                          {{40.0f, 10.5f}, {40, -1}, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "delays " << c.delay[0] << ", " << c.delay[1]);
        MixFixture mine(5, c.delay, c.whole, c.bypass), theirs(5, c.delay, c.whole, c.bypass);
        // The first peak starts above zero, so the comparison also covers what a table does with a
        // peak handed in.
        std::array<float, 3> myPeaks{0.1f, 0.0f, 0.0f}, theirPeaks = myPeaks;
        table().mix(mine.piece, MixFixture::n, myPeaks);
        reference().mix(theirs.piece, MixFixture::n, theirPeaks);
        EXPECT_TRUE(sameBits(mine.left.data(), theirs.left.data(), MixFixture::n));
        EXPECT_TRUE(sameBits(mine.right.data(), theirs.right.data(), MixFixture::n));
        EXPECT_TRUE(sameBits(myPeaks.data(), theirPeaks.data(), 3));
        // Two silent mixes would match as well, so this one must have produced a signal, in the
        // bypass case too.
        EXPECT_GT(myPeaks[1], 0.0f);
    }
}

TEST_P(EngineTable, MatchTogetherGivesTheScalarGainsAndEnvelopes)
{
    // Lengths around the four lanes: nothing, less than one group, exactly one, one with three
    // left over, and many.
    for (const int n : {0, 3, 4, 7, 256})
    {
        SCOPED_TRACE(::testing::Message() << n << " samples");
        std::mt19937 rng(static_cast<unsigned>(n) + 1);
        const auto delayed = randomValues(rng, 256, -1.0f, 1.0f);
        // One voice is far quieter than the delayed signal and the other louder, so the two gains
        // work from different ratios.
        auto voice1 = randomValues(rng, 256, -0.2f, 0.2f), voice2 = randomValues(rng, 256, -2.0f, 2.0f);
        auto voice1b = voice1, voice2b = voice2;
        // A fast envelope, so the gains move within a few samples.
        lume::engine::MatchPair mine{0.05f, 0.1f, {0.01f, 0.5f}, {1.0f, 0.9f}}, theirs = mine;
        EXPECT_EQ(table().matchTogether(mine, delayed.data(), voice1.data(), voice2.data(), n),
                  reference().matchTogether(theirs, delayed.data(), voice1b.data(), voice2b.data(), n));
        // Compares all 256 samples whatever n is, so a write past n in one table shows up.
        EXPECT_TRUE(sameBits(voice1.data(), voice1b.data(), 256));
        EXPECT_TRUE(sameBits(voice2.data(), voice2b.data(), 256));
        const float a[5] = {mine.inputEnvelope, mine.outputEnvelope[0], mine.outputEnvelope[1], mine.gain[0],
                            mine.gain[1]};
        const float b[5] = {theirs.inputEnvelope, theirs.outputEnvelope[0], theirs.outputEnvelope[1], theirs.gain[0],
                            theirs.gain[1]};
        EXPECT_TRUE(sameBits(a, b, 5));
    }
}

TEST_P(EngineTable, LowPassGivesTheScalarSamplesAndState)
{
    for (const int n : {0, 1, 2, 5, 300})
    {
        SCOPED_TRACE(::testing::Message() << n << " samples");
        std::mt19937 rng(static_cast<unsigned>(n) + 9);
        const auto input = randomValues(rng, static_cast<size_t>(n), -1.0f, 1.0f);
        // A resonant low-pass with some state left from before.
        lume::engine::LowPassSections mine{0.02f, 0.04f, 0.02f, -1.8f, 0.88f, {0.3f, -0.1f}, {0.05f, 0.2f}};
        auto theirs = mine;
        std::vector<float> a(input), b(static_cast<size_t>(n));
        // Filters in place while the reference writes to a separate buffer, so this also requires
        // that overwriting the input does not change the result.
        table().lowPass(mine, a.data(), a.data(), n); // in place
        reference().lowPass(theirs, input.data(), b.data(), n);
        EXPECT_TRUE(sameBits(a.data(), b.data(), static_cast<size_t>(n)));
        const float s[4] = {mine.state1[0], mine.state1[1], mine.state2[0], mine.state2[1]};
        const float t[4] = {theirs.state1[0], theirs.state1[1], theirs.state2[0], theirs.state2[1]};
        EXPECT_TRUE(sameBits(s, t, 4));

        // Each section as one filter alone, sample by sample in plain floats: the same bits.
        float p1 = 0.3f, q1 = -0.1f, p2 = 0.05f, q2 = 0.2f;
        std::vector<float> plain(static_cast<size_t>(n));
        // The first section's output y feeds the second. Each p must be updated before its q,
        // since it needs the old q. With x = 0.5 at the first sample, y = 0.01 + 0.3 = 0.31 and p1
        // = 0.02 + 0.558 - 0.1 = 0.478. Regrouping the arithmetic may round differently and break
        // the bitwise match.
        for (size_t i = 0; i < plain.size(); ++i)
        {
            const float x = input[i], y = x * 0.02f + p1;
            p1 = x * 0.04f - y * -1.8f + q1;
            q1 = x * 0.02f - y * 0.88f;
            const float z = y * 0.02f + p2;
            p2 = y * 0.04f - z * -1.8f + q2;
            q2 = y * 0.02f - z * 0.88f;
            plain[i] = z;
        }
        EXPECT_TRUE(sameBits(a.data(), plain.data(), plain.size()));
        const float u[4] = {p1, q1, p2, q2};
        EXPECT_TRUE(sameBits(s, u, 4));
    }
}

TEST_P(EngineTable, MonoSumGivesTheHalfSumAndItsPeak)
{
    for (const int n : {0, 3, 4, 9, 128})
    {
        SCOPED_TRACE(::testing::Message() << n << " samples");
        std::mt19937 rng(static_cast<unsigned>(n) + 3);
        const auto left = randomValues(rng, static_cast<size_t>(n), -1.0f, 1.0f);
        const auto right = randomValues(rng, static_cast<size_t>(n), -1.0f, 1.0f);
        // Half sums of inputs between -1 and 1 can't reach -7, so an untouched sample is
        // recognisable.
        std::vector<float> mono(static_cast<size_t>(n), -7.0f);
        float peak = 0.0f;
        const int done = table().monoSum(left.data(), right.data(), mono.data(), n, peak);
        // The loop handles whole groups of four and returns how many samples it did: 8 of 9, or 0
        // of 3, where the peak must stay at 0.
        EXPECT_EQ(done, n / 4 * 4);
        float expectedPeak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const auto u = static_cast<size_t>(i);
            if (i < done)
            {
                EXPECT_EQ(mono[u], (left[u] + right[u]) * 0.5f) << i;
                expectedPeak = std::max(expectedPeak, std::abs(mono[u]));
            }
            else
                EXPECT_EQ(mono[u], -7.0f) << "the rest is the caller's";
        }
        EXPECT_EQ(peak, expectedPeak);
    }
}

// The processor runs the engine table of its voices' target: each shifter table finds the engine
// table of its own name, and a table of no target (a test's own) the scalar one.
TEST(EngineTables, FollowTheShifterTableTheyAreGiven)
{
    for (const wyvel::kernels::Table* kernels : wyvel::kernels::present())
        EXPECT_EQ(std::string(lume::engine::following(*kernels).name), kernels->name);
    // A copy of the scalar table under a name no engine table has, so the lookup must fall back to
    // the first table; the addresses are compared, not the contents.
    wyvel::kernels::Table own = wyvel::kernels::scalar::table;
    own.name = "own";
    EXPECT_EQ(&lume::engine::following(own), lume::engine::present().front());
}

// The reference is among the parameters too, where it is compared with itself and the plain
// recomputations are what test it.
INSTANTIATE_TEST_SUITE_P(Present, EngineTable,
                         ::testing::ValuesIn(lume::engine::present().begin(), lume::engine::present().end()),
                         lume::test::nameOf<Table>);
} // namespace
