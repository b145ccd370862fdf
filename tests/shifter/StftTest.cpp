#include "Signals.h"

#include "shifter/DynamicSTFT.h"
#include "shifter/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Stft = wyvel::linear::DynamicSTFT<float, false, 1>;
using wyvel::linear::WindowShape;

struct Case
{
    std::size_t window, hop;
    WindowShape shape;
};

Stft makeStft(const Case& c, std::size_t channels = 1)
{
    Stft stft;
    stft.setup(channels, channels, c.window, c.window + c.hop + 1, wyvel::kernels::active());
    stft.setInterval(c.hop, c.shape);
    stft.reset(0.1f);
    return stft;
}

// Analyses every hop samples, passes the spectrum through unchanged and reads one sample per input sample.
std::vector<float> straightThrough(Stft& stft, const std::vector<float>& input)
{
    std::vector<float> output(input.size());
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    int written = 0;
    std::size_t sinceBlock = stft.hop;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        if (sinceBlock >= stft.hop)
        {
            sinceBlock = 0;
            stft.appendInput(in, static_cast<int>(i), written);
            stft.analyseStep(0, 0);
            stft.addFrame(0);
        }
        ++sinceBlock;
        stft.takeOutput(out, static_cast<int>(i));
    }
    return output;
}

TEST(DynamicStft, PassesSignalThroughDelayedByTheWindowPeaks)
{
    const Case cases[] = {{3087, 772, WindowShape::kaiser},
                          {3360, 840, WindowShape::kaiser},
                          {2240, 560, WindowShape::kaiser},
                          {1001, 250, WindowShape::approximateConfinedGaussian},
                          {64, 16, WindowShape::approximateConfinedGaussian},
                          {300, 7, WindowShape::kaiser}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("L = " + std::to_string(c.window) + ", hop = " + std::to_string(c.hop));
        Stft stft = makeStft(c);
        const std::size_t delay = (c.window - stft.inputWindowPeak) + stft.outputWindowPeak;
        const auto input = lume::test::noise(4 * c.window + 1000, 0.5, 7);
        const auto output = straightThrough(stft, input);
        float worst = 0.0f;
        for (std::size_t i = c.window; i < input.size(); ++i)
        {
            const float expected = i >= delay ? input[i - delay] : 0.0f;
            worst = std::max(worst, std::abs(output[i] - expected));
        }
        EXPECT_LT(worst, 2e-5f);
    }
}

TEST(DynamicStft, KaiserWindowPeaksInTheMiddleAndIsSymmetric)
{
    for (const Case& c : {Case{3087, 772, WindowShape::kaiser}, Case{3360, 840, WindowShape::kaiser},
                          Case{101, 25, WindowShape::kaiser}, Case{100, 25, WindowShape::kaiser}})
    {
        SCOPED_TRACE("L = " + std::to_string(c.window));
        const Stft stft = makeStft(c);
        const std::size_t l = c.window;
        EXPECT_EQ(stft.inputWindowPeak, l / 2);
        EXPECT_EQ(stft.outputWindowPeak, l / 2);
        const auto& w = stft.outputWindow;
        // Odd L: positions x = (2i + 1)/L − 1 are symmetric about i = (L − 1)/2. Even L: x starts
        // at −1, so i = 0 has no partner and the rest mirror about L/2.
        for (std::size_t j = 0; j < l / 2; ++j)
        {
            const std::size_t lo = l % 2 ? j : j + 1, hi = l - 1 - j;
            ASSERT_NEAR(w[lo], w[hi], 1e-6f * w[l / 2]) << j;
        }
        EXPECT_EQ(stft.inputWindow, stft.outputWindow);
        // Normalised: the squares of all frames overlapping one sample add up to 1.
        for (std::size_t i = 0; i < c.hop; ++i)
        {
            double sum = 0.0;
            for (std::size_t j = i; j < l; j += c.hop)
                sum += static_cast<double>(w[j]) * w[j];
            ASSERT_NEAR(sum, 1.0, 1e-5) << "phase " << i;
        }
    }
    const Stft gaussian = makeStft({1000, 250, WindowShape::approximateConfinedGaussian});
    const auto& g = gaussian.outputWindow;
    EXPECT_EQ(std::max_element(g.begin(), g.end()) - g.begin(), static_cast<long>(gaussian.outputWindowPeak));
}

TEST(DynamicStft, ResetPreloadsATenthOfASteadyStreamOfWindowSums)
{
    const Case c{3087, 772, WindowShape::kaiser};
    const Stft stft = makeStft(c);
    const auto& sums = stft.outputRing.windowSums;
    const auto n = static_cast<double>(stft.fftLength);
    EXPECT_EQ(stft.outputRing.readIndex, c.hop);
    for (std::size_t p = 0; p < c.window; ++p)
    {
        if (p < c.hop)
        {
            // Cleared by the reset's final move.
            ASSERT_EQ(sums[p], 1e-30f) << p;
            continue;
        }
        double expected = 0.0;
        for (std::size_t i = p; i < c.window; i += c.hop)
            expected += static_cast<double>(stft.inputWindow[i]) * stft.outputWindow[i] * n;
        ASSERT_NEAR(sums[p], 0.1 * expected + 1e-30, 1e-5 * expected) << p;
    }
}

TEST(DynamicStft, HopLongerThanTheWindowSkipsNormalisationAndAccumulation)
{
    const Stft stft = makeStft({100, 150, WindowShape::kaiser});
    for (float w : stft.outputWindow)
        ASSERT_FLOAT_EQ(w, 1.0f);
    for (float s : stft.outputRing.windowSums)
        ASSERT_EQ(s, 1e-30f);
    EXPECT_EQ(stft.outputRing.readIndex, 50u);
}

