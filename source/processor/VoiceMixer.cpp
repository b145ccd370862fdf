#include "processor/VoiceMixer.h"

#include "processor/WideLoops.h"
#include "shifter/Lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace lume
{
namespace
{
using namespace wyvel::linear::lanes;

constexpr int lineMask = VoiceMixer::delayLineSize - 1;
static_assert((VoiceMixer::delayLineSize & lineMask) == 0, "delay positions wrap with a mask");
static_assert(VoiceMixer::piece % 4 == 0, "pieces run four samples at a time");

// No row holds this: float bits fill only the low 32.
constexpr std::uint64_t nothingLaidOut = ~std::uint64_t{0};

// A line is stored twice in a row and then its first values once more, so
// that four reads from one position onward, and the value after each, never
// wrap: storage[q] is position q mod delayLineSize.
constexpr int lineOverhang = 4;

// The whole-sample part of a constant delay d that holds for every read: for
// each write position w < delayLineSize, float(w) - d rounds to a value whose
// floor is w - offset. That is so when d is a whole number (the subtraction is
// exact) or when its fraction keeps clear of 0 and 1 by more than rounding
// there can move it (half a unit in the last place of 4096, 2^-13). Returns -1
// where neither holds.
int wholeOffset(float d) noexcept
{
    const double up = std::ceil(static_cast<double>(d));
    const double gap = up - static_cast<double>(d);
    constexpr double margin = 1.0 / 2048.0;
    return gap == 0.0 || (gap >= margin && gap <= 1.0 - margin) ? static_cast<int>(up) : -1;
}

// floor(p) as an integer and p - floor(p), exactly as floorParts forms them
// (and as std::floor would, for |p| < 2^31).
inline float floorSplit(float p, int& whole) noexcept
{
    int t = static_cast<int>(p);
    if (static_cast<float>(t) > p)
        --t;
    whole = t;
    return p - static_cast<float>(t);
}

inline F4 magnitude(F4 x) noexcept
{
    return max(x, splat(0.0f) - x);
}

inline float largest(F4 x) noexcept
{
    float v[4];
    store(v, x);
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}
} // namespace

void VoiceMixer::prepare(double sampleRate, int latency, bool dryOn)
{
    for (auto& ring : dryRing)
        ring.assign(static_cast<size_t>(std::max(1, latency)), 0.0f);
    dryIndex = 0;
    for (auto& line : lines)
        line.assign(2 * delayLineSize + lineOverhang, 0.0f);
    lineIndex = 0;

    const int rampLength = static_cast<int>(std::floor(0.05 * sampleRate));
    auto reset = [rampLength](juce::SmoothedValue<float>& ramp, float value)
    {
        ramp.reset(rampLength);
        ramp.setCurrentAndTargetValue(value);
    };
    for (int r = 0; r < rampCount; ++r)
    {
        auto& ramp = ramps[static_cast<size_t>(r)];
        const bool pan = r >= panLeft1 && r <= panRight2;
        reset(ramp, pan ? ramp.getTargetValue() : 0.0f);
    }
    reset(ramps[dryGain], dryOn ? 1.0f : 0.0f);
    laidOut.fill(nothingLaidOut);
}

void VoiceMixer::setTargets(const Targets& t) noexcept
{
    ramps[dryGain].setTargetValue(t.dryOn ? 1.0f : 0.0f);
    for (size_t v = 0; v < 2; ++v)
    {
        ramps[level1 + v].setTargetValue(t.level[v]);
        ramps[panLeft1 + v].setTargetValue(t.panLeft[v]);
        ramps[panRight1 + v].setTargetValue(t.panRight[v]);
        ramps[delay1 + v].setTargetValue(std::min(t.delay[v], static_cast<float>(delayLineSize - 2)));
    }
}

void VoiceMixer::process(float* left, float* right, const float* voice1, const float* voice2, int numSamples,
                         bool bypass, float outputGain, std::array<float, 3>& peaks) noexcept
{
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        layOutRamps(n);
        delayDry(left + start, right + start, n);
        const Piece p{{voice1 + start, voice2 + start}, left + start, right + start, bypass, outputGain};

        // Writing the piece's voice samples ahead of its reads is safe while
        // no read reaches back into the positions just written; longer delays
        // (only at extreme host rates) take the sample-by-sample order.
        bool ahead = true;
        for (int r : {delay1, delay2})
        {
            const float first = values[static_cast<size_t>(r)][0], last = values[static_cast<size_t>(r)][n - 1];
            ahead = ahead && std::min(first, last) >= 0.0f &&
                    std::max(first, last) <= static_cast<float>(delayLineSize - piece - 2);
        }
        if (ahead)
        {
            writeVoices(p.voice, n);
            const int fours = n & ~3;
#if LUME_WIDE_LOOPS
            if (wide::avx())
                mixFoursAvx(p, fours, peaks);
            else
#endif
                mixFours(p, fours, peaks);
            mixSamples(p, fours, n, false, peaks);
        }
        else
            mixSamples(p, 0, n, true, peaks);
        lineIndex = (lineIndex + n) & lineMask;
    }
}

