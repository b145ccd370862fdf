/*
 * Checks the real and the complex FFT against slow long-double DFTs, and the rule that picks the
 * FFT length for a window. Seeded noise goes through resize, then forward or inverse, and the
 * worst error over the whole output, divided by the reference's rms, must stay below one shared
 * tolerance. A real transform of N samples gives N/2 complex bins at half-bin frequencies (k +
 * 0.5)/N, so there is no separate DC or Nyquist bin. Neither direction divides by N, which is why
 * a round trip returns N times the input. Other tests pin the order of the planned steps and reuse
 * one object across several sizes.
 */
#include "ReferenceDft.h"
#include "Signals.h"

#include "shifter/FftLength.h"
#include "shifter/Kernels.h"
#include "shifter/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace
{
using wyvel::linear::fftLengthFor;
using wyvel::test::LongReal;
using Fft = wyvel::linear::RealFFT<float, false, true>;
using Step = wyvel::linear::SplitFFT<float, false>::Step;

// Largest error relative to the reference's rms magnitude. Float transforms of these
// lengths stay near 1e-7; a wrong twiddle, sign or index gives errors of order one.
constexpr LongReal tolerance = 2e-6;

// Runs `check` with every kernel table this machine runs (see Kernels.h), so the passes of
// each target are checked against the reference, not only the ones the probe picks.
template <typename Check>
void onEveryTable(Check check)
{
    for (const wyvel::kernels::Table* table : wyvel::kernels::present())
    {
        // The trace lasts for one pass of the loop, so a failure anywhere inside `check` names the
        // table that caused it.
        SCOPED_TRACE(std::string(table->name) + " table");
        check(*table);
    }
}

// Walks every whole-number rate from 8 to 192 kHz and keeps the distinct FFT lengths for windows
// of 0.07 s. At 8000 Hz the window is 560 samples and the length 640; at 48000 Hz they are 3360
// and 4096; at 192000 Hz they are 13440 and 16384. The set drops the many repeats, so each length
// is tested once.
std::set<std::size_t> lengthsForSampleRates()
{
    std::set<std::size_t> lengths;
    for (int rate = 8000; rate <= 192000; ++rate)
        lengths.insert(fftLengthFor(static_cast<std::size_t>(std::lround(0.07 * rate))));
    return lengths;
}

LongReal rms(const std::vector<wyvel::test::LongComplex>& v)
{
    LongReal sum = 0;
    for (const auto& z : v)
        sum += std::norm(z);
    // std::norm is already the squared magnitude, so only the mean and the root remain. The floor
    // of 1 on the count makes an empty vector give 0 instead of 0/0.
    return std::sqrt(sum / static_cast<LongReal>(std::max<std::size_t>(v.size(), 1)));
}

// Every bin of forward and every sample of inverse against the long-double DFT, and
// the round trip against N·x.
void expectMatchesReference(std::size_t n, const wyvel::kernels::Table& table = wyvel::kernels::active())
{
    SCOPED_TRACE("N = " + std::to_string(n));
    // Seeding with n makes a failure repeatable and gives each length its own data. The spectrum
    // below uses n + 1 and n + 2, so its real and imaginary parts are not copies of each other or
    // of x.
    const auto x = lume::test::noise(n, 1.0, static_cast<std::uint32_t>(n));
    Fft fft;
    fft.resize(n, table);

    std::vector<std::complex<float>> bins(n / 2);
    fft.forward(x.data(), bins.data());
    const auto expected = wyvel::test::referenceForward(x);
    const LongReal scale = rms(expected);
    LongReal worst = 0;
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        // Widened before subtracting, so the comparison itself adds no float rounding to the
        // measured error.
        const wyvel::test::LongComplex got{bins[k].real(), bins[k].imag()};
        worst = std::max(worst, std::abs(got - expected[k]) / scale);
    }
    EXPECT_LT(worst, tolerance) << "forward";

    // The inverse on an independent random spectrum.
    const auto re = lume::test::noise(n / 2, 1.0, static_cast<std::uint32_t>(n + 1));
    const auto im = lume::test::noise(n / 2, 1.0, static_cast<std::uint32_t>(n + 2));
    std::vector<std::complex<float>> spectrum(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        spectrum[k] = {re[k], im[k]};
    std::vector<float> y(n);
    fft.inverse(spectrum.data(), y.data());
    const auto expectedTime = wyvel::test::referenceInverse(spectrum);
    LongReal sum = 0;
    for (auto v : expectedTime)
        sum += v * v;
    // The same normalisation as the forward check, here over n real samples, so one tolerance
    // serves both directions.
    const LongReal timeScale = std::sqrt(sum / static_cast<LongReal>(n));
    worst = 0;
    for (std::size_t m = 0; m < n; ++m)
        worst = std::max(worst, std::abs(static_cast<LongReal>(y[m]) - expectedTime[m]) / timeScale);
    EXPECT_LT(worst, tolerance) << "inverse";

    // Round trip: inverse(forward(x)) = N·x.
    fft.inverse(bins.data(), y.data());
    // `bins` still holds the forward result, since the inverse above read `spectrum`. This error
    // is absolute, not relative to an rms, and so has its own limit.
    worst = 0;
    for (std::size_t m = 0; m < n; ++m)
        worst = std::max(worst, std::abs(static_cast<LongReal>(y[m]) / n - x[m]));
    EXPECT_LT(worst, 1e-5L) << "round trip";
}

TEST(FftLength, FollowsTheWindowRule)
{
    // The last two pairs are the edges: a window that is already a valid length keeps it, and a
    // window of 1 still gets 4. In between, 2240 goes to 2560 = 2^9 · 5, because 2304 = 2^8 · 9
    // has an odd factor the rule does not allow.
    const std::pair<std::size_t, std::size_t> cases[] = {{3087, 4096}, {3360, 4096}, {6720, 8192}, {2240, 2560},
                                                         {1120, 1280}, {772, 1024},  {4, 4},       {1, 4}};
    for (const auto& [window, length] : cases)
        EXPECT_EQ(fftLengthFor(window), length) << "L = " << window;
}

TEST(FftLength, CoversEveryWindowWithAnOddFactorOfOneThreeOrFive)
{
    for (std::size_t window = 1; window <= 20000; ++window)
    {
        const std::size_t n = fftLengthFor(window);
        ASSERT_GE(n, window);
        // The odd factor belongs to the half-length complex transform, hence n / 2. For N = 2560,
        // q goes from 1280 down to 5.
        std::size_t q = n / 2;
        while (q % 2 == 0)
            q /= 2;
        ASSERT_TRUE(q == 1 || q == 3 || q == 5) << "L = " << window << ", N = " << n;
    }
}

TEST(RealFft, MatchesReferenceForEveryLengthTheSampleRatesChoose)
{
    const auto lengths = lengthsForSampleRates();
    // Fixes the count so that a change in the length rule cannot quietly shrink the set tested
    // below: 640, 768, 1024 and so on up to 16384.
    EXPECT_EQ(lengths.size(), 15u);
    onEveryTable(
        [&](const wyvel::kernels::Table& table)
        {
            for (std::size_t n : lengths)
                expectMatchesReference(n, table);
        });
}

TEST(RealFft, MatchesReferenceForSmallAndSpecialLengths)
{
    // 4: a single radix-2 butterfly; 4096 and 2048 end in radix-2 and radix-4 stages;
    // 2560 and 1280 have Q = 5; 1536 has Q = 3; 2 and 6 are the degenerate plans.
    onEveryTable(
        [](const wyvel::kernels::Table& table)
        {
            for (std::size_t n :
                 {2u, 4u, 6u, 8u, 10u, 12u, 16u, 32u, 64u, 96u, 160u, 1280u, 1536u, 2048u, 2560u, 4096u})
                expectMatchesReference(n, table);
        });
}

TEST(RealFft, OtherOddFactorsUseThePlainDft)
{
    // Q = 7 and 9 take the general Q-point path; 14 and 126 have P = 1 and 2.
    for (std::size_t n : {14u, 28u, 126u, 224u, 288u, 1792u})
        expectMatchesReference(n);
}

TEST(RealFft, UnitCosineLandsInOneBin)
{
    // k0 takes the first bin, one a quarter of the way up and the last. At N = 4, n / 8 is 0, so
    // the first bin is simply tested twice.
    for (std::size_t n : {4u, 1280u, 2560u, 4096u})
        for (std::size_t k0 : {std::size_t{0}, n / 8, n / 2 - 1})
        {
            std::vector<float> x(n);
            // The half in k0 + 0.5 puts the cosine exactly on a bin's frequency. Its matching
            // exponential then sums to N/2 and the opposite one cancels over the N samples,
            // leaving a real N/2 in bin k0 and zero elsewhere.
            for (std::size_t m = 0; m < n; ++m)
                x[m] = static_cast<float>(std::cos(2.0 * std::numbers::pi * (static_cast<double>(k0) + 0.5) *
                                                   static_cast<double>(m) / static_cast<double>(n)));
            Fft fft;
            fft.resize(n, wyvel::kernels::active());
            std::vector<std::complex<float>> bins(n / 2);
            fft.forward(x.data(), bins.data());
            for (std::size_t k = 0; k < n / 2; ++k)
            {
                const float expected = k == k0 ? static_cast<float>(n) / 2 : 0.0f;
                // The limit grows with the square root of N: 0.004 at N = 4 and 0.128 at N = 4096,
                // where the peak is 2048.
                ASSERT_NEAR(bins[k].real(), expected, 2e-3f * std::sqrt(static_cast<float>(n)))
                    << "N = " << n << ", k0 = " << k0 << ", k = " << k;
                ASSERT_NEAR(bins[k].imag(), 0.0f, 2e-3f * std::sqrt(static_cast<float>(n)));
            }
        }
}

TEST(RealFft, PlansFollowTheFactorisation)
{
    Fft fft;
    fft.resize(4, wyvel::kernels::active());
    ASSERT_EQ(fft.half().plan().size(), 1u);
    EXPECT_EQ(fft.half().plan()[0].kind, 0);
    EXPECT_EQ(fft.half().powerOfTwo(), 2u);

    fft.resize(2560, wyvel::kernels::active());
    EXPECT_EQ(fft.half().powerOfTwo(), 256u);
    EXPECT_EQ(fft.half().odd(), 5u);
    // Pairs of kind and start. The half length 1280 splits into 5 rows of 256, so the kind 7 steps
    // start at multiples of 256, one for each row after the first.
    const std::vector<std::pair<int, std::size_t>> expected = {{4, 0},   {6, 0},    {7, 256}, {7, 512},
                                                               {7, 768}, {7, 1024}, {8, 0},   {12, 0}};
    // Must stop the test on a mismatch, because the loop indexes the plan by the expected size.
    ASSERT_EQ(fft.half().plan().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(fft.half().plan()[i].kind, expected[i].first);
        EXPECT_EQ(fft.half().plan()[i].start, expected[i].second);
    }

    // Resizing to zero must drop the steps of the previous length, and the same object must then
    // plan 1536, whose half is 256 · 3.
    fft.resize(0, wyvel::kernels::active());
    EXPECT_TRUE(fft.half().plan().empty());
    fft.resize(1536, wyvel::kernels::active());
    EXPECT_EQ(fft.half().odd(), 3u);
    EXPECT_EQ(fft.half().plan().front().kind, 2);
    EXPECT_EQ(fft.half().plan().back().kind, 10);
}

// The complex transform on its own, both directions, against a long-double DFT: the real
// transform reaches most lengths through fused passes, so this keeps the plain split path
// (power-of-two rows, twiddles and odd columns) checked at the same sizes.
TEST(SplitFft, MatchesTheComplexDftBothWays)
{
    using Split = wyvel::linear::SplitFFT<float, false>;
    onEveryTable(
        [](const wyvel::kernels::Table& table)
        {
            for (std::size_t h : {1u, 2u, 8u, 16u, 32u, 48u, 80u, 112u, 256u, 1280u, 2048u, 4096u})
                for (bool inverse : {false, true})
                {
                    SCOPED_TRACE("h = " + std::to_string(h) + (inverse ? ", inverse" : ", forward"));
                    const auto re = lume::test::noise(h, 1.0, static_cast<std::uint32_t>(3 * h));
                    const auto im = lume::test::noise(h, 1.0, static_cast<std::uint32_t>(3 * h + 1));
                    Split fft;
                    fft.resize(h, table);
                    std::vector<float> outRe(h), outIm(h);
                    if (inverse)
                        fft.transform<true>(re.data(), im.data(), outRe.data(), outIm.data());
                    else
                        fft.transform<false>(re.data(), im.data(), outRe.data(), outIm.data());

                    // e^(∓2πi·j/h) is halfBinRoots(h)[2j].
                    const auto roots = wyvel::test::halfBinRoots(h);
                    // Starts at zero and accumulates the direct sum, h² terms in each direction,
                    // so it shares none of the fast transform's passes.
                    std::vector<wyvel::test::LongComplex> expected(h);
                    for (std::size_t k = 0; k < h; ++k)
                        for (std::size_t n = 0; n < h; ++n)
                        {
                            // Reducing n·k modulo h uses the root's periodicity to keep the index
                            // in the table: for h = 48 and n = k = 47, 2209 becomes 1 and the root
                            // is entry 2. The inverse takes the conjugate and, like the transform,
                            // does not divide by h.
                            const auto w = roots[2 * ((n * k) % h)];
                            expected[k] += wyvel::test::LongComplex{re[n], im[n]} * (inverse ? std::conj(w) : w);
                        }
                    const LongReal scale = rms(expected);
                    LongReal worst = 0;
                    for (std::size_t k = 0; k < h; ++k)
                        worst = std::max(worst,
                                         std::abs(wyvel::test::LongComplex{outRe[k], outIm[k]} - expected[k]) / scale);
                    EXPECT_LT(worst, tolerance);
                }
        });
}

TEST(RealFft, ResizedFromZeroWorksAtAnyLength)
{
    // One object for all lengths, going from empty up to 2560, down to 8 and up to 4096, so state
    // left over from a previous size would show.
    Fft fft;
    fft.resize(0, wyvel::kernels::active());
    for (std::size_t n : {2560u, 8u, 4096u})
    {
        fft.resize(n, wyvel::kernels::active());
        std::vector<float> x(n, 0.0f), y(n);
        // An impulse at sample 1 gives bins whose phase turns with k, whereas one at sample 0
        // would make every bin 1 and exercise the roots less.
        x[1] = 1.0f;
        std::vector<std::complex<float>> bins(n / 2);
        fft.forward(x.data(), bins.data());
        fft.inverse(bins.data(), y.data());
        for (std::size_t m = 0; m < n; ++m)
            EXPECT_NEAR(y[m], m == 1 ? static_cast<float>(n) : 0.0f, 1e-3f) << "N = " << n << ", m = " << m;
    }
}
} // namespace
