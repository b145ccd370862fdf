#include "Signals.h"

#include "shifter/DynamicSTFT.h"

#include <gtest/gtest.h>

#include <cmath>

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
    stft.setup(channels, channels, c.window, c.window + c.hop + 1);
    stft.setInterval(c.hop, c.shape);
    stft.reset(0.1f);
    return stft;
}

// Analyses every hop samples, passes the spectrum through unchanged and reads one sample per input sample.
std::vector<float> straightThrough(Stft& stft, const std::vector<float>& input)
{
    std::vector<float> output(input.size()), scratch(stft.windowLength + stft.hop);
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    int written = 0;
    std::size_t sinceBlock = stft.hop;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        if (sinceBlock >= stft.hop)
        {
            sinceBlock = 0;
            stft.appendInput(in, static_cast<int>(i), written, scratch.data());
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
    stft.setup(2, 2, 3087, 3860);
    EXPECT_EQ(stft.fftLength, 4096u);
    EXPECT_EQ(stft.binCount, 2048u);
    EXPECT_EQ(stft.hop, 3087u / 4);
    EXPECT_EQ(stft.inputRing.samples.size(), 2u * 3860u);
    EXPECT_EQ(stft.outputRing.samples.size(), 2u * 3087u);
    EXPECT_EQ(stft.spectra.size(), 2u * 2048u);
    EXPECT_EQ(stft.frameBuffer.size(), 4096u);
}
} // namespace
