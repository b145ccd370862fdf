// One voice's side of each hop, from the pitch map to the resynthesised frame.
#include "Voice.h"

#include "SpectralMath.h"

#include <algorithm>
#include <cstdlib>

namespace wyvel::stretch
{
using namespace detail;

void Voice::configure(const Analysis& analysis)
{
    const auto& input = analysis.transform();
    const int channels = analysis.channelCount();
    const auto c = static_cast<std::size_t>(channels);
    loops = &analysis.kernels();
    hop = static_cast<int>(input.hop);
    stft.setup(c, c, input.windowLength, input.historyLength, *loops);
    stft.setInterval(input.hop, linear::WindowShape::kaiser);
    stft.reset(0.1f);
    // The analysis is the one shared by every voice.
    stft.releaseAnalysis();
    const int bands = analysis.bands();
    map.configure(bands, input.fftLength);
    formants.configure(channels, bands);
    phases.configure(channels, bands, roundAway(static_cast<float>(input.fftLength) / static_cast<float>(input.hop)));
    flags = {};
    historyLost = false;
}

void Voice::restart() noexcept
{
    stft.reset(0.1f);
    phases.clearResults();
    flags = {};
    historyLost = false;
    formants.spacing().forget();
}

void Voice::useKernels(const kernels::Table& table) noexcept
{
    loops = &table;
    stft.useKernels(table);
}

void Voice::setBlockFlags(int inputInterval) noexcept
{
    flags.freshInput = inputInterval > 0;
    flags.reanalyse = flags.freshInput && std::abs(hop - inputInterval) >= 2;
    flags.pitchMapping = pitchRatio != 1.0f;
    flags.formantWork = formantRatio != 1.0f || (flags.pitchMapping && keepFormants);
    flags.timeRatio = static_cast<float>(hop) / static_cast<float>(std::max(inputInterval, 1));
}

void Voice::beginBlock(const Analysis& analysis) noexcept
{
    reading = analysis.rows();
    // A shifter of its own clears its rows after an overflow, so that a block continuing from
    // the last one finds a previous frame of zeros; the analysis's rows serve others too.
    if (historyLost && flags.freshInput && !flags.reanalyse)
        formants.forgetPrevious(reading);
    historyLost = false;
}

void Voice::mapPitches(const float* centres, std::size_t count) noexcept
{
    map.build(centres, count, pitchRatio, skipBeyond, *loops);
}

void Voice::compensateFormants(const float* env) noexcept
{
    // Each bin's power by the envelope where it will sound over the envelope where it is.
    const float move = (keepFormants ? pitchRatio : 1.0f) * inverseFormantRatio;
    formants.scale(env, move, map.top(), !skipBeyond, reading, *loops);
}

void Voice::predict() noexcept
{
    // Fresh input moves every output bin on by its own bin-centre advance over the hop.
    phases.predict(reading, map.points(), flags.timeRatio, flags.freshInput, skipBeyond, *loops);
}

void Voice::phasePass() noexcept
{
    phases.phasePass(reading, map.points(), flags.timeRatio, *loops);
}

void Voice::phasePasses(Voice& a, Voice& b) noexcept
{
    // Both voices take the same pass, as it depends on the block's timing alone.
    if (a.phases.fixedOffsets(a.flags.timeRatio) && b.phases.fixedOffsets(b.flags.timeRatio))
    {
        PhaseSynthesis::phasePassPair(a.phases, b.phases, *a.loops);
        return;
    }
    b.phasePass();
    a.phasePass();
}

bool Voice::synthesise() noexcept
{
    const bool finite = phases.resultsFinite(*loops);
    if (!finite)
    {
        // An overflow reached the phase memory: drop this frame and start the memory afresh.
        phases.forgetAll();
        formants.spacing().forget();
        historyLost = true;
    }
    // The transform reads the results where they are (cleared, after an overflow).
    for (std::size_t c = 0; c < static_cast<std::size_t>(stft.outputChannels); ++c)
        stft.addFrame(c, phases.results(c));
    return finite;
}

void Voice::forgetBlocks() noexcept
{
    flags = {};
    historyLost = false;
    phases.clearResults();
}
} // namespace wyvel::stretch
