#include "AllocationGuard.h"
#include "Cents.h"
#include "Signals.h"

#include "shifter/Kernels.h"
#include "shifter/WyvelStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Shifter = wyvel::stretch::PitchShifter;

constexpr double rate = 48000.0;
constexpr int window = 3360, hop = 840;

struct Settings
{
    float ratio = 1.0f;
    bool keepFormants = false;
    int block = 512;
    std::uint64_t seed = 1;
    const wyvel::kernels::Table* kernels = &wyvel::kernels::active();
};

// Runs a mono signal through a freshly configured shifter in blocks, as the processor does.
std::vector<float> shift(const std::vector<float>& input, const Settings& s)
{
    Shifter shifter;
    shifter.configure(1, window, hop, false);
    shifter.useKernels(*s.kernels);
    shifter.restart();
    shifter.seedRandom(s.seed);
    std::vector<float> output(input.size());
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(s.block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(s.block), input.size() - start));
        const float* in[1] = {input.data() + start};
        float* out[1] = {output.data() + start};
        shifter.setPitchRatio(s.ratio);
        shifter.setFormantRatio(1.0f, s.keepFormants);
        shifter.process(in, n, out, n);
    }
    return output;
}

// Six harmonics falling as 1/h: a steady tone whose strongest component is its fundamental.
std::vector<float> harmonicTone(double frequency, std::size_t length)
{
    std::vector<float> x(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * M_PI * h * frequency * static_cast<double>(i) / rate) / h;
        x[i] = static_cast<float>(0.25 * v);
    }
    return x;
}

using lume::test::cents;

// Magnitude in dB of the Hann-windowed DTFT of x[start, start + length) at f.
double levelDb(const std::vector<float>& x, std::size_t start, std::size_t length, double f)
{
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < length; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(length));
        const double phase = 2.0 * M_PI * f * static_cast<double>(n) / rate;
        re += w * x[start + n] * std::cos(phase);
        im -= w * x[start + n] * std::sin(phase);
    }
    return 10.0 * std::log10(re * re + im * im + 1e-30);
}

// Frequency of the strongest of the first `count` harmonics of pitch f0.
double strongestHarmonic(const std::vector<float>& x, std::size_t start, double f0, int count)
{
    double best = f0, level = -1e30;
    for (int k = 1; k <= count; ++k)
        if (const double l = levelDb(x, start, 8192, k * f0); l > level)
        {
            level = l;
            best = k * f0;
        }
    return best;
}

TEST(Shifter, ConfigureSizesAndDelaysFollowTheSampleRate)
{
    struct Row
    {
        int window, hop;
        std::size_t fft;
        int bands;
    };
    const Row rows[] = {{3087, 772, 4096, 2048},
                        {3360, 840, 4096, 2048},
                        {6174, 1544, 8192, 4096},
                        {6720, 1680, 8192, 4096},
                        {2240, 560, 2560, 1280}};
    for (const Row& row : rows)
    {
        Shifter shifter;
        shifter.configure(1, row.window, row.hop, false);
        EXPECT_EQ(shifter.transform().fftLength, row.fft) << row.window;
        EXPECT_EQ(shifter.bands().size(), static_cast<std::size_t>(row.bands));
        EXPECT_EQ(shifter.transform().historyLength, static_cast<std::size_t>(row.window + row.hop + 1));
        EXPECT_EQ(shifter.inputDelay() + shifter.outputDelay(), row.window) << row.window;
    }
    Shifter shifter;
    shifter.configure(1, 3087, 772, false);
    EXPECT_EQ(shifter.inputDelay(), 1544);
    EXPECT_EQ(shifter.outputDelay(), 1543);
}