void VoiceMixer::layOutRamps(int n) noexcept
{
    for (size_t r = 0; r < rampCount; ++r)
    {
        auto& ramp = ramps[r];
        auto& row = values[r];
        if (ramp.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                row[static_cast<size_t>(i)] = ramp.getNextValue();
            laidOut[r] = nothingLaidOut;
            continue;
        }
        const float value = ramp.getTargetValue();
        const auto bits = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value));
        if (laidOut[r] != bits)
        {
            row.fill(value);
            laidOut[r] = bits;
        }
    }
}

void VoiceMixer::delayDry(const float* left, const float* right, int n) noexcept
{
    const int size = static_cast<int>(dryRing[0].size());
    for (int done = 0; done < n;)
    {
        const int run = std::min(n - done, size - dryIndex);
        std::copy_n(dryRing[0].data() + dryIndex, run, dry[0].data() + done);
        std::copy_n(dryRing[1].data() + dryIndex, run, dry[1].data() + done);
        std::copy_n(left + done, run, dryRing[0].data() + dryIndex);
        std::copy_n(right + done, run, dryRing[1].data() + dryIndex);
        done += run;
        dryIndex += run;
        if (dryIndex == size)
            dryIndex = 0;
    }
}

void VoiceMixer::writeVoices(const float* const* voices, int n) noexcept
{
    for (size_t v = 0; v < 2; ++v)
    {
        float* line = lines[v].data();
        for (int done = 0; done < n;)
        {
            const int w = (lineIndex + done) & lineMask;
            const int run = std::min(n - done, delayLineSize - w);
            std::copy_n(voices[v] + done, run, line + w);
            std::copy_n(voices[v] + done, run, line + w + delayLineSize);
            if (w < lineOverhang)
                std::copy_n(voices[v] + done, std::min(run, lineOverhang - w), line + w + 2 * delayLineSize);
            done += run;
        }
    }
}

