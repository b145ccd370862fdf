// The two-voice shifter against two shifters of their own on the same input: every sample of
// every voice must come out bit for bit the same, whatever the two voices' settings.
#include "AllocationGuard.h"
#include "Signals.h"

#include "shifter/Kernels.h"
#include "shifter/TwinStretch.h"
#include "shifter/WyvelStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using wyvel::stretch::PitchShifter;
using wyvel::stretch::TwinStretch;

constexpr double rate = 48000.0;
constexpr int window = 3360, hop = 840;

/** One voice's settings: `ratio` up to `switchAt` samples, `later` from there on. */
struct Voice
{
    float ratio = 1.0f;
    float later = 1.0f;
    bool keepFormants = true;
};

struct Settings
{
    std::array<Voice, 2> voices;
    int block = 512;
    std::size_t switchAt = 0;
    bool skipBeyond = true;
    const wyvel::kernels::Table* kernels = &wyvel::kernels::active();
};

float ratioAt(const Voice& v, const Settings& run, std::size_t at)
{
    return run.switchAt > 0 && at >= run.switchAt ? v.later : v.ratio;
}

using Outputs = std::array<std::vector<float>, 2>;

// Each voice through a shifter of its own, in blocks, the settings set before every call.
Outputs alone(const std::vector<float>& input, const Settings& run)
{
    Outputs out;
    for (std::size_t v = 0; v < 2; ++v)
    {
        PitchShifter shifter;
        shifter.configure(1, window, hop, false);
        shifter.useKernels(*run.kernels);
        shifter.allowSkippingBeyondTheSpectrum(run.skipBeyond);
        shifter.restart();
        shifter.seedRandom(11 + v);
        out[v].assign(input.size(), 0.0f);
        for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(run.block))
        {
            const int n =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(run.block), input.size() - at));
            const float* in[1] = {input.data() + at};
            float* o[1] = {out[v].data() + at};
            shifter.setPitchRatio(ratioAt(run.voices[v], run, at));
            shifter.setFormantRatio(1.0f, run.voices[v].keepFormants);
            shifter.process(in, n, o, n);
        }
    }
    return out;
}

Outputs together(const std::vector<float>& input, const Settings& run)
{
    TwinStretch twin;
    twin.configure(window, hop);
    twin.useKernels(*run.kernels);
    twin.allowSkippingBeyondTheSpectrum(run.skipBeyond);
    twin.restart();
    Outputs out;
    for (int v = 0; v < 2; ++v)
    {
        twin.seedRandom(v, 11 + static_cast<std::uint64_t>(v));
        out[static_cast<std::size_t>(v)].assign(input.size(), 0.0f);
    }
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(run.block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(run.block), input.size() - at));
        for (int v = 0; v < 2; ++v)
        {
            const Voice& voice = run.voices[static_cast<std::size_t>(v)];
            twin.setPitchRatio(v, ratioAt(voice, run, at));
            twin.setFormantRatio(v, 1.0f, voice.keepFormants);
        }
        twin.process(input.data() + at, out[0].data() + at, out[1].data() + at, n);
    }
    return out;
}

// The first sample whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

void expectSameAsAlone(const std::vector<float>& input, const Settings& run, const std::string& label)
{
    const Outputs expected = alone(input, run);
    const Outputs actual = together(input, run);
    for (std::size_t v = 0; v < 2; ++v)
    {
        const long at = firstDifference(actual[v], expected[v]);
        EXPECT_EQ(at, -1) << label << ", voice " << v << ": "
                          << (at >= 0 ? actual[v][static_cast<std::size_t>(at)] : 0.0f) << " against "
                          << (at >= 0 ? expected[v][static_cast<std::size_t>(at)] : 0.0f);
    }
}

// A sung vowel, a silence long enough for the bypass, and another vowel starting mid-block.
std::vector<float> phrase()
{
    auto x = lume::test::vowel(196.0, rate, 36000, {700.0, 1220.0, 2600.0}, 30.0);
    x.resize(x.size() + 9000, 0.0f);
    const auto y = lume::test::vowel(247.0, rate, 30013, {400.0, 2000.0, 2550.0}, 20.0);
    x.insert(x.end(), y.begin(), y.end());
    return x;
}
} // namespace