// Steady tones shifted from an octave down to an octave up land within two cents of the
// shifted frequency at about the input level; the measured figures are printed for the
// record. A low tone an octave down is the hard case: its moved harmonics crowd to half
// their spacing, so each lobe's neighbours start within a few bins of it.
TEST(Shifter, TonesLandOnTheShiftedFrequencyAtTheInputLevel)
{
    struct Signal
    {
        const char* name;
        double frequency;
        std::vector<float> samples;
    };
    const std::size_t length = static_cast<std::size_t>(3.0 * rate);
    const std::size_t start = static_cast<std::size_t>(1.5 * rate), span = static_cast<std::size_t>(rate);
    const Signal signals[] = {{"sine", 330.0, lume::test::sine(330.0, rate, length, 0.5)},
                              {"harmonic tone", 247.0, harmonicTone(247.0, length)},
                              {"low harmonic tone", 110.0, harmonicTone(110.0, length)}};
    for (const double s : {-12.0, -7.0, -3.0, 1.0, 4.0, 7.0, 12.0})
    {
        const auto ratio = static_cast<float>(std::pow(2.0, s / 12.0));
        std::printf("  shift %+3.0f st:", s);
        for (const Signal& signal : signals)
        {
            const auto output = shift(signal.samples, {ratio});
            const double error =
                cents(lume::test::dominantFrequency(output, rate, start, span), signal.frequency * ratio);
            const double gain =
                lume::test::rmsDb(output, start, span) - lume::test::rmsDb(signal.samples, start - window, span);
            std::printf("  %s %+6.3f cents %+5.2f dB", signal.name, error, gain);
            EXPECT_LT(std::abs(error), 2.0) << signal.name << " shifted " << s;
            EXPECT_LT(std::abs(gain), 3.0) << signal.name << " shifted " << s;
        }
        std::printf("\n");
    }
}

// A fifth up, a harmony's most common interval, stays in tune over the whole steady part:
// the median pitch of 8192-sample windows lands within a cent of 220 Hz · 2^(7/12).
TEST(Shifter, AFifthUpStaysWithinACent)
{
    const auto ratio = static_cast<float>(std::pow(2.0, 7.0 / 12.0));
    const auto output = shift(lume::test::sine(220.0, rate, static_cast<std::size_t>(3.0 * rate), 0.5), {ratio});
    const std::size_t size = 8192, step = 4096;
    std::vector<double> errors;
    for (auto at = static_cast<std::size_t>(0.6 * rate); at + size <= static_cast<std::size_t>(2.5 * rate); at += step)
        errors.push_back(cents(lume::test::dominantFrequency(output, rate, at, size), 220.0 * ratio));
    ASSERT_FALSE(errors.empty());
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    const double median = errors[errors.size() / 2];
    std::printf("  220 Hz a fifth up: median %+6.3f cents\n", median);
    EXPECT_LT(std::abs(median), 1.0);
}

TEST(Shifter, UnitRatioBuildsNoPitchMap)
{
    Shifter shifter;
    shifter.configure(1, window, hop, false);
    shifter.restart();
    const auto input = lume::test::vowel(200.0, rate, 4 * hop);
    std::vector<float> output(input.size());
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    shifter.setPitchRatio(1.0f);
    shifter.setFormantRatio(1.0f, true);
    shifter.process(in, static_cast<int>(input.size()), out, static_cast<int>(input.size()));
    EXPECT_TRUE(shifter.lastBlock().freshInput);
    EXPECT_FALSE(shifter.lastBlock().pitchMapping);
    EXPECT_FALSE(shifter.lastBlock().formantWork);
    EXPECT_TRUE(shifter.peaks().empty());
    for (std::size_t b = 0; b < shifter.map().size(); ++b)
    {
        ASSERT_EQ(shifter.map()[b].sourceBin, static_cast<float>(b));
        ASSERT_EQ(shifter.map()[b].slope, 1.0f);
    }

    shifter.setPitchRatio(1.5f);
    shifter.process(in, static_cast<int>(input.size()), out, static_cast<int>(input.size()));
    EXPECT_TRUE(shifter.lastBlock().pitchMapping);
    EXPECT_TRUE(shifter.lastBlock().formantWork);
    EXPECT_FALSE(shifter.peaks().empty());
    const auto& p = shifter.peaks().front();
    EXPECT_NEAR(p.toBin, 1.5f * (p.fromBin + 0.5f) - 0.5f, 1e-3f);
}