[[gnu::always_inline]] inline void VoiceMixer::mixFours(const Piece& p, int n, std::array<float, 3>& peaks) noexcept
{
    alignas(16) static constexpr float steps[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    const F4 iota = load(steps), size = splat(static_cast<float>(delayLineSize)), gain = splat(p.outputGain);
    const F4 zero = splat(0.0f);
    F4 outputPeak = zero, voicePeak[2] = {zero, zero};
    const float* line[2] = {lines[0].data(), lines[1].data()};

    // A delay at rest whose reads all land a fixed whole number of samples
    // back reads four neighbours at once; otherwise each read finds its own.
    int offset[2];
    for (size_t v = 0; v < 2; ++v)
        offset[v] = laidOut[delay1 + v] != nothingLaidOut ? wholeOffset(values[delay1 + v][0]) : -1;
    const F4 offsetSplat[2] = {splat(static_cast<float>(offset[0])), splat(static_cast<float>(offset[1]))};

    for (int i = 0; i < n; i += 4)
    {
        const int w = (lineIndex + i) & lineMask;
        F4 position = splat(static_cast<float>(w)) + iota;
        if (w > delayLineSize - 4)
            position = select(less(position, size), position, position - size);

        const F4 dl = load(dry[0].data() + i), dr = load(dry[1].data() + i);
        const F4 q = load(values[dryGain].data() + i);
        F4 l = dl * q, r = dr * q;
        for (size_t v = 0; v < 2; ++v)
        {
            const F4 read = position - load(values[delay1 + v].data() + i);
            F4 a, b, fraction;
            if (offset[v] >= 0)
            {
                const float* at = line[v] + delayLineSize + w - offset[v];
                fraction = read - (position - offsetSplat[v]);
                a = load(at);
                b = load(at + 1);
            }
            else
            {
                std::int32_t j[4];
                fraction = floorParts(read, j);
                a = gather(line[v] + delayLineSize, j);
                b = gather(line[v] + delayLineSize + 1, j);
            }
            const F4 x = (a + fraction * (b - a)) * load(values[level1 + v].data() + i);
            voicePeak[v] = max(magnitude(x), voicePeak[v]);
            l = l + x * load(values[panLeft1 + v].data() + i);
            r = r + x * load(values[panRight1 + v].data() + i);
        }
        if (p.bypass)
        {
            l = dl;
            r = dr;
        }
        else
        {
            l = l * gain;
            r = r * gain;
        }
        store(p.outLeft + i, l);
        store(p.outRight + i, r);
        outputPeak = max(max(magnitude(l), magnitude(r)), outputPeak);
    }
    peaks[0] = std::max(peaks[0], largest(outputPeak));
    peaks[1] = std::max(peaks[1], largest(voicePeak[0]));
    peaks[2] = std::max(peaks[2], largest(voicePeak[1]));
}

#if LUME_WIDE_LOOPS
LUME_AVX_TARGET void VoiceMixer::mixFoursAvx(const Piece& p, int n, std::array<float, 3>& peaks) noexcept
{
    mixFours(p, n, peaks);
}
#endif

void VoiceMixer::mixSamples(const Piece& p, int from, int to, bool writeLines, std::array<float, 3>& peaks) noexcept
{
    for (int i = from; i < to; ++i)
    {
        const auto s = static_cast<size_t>(i);
        const int w = (lineIndex + i) & lineMask;
        const float dl = dry[0][s], dr = dry[1][s];
        const float q = values[dryGain][s];
        float l = dl * q, r = dr * q;
        for (size_t v = 0; v < 2; ++v)
        {
            float* line = lines[v].data();
            if (writeLines)
            {
                line[w] = line[w + delayLineSize] = p.voice[v][i];
                if (w < lineOverhang)
                    line[w + 2 * delayLineSize] = p.voice[v][i];
            }
            int j = 0;
            const float fraction = floorSplit(static_cast<float>(w) - values[delay1 + v][s], j);
            const float a = line[j & lineMask], b = line[(j + 1) & lineMask];
            const float x = (a + fraction * (b - a)) * values[level1 + v][s];
            peaks[v + 1] = std::max(peaks[v + 1], std::abs(x));
            l += x * values[panLeft1 + v][s];
            r += x * values[panRight1 + v][s];
        }
        l *= p.outputGain;
        r *= p.outputGain;
        if (p.bypass)
        {
            l = dl;
            r = dr;
        }
        p.outLeft[i] = l;
        p.outRight[i] = r;
        peaks[0] = std::max({peaks[0], std::abs(l), std::abs(r)});
    }
}
} // namespace lume