// Up and down, by small and large ratios, formants kept and moved, at block sizes from one
// sample to more than a window; one voice at ratio 1 does no pitch or formant work while the
// other does, and a voice moving to or from ratio 1 leaves the two voices' envelope histories
// apart. Through the silence, the bypass and the restart of the second sound.
TEST(TwinStretch, EachVoiceIsBitForBitAShifterOfItsOwn)
{
    struct Case
    {
        const char* name;
        Voice first, second;
        int block;
        std::size_t switchAt;
    };
    const Case cases[] = {
        {"third and fifth up, formants kept", {1.26f, 1.26f, true}, {1.5f, 1.5f, true}, 512, 0},
        {"fourth down and third up, formants moved", {0.75f, 0.75f, false}, {1.2f, 1.2f, false}, 37, 0},
        {"octave down and octave up", {0.5f, 0.5f, true}, {2.0f, 2.0f, true}, 100, 0},
        {"one voice at ratio 1, then moving", {1.0f, 1.19f, true}, {0.84f, 0.84f, true}, 4096, 20000},
        {"voices moving to and from ratio 1", {1.5f, 1.0f, true}, {1.0f, 1.33f, false}, 1, 50000},
        {"one voice keeps formants, the other moves them", {1.12f, 0.9f, true}, {1.12f, 1.4f, false}, 256, 30000},
    };
    const auto input = phrase();
    for (const Case& c : cases)
    {
        Settings run;
        run.voices = {c.first, c.second};
        run.block = c.block;
        run.switchAt = c.switchAt;
        expectSameAsAlone(input, run, c.name);
    }
}

// Every kernel table runs its own pair of phase passes, and computing the work beyond the
// spectrum (which the shared peak search then finds for both voices) changes nothing either.
TEST(TwinStretch, EveryKernelTableAndTheWorkBeyondTheSpectrumAgree)
{
    const auto input = lume::test::vowel(220.0, rate, 40000, {700.0, 1220.0, 2600.0}, 25.0);
    for (const wyvel::kernels::Table* kernels : wyvel::kernels::present())
        for (bool skip : {true, false})
        {
            Settings run;
            run.voices = {Voice{1.7f, 1.7f, true}, Voice{0.6f, 0.6f, true}};
            run.kernels = kernels;
            run.skipBeyond = skip;
            expectSameAsAlone(input, run, std::string(kernels->name) + (skip ? ", skipping" : ", computing all"));
        }
}

// An overflow that reaches one voice's phase memory makes that voice start its memory afresh,
// as a shifter of its own does, while the other voice continues from the shared analysis.
TEST(TwinStretch, AnOverflowForgetsOnlyWhatAShifterOfItsOwnForgets)
{
    for (float value : {3e37f, std::numeric_limits<float>::infinity()})
    {
        auto input = lume::test::vowel(200.0, rate, 48000);
        for (std::size_t i = 20000; i < 20300; ++i)
            input[i] = i % 3 ? value : -value;
        Settings run;
        run.voices = {Voice{1.25f, 1.25f, true}, Voice{0.8f, 0.8f, false}};
        expectSameAsAlone(input, run, "burst of " + std::to_string(value));
        run.voices = {Voice{0.8f, 0.8f, false}, Voice{1.25f, 1.25f, true}};
        expectSameAsAlone(input, run, "burst of " + std::to_string(value) + ", voices swapped");
    }
}

TEST(TwinStretch, ProcessAndRestartNeverAllocate)
{
    TwinStretch twin;
    twin.configure(window, hop);
    const auto input = lume::test::vowel(200.0, rate, 20000);
    std::vector<float> first(input.size()), second(input.size());
    const std::vector<float> zeros(input.size(), 0.0f);
    lume::test::AllocationGuard guard;
    twin.restart();
    for (int block : {1, 512, 8192})
    {
        for (float ratio : {1.0f, 1.5f, 0.6f})
        {
            twin.setPitchRatio(0, ratio);
            twin.setPitchRatio(1, 1.0f / ratio);
            twin.setFormantRatio(0, 1.0f, true);
            twin.setFormantRatio(1, 1.0f, ratio > 1.0f);
            for (int at = 0; at + block <= 9000; at += block)
                twin.process(input.data() + at, first.data() + at, second.data() + at, block);
        }
        for (int i = 0; i < 3; ++i)
            twin.process(zeros.data(), first.data(), second.data(), 8000);
    }
    twin.restart();
    EXPECT_EQ(guard.count(), 0u);
}