// A vowel a fifth up, first formant at 600 Hz: with formants kept the loudest output
// harmonic is the one nearest 600 Hz; with formants moving it is the one nearest 900 Hz.
TEST(Shifter, FormantKeepingHoldsTheEnvelopeWhileHarmonicsMove)
{
    const std::size_t length = static_cast<std::size_t>(2.5 * rate);
    const std::size_t start = static_cast<std::size_t>(1.4 * rate);
    const double f0 = 150.0;
    const float ratio = 1.5f;
    const auto input = lume::test::vowel(f0, rate, length, {600.0, 1000.0, 2400.0});
    ASSERT_EQ(strongestHarmonic(input, start - window, f0, 8), 600.0);
    const auto kept = shift(input, {ratio, true});
    const auto moved = shift(input, {ratio, false});
    const double f1 = f0 * ratio;
    EXPECT_EQ(strongestHarmonic(kept, start, f1, 6), 675.0);
    EXPECT_EQ(strongestHarmonic(moved, start, f1, 6), 900.0);
    // Formant keeping changes levels, not pitches: both land on the same harmonics.
    EXPECT_NEAR(cents(lume::test::dominantFrequency(kept, rate, start, 16384), 675.0), 0.0, 15.0);
    EXPECT_NEAR(cents(lume::test::dominantFrequency(moved, rate, start, 16384), 900.0), 0.0, 15.0);
    // The kept voice's level at 900 Hz stays below its level at 675 Hz, as the input's
    // envelope falls from 600 Hz to 900 Hz; the moved voice has it the other way round.
    EXPECT_LT(levelDb(kept, start, 8192, 900.0), levelDb(kept, start, 8192, 675.0) - 6.0);
    EXPECT_GT(levelDb(moved, start, 8192, 900.0), levelDb(moved, start, 8192, 675.0) + 3.0);
}

// Lowering by an octave maps every output bin above half the spectrum outside it; those
// lookups read zero, so nothing appears up there.
TEST(Shifter, LookupsOutsideTheSpectrumReadZero)
{
    const auto input = lume::test::noise(static_cast<std::size_t>(2 * rate), 0.3, 3);
    const auto output = shift(input, {0.5f});
    const std::size_t start = static_cast<std::size_t>(rate), length = 8192;
    // Power near 6 kHz (inside the shifted band) against power near 18 kHz (outside it).
    double low = 0.0, high = 0.0;
    for (double f : {5000.0, 6000.0, 7000.0, 16000.0, 18000.0, 20000.0})
    {
        double re = 0.0, im = 0.0;
        for (std::size_t n = 0; n < length; ++n)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(length));
            re += w * output[start + n] * std::cos(2.0 * M_PI * f * static_cast<double>(n) / rate);
            im += w * output[start + n] * std::sin(2.0 * M_PI * f * static_cast<double>(n) / rate);
        }
        (f < 10000.0 ? low : high) += re * re + im * im;
    }
    EXPECT_LT(10.0 * std::log10(high / low), -40.0);
}

