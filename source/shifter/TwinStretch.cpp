// One analysis driving two voices.
#include "TwinStretch.h"

#include <algorithm>
#include <limits>

namespace wyvel::stretch
{
/** The block timing's actions on both voices: each reads its own output ring, and both copy
    the input through a long silence. */
struct TwinStretch::Blocks
{
    TwinStretch& twin;
    const float* input;
    float* first;
    float* second;

    void appendInput(const float* const (&inputs)[1], int target, int& written) noexcept
    {
        twin.analysis.transform().appendInput(inputs, target, written);
    }
    void startBlock(int inputInterval) noexcept { twin.runBlock(inputInterval); }
    void takeOutputs(int index, std::size_t count) noexcept
    {
        float* firstOut[1] = {first};
        float* secondOut[1] = {second};
        twin.voices[0].takeOutputs(firstOut, index, count);
        twin.voices[1].takeOutputs(secondOut, index, count);
    }
    void copyThrough(int from, int to) noexcept
    {
        std::copy(input + from, input + to, first + from);
        std::copy(input + from, input + to, second + from);
    }
    void enterBypass() noexcept { twin.enterBypass(); }
};

void TwinStretch::configure(int windowLength, int hopLength)
{
    analysis.configure(1, windowLength, hopLength);
    for (auto& voice : voices)
        voice.configure(analysis);
    const auto& stft = analysis.transform();
    timing.configure(stft.hop, stft.windowLength, 1);
}

void TwinStretch::restart() noexcept
{
    analysis.restart();
    for (auto& voice : voices)
        voice.restart();
    timing.restart();
}

void TwinStretch::useKernels(const wyvel::kernels::Table& table) noexcept
{
    analysis.useKernels(table);
    for (auto& voice : voices)
        voice.useKernels(table);
}

void TwinStretch::allowSkippingBeyondTheSpectrum(bool allowed) noexcept
{
    for (auto& voice : voices)
        voice.allowSkippingBeyondTheSpectrum(allowed);
}

void TwinStretch::enterBypass() noexcept
{
    timing.forgetBlocks();
    analysis.clearSpectra();
    for (auto& voice : voices)
        voice.forgetBlocks();
}

void TwinStretch::process(const float* input, float* first, float* second, int samples) noexcept
{
    if (analysis.transform().hop == 0)
        return;
    const float* const inputs[1] = {input};
    Blocks blocks{*this, input, first, second};
    timing.processInStep(inputs, samples, blocks);
}

void TwinStretch::runBlock(int inputInterval) noexcept
{
    for (auto& voice : voices)
        voice.setBlockFlags(inputInterval);
    const BlockFlags& timed = voices[0].lastBlock(); // the timing's flags are both voices'
    analysis.analyse(timed.freshInput, timed.reanalyse);
    for (auto& voice : voices)
        voice.beginBlock(analysis);

    // The search that ends at the later of the voices' stops finds, as its first peaks, all
    // that the other voice's search finds; that voice's list ends as early as its own would.
    int stop = std::numeric_limits<int>::min();
    for (const auto& voice : voices)
        if (voice.lastBlock().pitchMapping)
            stop = std::max(stop, voice.peakSearchStop());
    std::size_t peaks = 0;
    if (stop != std::numeric_limits<int>::min())
    {
        analysis.smoothPowers();
        peaks = analysis.findPeakCentres(stop);
    }
    const float* envelopes[2] = {nullptr, nullptr};
    closeEnvelopes(envelopes[0], envelopes[1]);
    for (std::size_t v = 0; v < 2; ++v)
    {
        Voice& voice = voices[v];
        if (voice.lastBlock().pitchMapping)
            voice.mapPitches(analysis.peakCentres(), peaks);
        else
            voice.identityMap();
        if (voice.lastBlock().formantWork)
            voice.compensateFormants(envelopes[v]);
        voice.predict();
    }
    Voice::phasePasses(voices[0], voices[1]);
    // Each voice forgets only its own history after an overflow: the other continues from the
    // analysis's rows.
    for (auto& voice : voices)
        voice.synthesise();
}

void TwinStretch::closeEnvelopes(const float*& first, const float*& second) noexcept
{
    // The envelope depends on the input and on the harmonic spacing each voice has tracked
    // over the blocks it did formant work in: while both did the same blocks, one serves both.
    Voice& a = voices[0];
    Voice& b = voices[1];
    float* shared = analysis.sharedEnvelope();
    const bool both = a.lastBlock().formantWork && b.lastBlock().formantWork;
    if (both && a.spacing().agreesWith(b.spacing()))
    {
        analysis.closeEnvelope(a.spacing(), shared);
        b.spacing() = a.spacing();
        first = second = shared;
        return;
    }
    if (a.lastBlock().formantWork)
    {
        analysis.closeEnvelope(a.spacing(), shared);
        first = shared;
    }
    if (b.lastBlock().formantWork)
    {
        analysis.closeEnvelope(b.spacing(), b.ownEnvelope());
        second = b.ownEnvelope();
    }
}
} // namespace wyvel::stretch