TEST(DynamicStft, SetupChoosesTheTransformAndSizes)
{
    Stft stft;
    stft.setup(2, 2, 3087, 3860, wyvel::kernels::active());
    EXPECT_EQ(stft.fftLength, 4096u);
    EXPECT_EQ(stft.binCount, 2048u);
    EXPECT_EQ(stft.hop, 3087u / 4);
    EXPECT_EQ(stft.inputRing.samples.size(), 2u * 3860u);
    EXPECT_EQ(stft.outputRing.samples.size(), 2u * 3087u);
    EXPECT_EQ(stft.spectra.size(), 2u * 2048u);
    EXPECT_EQ(stft.frameBuffer.size(), 4096u);
}

// Drives a transform as the shifter does: `channels` channels, a block every hop with every
// third one analysing the frame a hop back as well, output read a hop at a time. Returns every
// output sample followed by the transform's rings, sums and last spectra. The per-sample loops
// are those of `loops`; the FFT stays as chosen.
std::vector<float> shifterLikeRun(const Case& c, std::size_t channels, const std::vector<float>& input,
                                  const wyvel::kernels::Table& loops)
{
    Stft stft = makeStft(c, channels);
    EXPECT_EQ(stft.loops, &wyvel::kernels::active());
    stft.loops = &loops;
    std::vector<std::vector<float>> outputs(channels, std::vector<float>(input.size()));
    const float* in[2] = {input.data(), input.data() + 3};
    float* out[2] = {outputs[0].data(), outputs.back().data()};
    std::vector<std::complex<float>> earlier(stft.binCount);
    int written = 0, block = 0;
    const auto length = static_cast<int>(input.size()) - 3;
    for (int i = 0; i + static_cast<int>(c.hop) <= length; i += static_cast<int>(c.hop), ++block)
    {
        stft.appendInput(in, i, written);
        for (std::size_t ch = 0; ch < channels; ++ch)
        {
            if (block % 3 == 2)
                stft.analyseStep(ch, c.hop, earlier.data());
            stft.analyseStep(ch, 0);
            if (block % 3 == 2)
                for (std::size_t b = 0; b < stft.binCount; ++b)
                    stft.spectrum(ch)[b] = 0.5f * (stft.spectrum(ch)[b] + earlier[b]);
        }
        for (std::size_t ch = 0; ch < channels; ++ch)
            stft.addFrame(ch);
        stft.takeOutputs(out, i, c.hop);
    }
    std::vector<float> all;
    for (const auto& o : outputs)
        all.insert(all.end(), o.begin(), o.end());
    all.insert(all.end(), stft.outputRing.samples.begin(), stft.outputRing.samples.end());
    all.insert(all.end(), stft.outputRing.windowSums.begin(), stft.outputRing.windowSums.end());
    const auto* bins = reinterpret_cast<const float*>(stft.spectra.data());
    all.insert(all.end(), bins, bins + 2 * stft.spectra.size());
    return all;
}

// Every kernel table rounds as the scalar one, so with the same FFT the transform must give the
// same samples bit for bit (compared as bytes, which also tells −0 from +0) whichever table runs
// its loops, over windows whose ring pieces leave all sorts of tails, and through inputs holding
// non-finite samples.
class StftLoops : public ::testing::TestWithParam<const wyvel::kernels::Table*>
{
};

TEST_P(StftLoops, AgreeWithTheScalarTableExactly)
{
    const Case cases[] = {{3360, 840, WindowShape::kaiser},
                          {3087, 772, WindowShape::kaiser},
                          {1001, 250, WindowShape::approximateConfinedGaussian},
                          {300, 7, WindowShape::kaiser},
                          {67, 17, WindowShape::approximateConfinedGaussian}};
    for (const auto& c : cases)
        for (std::size_t channels : {1u, 2u})
        {
            SCOPED_TRACE("L = " + std::to_string(c.window) + ", hop = " + std::to_string(c.hop) + ", " +
                         std::to_string(channels) + " channel(s)");
            auto input = lume::test::noise(5 * c.window + 100, 0.5, 11);
            for (std::size_t i = c.window; i < input.size(); i += c.window / 3 + 5)
                input[i] = i % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
            const auto ours = shifterLikeRun(c, channels, input, *GetParam());
            const auto portable = shifterLikeRun(c, channels, input, wyvel::kernels::scalar::table);
            ASSERT_EQ(ours.size(), portable.size());
            std::size_t differing = 0, first = ours.size();
            for (std::size_t i = ours.size(); i-- > 0;)
                if (std::memcmp(&ours[i], &portable[i], sizeof(float)) != 0)
                {
                    ++differing;
                    first = i;
                }
            EXPECT_EQ(differing, 0u) << "first at " << first << " of " << ours.size();
            float largest = 0.0f;
            for (float x : portable)
            {
                ASSERT_TRUE(std::isfinite(x)) << "a non-finite sample got through";
                largest = std::max(largest, std::abs(x));
            }
            EXPECT_GT(largest, 0.1f);
        }
}

std::string tableName(const ::testing::TestParamInfo<const wyvel::kernels::Table*>& table)
{
    return table.param->name;
}

INSTANTIATE_TEST_SUITE_P(Tables, StftLoops, ::testing::ValuesIn(wyvel::kernels::present()), tableName);

// The checks and sums the shifter calls directly: every position of every length around the
// block sizes (in blocks of 8 and 32, and the tail), against the plain loops they replace.
} // namespace