// A downward shift maps its top output bins beyond the spectrum, an upward one its top peaks.
// The bins are set to zero and the peaks after the first beyond are not searched for, which
// must give exactly what computing them gives, with either kernel set, one or two channels,
// shifts to both ends of the range, a glide between an octave down and up (what earlier blocks
// left beyond the end must not stay), and transforms of 4096 (neighbours five bins apart), 2048
// (four apart) and 640 bins.
TEST(Shifter, SkippingWorkBeyondTheSpectrumChangesNothing)
{
    const std::size_t length = static_cast<std::size_t>(rate);
    const std::vector<std::vector<float>> inputs = {lume::test::vowel(180.0, rate, length),
                                                    lume::test::noise(length, 0.1, 5)};
    const std::pair<int, int> sizes[] = {{window, hop}, {2000, 500}, {560, 140}};
    for (const auto& size : sizes)
    {
        // Plain copies: Clang 14 cannot capture structured bindings in a lambda.
        const int windowLength = size.first;
        const int hopLength = size.second;
        for (const wyvel::kernels::Table* kernels : wyvel::kernels::present())
            for (const int channels : {1, 2})
                for (const float ratio : {0.75f, 0.5f, 0.26f, 1.26f, 2.0f, 3.9f, 0.0f}) // 0: the glide
                {
                    const auto run = [&](bool skip)
                    {
                        Shifter shifter;
                        shifter.configure(channels, windowLength, hopLength, false);
                        shifter.useKernels(*kernels);
                        shifter.allowSkippingBeyondTheSpectrum(skip);
                        shifter.restart();
                        shifter.seedRandom(3);
                        shifter.setPitchRatio(ratio);
                        shifter.setFormantRatio(1.0f, true);
                        std::vector<std::vector<float>> out(2, std::vector<float>(length));
                        for (std::size_t at = 0; at + 512 <= length; at += 512)
                        {
                            if (ratio == 0.0f)
                                shifter.setPitchRatio(static_cast<float>(std::exp2(
                                    std::sin(4.0 * M_PI * static_cast<double>(at) / static_cast<double>(length)))));
                            const float* in[2] = {inputs[0].data() + at, inputs[1].data() + at};
                            float* o[2] = {out[0].data() + at, out[1].data() + at};
                            shifter.process(in, 512, o, 512);
                        }
                        return out;
                    };
                    const auto skipped = run(true), computed = run(false);
                    float peak = 0.0f;
                    for (const float x : computed[0])
                        peak = std::max(peak, std::abs(x));
                    EXPECT_GT(peak, 0.05f);
                    EXPECT_TRUE(skipped == computed) << "window " << windowLength << ", ratio " << ratio << ", "
                                                     << channels << " channel(s), " << kernels->name << " kernels";
                }
    }
}

TEST(Shifter, LongSilenceIsCopiedThroughAndTheNextSoundStartsABlockAtOnce)
{
    Shifter shifter;
    shifter.configure(1, window, hop, false);
    shifter.restart();
    shifter.setPitchRatio(1.5f);
    shifter.setFormantRatio(1.0f, false);
    // Each sample is quiet (its square below 1e-15), though a block of them sums above it.
    std::vector<float> quiet(500, 1e-8f), output(500);
    const float* in[1] = {quiet.data()};
    float* out[1] = {output.data()};
    // Quiet but not yet long: processed normally (blocks form and output comes from the ring).
    shifter.process(in, 500, out, 500);
    EXPECT_NE(output[0], quiet[0]);
    // The silence is long once twice the window of quiet samples lies behind a sample; from
    // that sample on, the input is copied through and no block runs.
    const int longAfter = 2 * window + 1 - 500;
    for (int i = 0; i < longAfter / 500; ++i)
        shifter.process(in, 500, out, 500);
    const int copiedFrom = longAfter % 500 - 1;
    std::fill(output.begin(), output.end(), 1.0f);
    shifter.process(in, 500, out, 500);
    EXPECT_NE(output[static_cast<std::size_t>(copiedFrom - 1)], quiet[0]);
    EXPECT_TRUE(std::equal(output.begin() + copiedFrom, output.end(), quiet.begin() + copiedFrom));
    const auto state = shifter.randomState();
    for (int i = 0; i < 10; ++i)
    {
        std::fill(output.begin(), output.end(), 1.0f);
        shifter.process(in, 500, out, 500);
        ASSERT_EQ(output, quiet);
    }
    // Zero-length calls only count silence.
    shifter.process(in, 0, out, 0);
    EXPECT_EQ(shifter.randomState(), state);

    // Sound from the middle of a call: the quiet part before it is still copied, and a block
    // starts on its first sample, afresh as after a restart.
    auto onset = quiet;
    const auto loud = lume::test::sine(440.0, rate, 300);
    std::copy(loud.begin(), loud.end(), onset.begin() + 200);
    onset[200] = 0.01f;
    const float* onsetIn[1] = {onset.data()};
    shifter.process(onsetIn, 500, out, 500);
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + 200, quiet.begin()));
    EXPECT_TRUE(shifter.lastBlock().freshInput);
    EXPECT_TRUE(shifter.lastBlock().pitchMapping);
    EXPECT_EQ(shifter.lastBlock().timeRatio, static_cast<float>(hop));
}

