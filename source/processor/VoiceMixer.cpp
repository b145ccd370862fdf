#include "processor/VoiceMixer.h"

#include "processor/EngineKernels.h"
#include "processor/MixPiece.h"
#include "shifter/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lume
{
namespace
{
static_assert(VoiceMixer::piece % 4 == 0, "pieces run four samples at a time");

namespace one
{
using namespace wyvel::linear::lanes::one;
using V = F1;
#include "processor/MixBody.h"
} // namespace one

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
} // namespace

void VoiceMixer::prepare(double sampleRate, int latency, bool dryOn)
{
    for (auto& delay : dryDelay)
        delay.prepare(latency);
    lines.prepare();
    lineIndex = 0;

    // Pans start where they are headed; everything else from silence.
    std::array<float, rampCount> start{};
    for (size_t r = panLeft1; r <= panRight2; ++r)
        start[r] = ramps.target(r);
    start[dryGain] = dryOn ? 1.0f : 0.0f;
    ramps.prepare(static_cast<int>(std::floor(0.05 * sampleRate)), start);
}

void VoiceMixer::setTargets(const Targets& t) noexcept
{
    ramps.setTarget(dryGain, t.dryOn ? 1.0f : 0.0f);
    for (size_t v = 0; v < 2; ++v)
    {
        ramps.setTarget(level1 + v, t.level[v]);
        ramps.setTarget(panLeft1 + v, t.panLeft[v]);
        ramps.setTarget(panRight1 + v, t.panRight[v]);
        ramps.setTarget(delay1 + v, std::min(t.delay[v], static_cast<float>(delayLineSize - 2)));
    }
}

void VoiceMixer::process(float* left, float* right, const float* voice1, const float* voice2, int numSamples,
                         bool bypass, float outputGain, std::array<float, 3>& peaks) noexcept
{
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        ramps.layOut(n);
        dryDelay[0].process(left + start, dry[0].data(), n);
        dryDelay[1].process(right + start, dry[1].data(), n);

        MixPiece p{};
        p.dry[0] = dry[0].data();
        p.dry[1] = dry[1].data();
        p.dryGain = ramps.row(dryGain);
        for (size_t v = 0; v < 2; ++v)
        {
            p.level[v] = ramps.row(level1 + v);
            p.panLeft[v] = ramps.row(panLeft1 + v);
            p.panRight[v] = ramps.row(panRight1 + v);
            p.delay[v] = ramps.row(delay1 + v);
            p.line[v] = lines.middle(v);
            p.wholeDelay[v] = ramps.atRest(delay1 + v) ? wholeOffset(p.delay[v][0]) : -1;
        }
        p.lines = &lines;
        p.lineIndex = lineIndex;
        p.voice[0] = voice1 + start;
        p.voice[1] = voice2 + start;
        p.outLeft = left + start;
        p.outRight = right + start;
        p.bypass = bypass;
        p.outputGain = outputGain;

        // Writing the piece's voice samples ahead of its reads is safe while
        // no read reaches back into the positions just written; longer delays
        // (only at extreme host rates) write each sample just before its reads.
        bool ahead = true;
        for (const float* delay : p.delay)
        {
            const float first = delay[0], last = delay[n - 1];
            ahead = ahead && std::min(first, last) >= 0.0f &&
                    std::max(first, last) <= static_cast<float>(delayLineSize - piece - 2);
        }
        int fours = 0;
        if (ahead)
        {
            lines.write(p.voice, lineIndex, n);
            fours = n & ~3;
            loops->mix(p, fours, peaks);
        }
        else
            p.writeEach = true;
        one::mix(p, fours, n, peaks);
        lineIndex = (lineIndex + n) & HumanizeLines::mask;
    }
}
} // namespace lume