// Blocks start every hop samples of audio, and a long silence begins and ends at the same
// samples, however the caller cuts the audio into calls.
TEST(Shifter, HowTheAudioIsCutIntoCallsChangesNothing)
{
    auto input = lume::test::vowel(200.0, rate, 20000);
    input.insert(input.end(), 3 * window, 0.0f);
    const auto second = lume::test::vowel(310.0, rate, 15000, {500.0, 1500.0, 2500.0}, 30.0);
    input.insert(input.end(), second.begin(), second.end());
    input.insert(input.end(), 2 * window + 77, 1e-9f);
    input.insert(input.end(), second.begin(), second.begin() + 5000);

    for (const bool keep : {true, false})
    {
        const auto reference = shift(input, {1.26f, keep, static_cast<int>(input.size())});
        for (const int block : {1, 7, 333, 512, 840, 4096})
        {
            const auto output = shift(input, {1.26f, keep, block});
            const auto at = std::mismatch(output.begin(), output.end(), reference.begin()).first - output.begin();
            EXPECT_EQ(at, static_cast<long>(output.size())) << "block " << block << ", formants kept " << keep;
        }
    }
}

TEST(Shifter, RestartClearsAllHistoryAndTwiceEqualsOnce)
{
    const auto first = lume::test::vowel(180.0, rate, 20000);
    const auto second = lume::test::vowel(260.0, rate, 20000, {500.0, 1500.0, 2500.0});
    const auto run = [&](Shifter& shifter, int restarts, bool warmUp)
    {
        std::vector<float> out(second.size());
        float* o[1] = {out.data()};
        shifter.setPitchRatio(1.26f);
        shifter.setFormantRatio(1.0f, true);
        if (warmUp)
        {
            const float* i[1] = {first.data()};
            shifter.process(i, static_cast<int>(first.size()), o, static_cast<int>(first.size()));
        }
        for (int r = 0; r < restarts; ++r)
            shifter.restart();
        shifter.seedRandom(99);
        const float* i[1] = {second.data()};
        shifter.process(i, static_cast<int>(second.size()), o, static_cast<int>(second.size()));
        return out;
    };
    Shifter fresh, once, twice;
    for (Shifter* s : {&fresh, &once, &twice})
        s->configure(1, window, hop, false);
    const auto a = run(fresh, 0, false);
    const auto b = run(once, 1, true);
    const auto c = run(twice, 2, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
}

TEST(Shifter, StereoWithOneSilentChannelMatchesMono)
{
    const auto input = lume::test::vowel(220.0, rate, 30000);
    const std::vector<float> silent(input.size(), 0.0f);
    std::vector<float> left(input.size()), right(input.size(), 1.0f), mono(input.size());
    Shifter stereo, single;
    stereo.configure(2, window, hop, false);
    single.configure(1, window, hop, false);
    for (Shifter* s : {&stereo, &single})
    {
        s->restart();
        s->seedRandom(5);
        s->setPitchRatio(0.75f);
        s->setFormantRatio(1.0f, true);
    }
    const float* stereoIn[2] = {input.data(), silent.data()};
    float* stereoOut[2] = {left.data(), right.data()};
    const float* monoIn[1] = {input.data()};
    float* monoOut[1] = {mono.data()};
    for (std::size_t at = 0; at < input.size(); at += 1000)
    {
        const float* si[2] = {stereoIn[0] + at, stereoIn[1] + at};
        float* so[2] = {stereoOut[0] + at, stereoOut[1] + at};
        const float* mi[1] = {monoIn[0] + at};
        float* mo[1] = {monoOut[0] + at};
        stereo.process(si, 1000, so, 1000);
        single.process(mi, 1000, mo, 1000);
    }
    // The loud channel leads the phases exactly as a single channel would (the one-channel path
    // groups the same products differently, so allow float rounding); the silent one stays silent.
    float peak = 0.0f, worst = 0.0f;
    for (std::size_t i = 0; i < mono.size(); ++i)
    {
        peak = std::max(peak, std::abs(mono[i]));
        worst = std::max(worst, std::abs(left[i] - mono[i]));
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(worst, 1e-4f * peak);
    EXPECT_EQ(right, silent);
}

TEST(Shifter, ProcessRestartAndSettersNeverAllocate)
{
    Shifter shifter;
    shifter.configure(1, window, hop, false);
    const auto input = lume::test::vowel(200.0, rate, 20000);
    std::vector<float> output(input.size());
    std::vector<float> zeros(input.size(), 0.0f);
    lume::test::AllocationGuard guard;
    shifter.restart();
    for (int block : {1, 64, 512, 4096, 8192})
    {
        for (float ratio : {1.0f, 1.5f, 0.6f})
            for (bool keep : {false, true})
            {
                shifter.setPitchRatio(ratio);
                shifter.setFormantRatio(1.0f, keep);
                const float* in[1] = {input.data()};
                float* out[1] = {output.data()};
                for (int at = 0; at + block <= 9000; at += block)
                {
                    in[0] = input.data() + at;
                    out[0] = output.data() + at;
                    shifter.process(in, block, out, block);
                }
            }
        const float* in[1] = {zeros.data()};
        float* out[1] = {output.data()};
        for (int i = 0; i < 3; ++i)
            shifter.process(in, 8000, out, 8000);
        shifter.process(in, 0, out, 0);
    }
    shifter.restart();
    EXPECT_EQ(guard.count(), 0u);
}

// Processing state is untouched by zero-length calls between ordinary blocks.
TEST(Shifter, ZeroLengthCallsChangeNothing)
{
    const auto input = lume::test::vowel(200.0, rate, 12000);
    const auto reference = shift(input, {1.3f, true, 300});
    Shifter shifter;
    shifter.configure(1, window, hop, false);
    shifter.restart();
    shifter.seedRandom(1);
    std::vector<float> output(input.size());
    for (std::size_t at = 0; at < input.size(); at += 300)
    {
        const float* in[1] = {input.data() + at};
        float* out[1] = {output.data() + at};
        shifter.setPitchRatio(1.3f);
        shifter.setFormantRatio(1.0f, true);
        shifter.process(in, 0, out, 0);
        shifter.process(in, 300, out, 300);
        shifter.process(in, 0, out, 0);
    }
    EXPECT_EQ(output, reference);
}

// A burst of NaN, infinity or overflowing samples must not silence the voice for good:
// once the input is finite again, the output is finite within one window and recovers.
TEST(Shifter, RecoversFromNonFiniteAndOverflowingInput)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e37f};
    const std::size_t length = static_cast<std::size_t>(2.5 * rate);
    const auto clean = lume::test::vowel(200.0, rate, length);
    const auto reference = shift(clean, {1.25f, true});
    // Every kernel table checks the frame it hands to synthesis.
    for (const wyvel::kernels::Table* kernels : wyvel::kernels::present())
        for (float value : bad)
        {
            auto input = clean;
            const std::size_t burst = 20000;
            for (std::size_t i = burst; i < burst + 300; ++i)
                input[i] = i % 3 ? value : -value;
            const auto output = shift(input, {1.25f, true, 512, 1, kernels});
            const std::size_t recovered = burst + 300 + window;
            for (std::size_t i = recovered; i < output.size(); ++i)
                ASSERT_TRUE(std::isfinite(output[i])) << "value " << value << ", sample " << i << ", " << kernels->name;
            const std::size_t late = length - static_cast<std::size_t>(rate / 2);
            EXPECT_NEAR(lume::test::rmsDb(output, late, 12000), lume::test::rmsDb(reference, late, 12000), 3.0)
                << value << ", " << kernels->name;
        }
}

// Every kernel table present runs the whole shifter, its transforms included, and computes the
// same stages as the scalar one: bit for bit where it does not fuse multiply-adds (the four-lane
// tables), and up to float rounding where it does (eight lanes), so that over seconds of phase
// continuation the outputs stay within a small fraction of the signal, with formants kept or
// moved, with one channel or several, and through the random offsets of the first block. A
// kernel that read a wrong lane, bin or neighbour would be off by the signal itself.
TEST(Shifter, EveryKernelTableAgreesWithTheScalarOne)
{
    const auto tables = wyvel::kernels::present();
    if (tables.size() < 2)
        GTEST_SKIP() << "only the scalar table here";
    // `jitter` feeds alternately more and fewer input samples than output samples, so blocks
    // see input intervals other than the hop (fractional neighbour offsets, re-analysis). There
    // the phase continuation amplifies rounding over seconds (as it does for one kernel set
    // when one input sample changes in its last bit), so such a row compares its first quarter
    // second, long enough for a wrong kernel to show, and allows ten times the rounding.
    struct Row
    {
        const char* name;
        float ratio;
        bool keepFormants;
        int channels;
        int jitter;
    };
    const Row rows[] = {{"fifth up, formants kept", 1.5f, true, 1, 0},
                        {"octave down, formants moved", 0.5f, false, 1, 0},
                        {"major third up, formants moved", 1.26f, false, 1, 0},
                        {"octave up, formants kept", 2.0f, true, 1, 0},
                        {"stereo fourth down, formants kept", 0.75f, true, 2, 0},
                        {"fifth down, uneven input", 0.667f, true, 1, 37}};
    const std::size_t length = static_cast<std::size_t>(2.0 * rate);
    const std::vector<std::vector<float>> inputs = {lume::test::vowel(180.0, rate, length),
                                                    lume::test::vowel(260.0, rate, length, {500.0, 1500.0, 2500.0})};
    for (const Row& row : rows)
    {
        const auto run = [&](const wyvel::kernels::Table& kernels)
        {
            Shifter shifter;
            shifter.configure(row.channels, window, hop, false);
            shifter.useKernels(kernels);
            shifter.restart();
            shifter.seedRandom(7);
            shifter.setPitchRatio(row.ratio);
            shifter.setFormantRatio(1.0f, row.keepFormants);
            std::vector<std::vector<float>> outputs(static_cast<std::size_t>(row.channels), std::vector<float>(length));
            int call = 0;
            for (std::size_t at = 0; at + 512 + 64 < length; at += 512, ++call)
            {
                const int n = 512 + (call % 2 == 0 ? row.jitter : -row.jitter);
                const float* in[2] = {inputs[0].data() + at, inputs[1].data() + at};
                float* out[2] = {outputs[0].data() + at, outputs.back().data() + at};
                shifter.process(in, n, out, 512);
            }
            return outputs;
        };
        const auto portable = run(wyvel::kernels::scalar::table);
        for (const wyvel::kernels::Table* table : tables.subspan(1))
        {
            const auto wide = run(*table);
            for (std::size_t c = 0; c < wide.size(); ++c)
            {
                float peak = 0.0f, worst = 0.0f;
                const std::size_t compared = row.jitter == 0 ? length : static_cast<std::size_t>(rate / 4);
                for (std::size_t i = 0; i < compared; ++i)
                {
                    peak = std::max(peak, std::abs(portable[c][i]));
                    worst = std::max(worst, std::abs(wide[c][i] - portable[c][i]));
                }
                std::printf("  %s, %s, channel %zu: largest difference %.2e of the peak\n", row.name, table->name, c,
                            worst / peak);
                EXPECT_GT(peak, 0.05f) << row.name;
                const bool fuses = std::string(table->name) == "avx2";
                const float allowed = fuses ? (row.jitter == 0 ? 1e-3f : 1e-2f) * peak : 0.0f;
                EXPECT_LE(worst, allowed) << row.name << ", " << table->name << ", channel " << c;
            }
        }
    }
}

// Windows of a few samples give transforms of fewer bins than a vector, whose predictions run
// on a staged copy of their rows: every table gives finite, bounded output there, the four-lane
// ones bit for bit what the scalar one gives (the sanitizer build checks the copy's bounds).
TEST(Shifter, WindowsOfAFewSamplesRunOnEveryTable)
{
    const std::vector<float> input = lume::test::vowel(2000.0, rate, 4096);
    for (const int windowLength : {1, 2, 4, 6, 8, 12})
        for (const float ratio : {0.75f, 1.5f})
        {
            const auto run = [&](const wyvel::kernels::Table& kernels)
            {
                Shifter shifter;
                shifter.configure(1, windowLength, std::max(1, windowLength / 2), false);
                shifter.useKernels(kernels);
                shifter.restart();
                shifter.seedRandom(5);
                shifter.setPitchRatio(ratio);
                shifter.setFormantRatio(1.0f, true);
                std::vector<float> out(input.size());
                for (std::size_t at = 0; at + 64 <= input.size(); at += 64)
                {
                    const float* in[1] = {input.data() + at};
                    float* o[1] = {out.data() + at};
                    shifter.process(in, 64, o, 64);
                }
                return out;
            };
            const auto scalar = run(wyvel::kernels::scalar::table);
            for (const float x : scalar)
                ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 100.0f) << "window " << windowLength;
            for (const wyvel::kernels::Table* table : wyvel::kernels::present())
            {
                const auto out = run(*table);
                if (std::string(table->name) != "avx2")
                {
                    EXPECT_TRUE(out == scalar) << "window " << windowLength << ", " << table->name;
                }
                for (const float x : out)
                    ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 100.0f) << "window " << windowLength;
            }
        }
}

// Peak holding down and then up leaves every bin at least q times each neighbour, which is
// why the formant envelope runs one round of it, and valley holding by 1/q only when q is
// zero: a second round, or valleys by 1/q, change nothing beyond rounding. With q = 0 the
// valley factor is 1e30 rather than infinite, and a zero bin does pull its neighbours down.
TEST(Shifter, EnvelopeHoldingAfterOneRoundOfPeaksChangesNothing)
{
    const auto& kernels = wyvel::kernels::active();
    const auto noise = lume::test::noise(2048, 1.0, 11);
    for (const int n : {2048, 1283})
    {
        // Powers over a wide range, with an exact zero and a run of them.
        std::vector<float> x(static_cast<std::size_t>(n));
        for (std::size_t b = 0; b < x.size(); ++b)
            x[b] = std::exp(12.0f * noise[b]);
        x[100] = 0.0f;
        std::fill(x.begin() + 700, x.begin() + 720, 0.0f);
        for (const float q : {0.3f, 0.83f, 0.97f, 1.0f})
        {
            const auto round = [&](std::vector<float> v, float factor, bool peaks, float& carry)
            {
                if (peaks)
                {
                    kernels.holdPeaks(v.data(), v.data(), n, factor, carry, true);
                    kernels.holdPeaks(v.data(), v.data(), n, factor, carry, false);
                }
                else
                {
                    kernels.holdValleys(v.data(), v.data(), n, factor, carry, true);
                    kernels.holdValleys(v.data(), v.data(), n, factor, carry, false);
                }
                return v;
            };
            float carry = 0.0f;
            const auto once = round(x, q, true, carry);
            float again = carry;
            const auto twice = round(once, q, true, again);
            float valleyCarry = carry;
            const auto valleys = round(once, 1.0f / (q + 1e-30f), false, valleyCarry);
            for (std::size_t b = 0; b < once.size(); ++b)
            {
                ASSERT_GT(once[b], 0.0f) << "q " << q << ", bin " << b;
                ASSERT_NEAR(twice[b], once[b], 1e-5f * once[b]) << "q " << q << ", bin " << b;
                ASSERT_NEAR(valleys[b], once[b], 1e-5f * once[b]) << "q " << q << ", bin " << b;
            }
        }
        float carry = 0.0f;
        std::vector<float> valleys = x;
        kernels.holdValleys(valleys.data(), valleys.data(), n, 1e30f, carry, true);
        kernels.holdValleys(valleys.data(), valleys.data(), n, 1e30f, carry, false);
        EXPECT_EQ(valleys[99], 0.0f);
        EXPECT_EQ(valleys[101], 0.0f);
    }
}
} // namespace
