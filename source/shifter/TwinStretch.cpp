// Two voices of one input: one analysis, two syntheses, driven by one block timing.
#include "TwinStretch.h"

#include "SpectralMath.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace wyvel::stretch
{
using namespace detail;

/** The block timing's actions on both voices: each reads its own output ring, and both copy
    the input through a long silence. */
struct TwinStretch::Blocks
{
    TwinStretch& twin;
    const float* input;
    float* first;
    float* second;

    void startBlock(int inputInterval) noexcept { twin.runBlock(inputInterval); }
    void takeOutputs(int index, std::size_t count) noexcept
    {
        float* firstOut[1] = {first};
        float* secondOut[1] = {second};
        twin.voices[0].stft.takeOutputs(firstOut, index, count);
        twin.voices[1].stft.takeOutputs(secondOut, index, count);
    }
    void copyThrough(int from, int to) noexcept
    {
        std::copy(input + from, input + to, first + from);
        std::copy(input + from, input + to, second + from);
    }
    void enterBypass() noexcept
    {
        twin.voices[0].enterBypass();
        twin.voices[1].enterBypass();
    }
};

void TwinStretch::configure(int windowLength, int hopLength)
{
    for (auto& voice : voices)
    {
        voice.configure(1, windowLength, hopLength, false);
        voice.historyShared = true;
    }
    // The second voice reads the first one's input rows and spectrum, and keeps only the rows
    // its formant work scales.
    PitchShifter& second = voices[1];
    second.stft.releaseAnalysis();
    std::vector<Complex>().swap(second.paddedCurrent);
    std::vector<float>().swap(second.powerSum);
    second.currentRows = voices[0].currentRows;
    centres.assign(2 * voices[0].peakRoom(), 0.0f);
}

void TwinStretch::restart() noexcept
{
    for (auto& voice : voices)
        voice.restart();
}

void TwinStretch::useKernels(const wyvel::kernels::Table& table) noexcept
{
    for (auto& voice : voices)
        voice.useKernels(table);
}

void TwinStretch::allowSkippingBeyondTheSpectrum(bool allowed) noexcept
{
    for (auto& voice : voices)
        voice.allowSkippingBeyondTheSpectrum(allowed);
}

void TwinStretch::process(const float* input, float* first, float* second, int samples) noexcept
{
    PitchShifter& lead = voices[0];
    if (lead.stft.hop == 0)
        return;
    const float* inputs[1] = {input};
    Blocks blocks{*this, input, first, second};
    lead.processInStep(inputs, samples, blocks);
}

void TwinStretch::runBlock(int inputInterval) noexcept
{
    PitchShifter& lead = voices[0];
    PitchShifter& other = voices[1];
    lead.setBlockFlags(inputInterval);
    other.setBlockFlags(inputInterval);
    lead.analyse();
    other.currentRows = lead.currentRows;
    other.previousRows = lead.previousRows;
    other.powerRows = lead.powerRows;
    // After an overflow a shifter of its own clears its rows, so that its next block, when it
    // continues from the last one, finds a previous frame of zeros. The rows are shared here:
    // a voice that lost its history zeroes its own previous frame instead, the first voice
    // once the second one has read the shared one.
    const bool continues = lead.flags.freshInput && !lead.flags.reanalyse;
    if (other.lostHistory && continues)
    {
        std::fill(other.paddedPrevious.begin(), other.paddedPrevious.end(), Complex{});
        other.previousRows = other.paddedPrevious.data();
    }
    other.lostHistory = false;

    const std::size_t peaks = findSharedPeaks();
    const float* otherEnvelope = closeEnvelopes();
    predictVoice(other, peaks, otherEnvelope);
    if (lead.lostHistory && continues)
        std::fill(lead.paddedPrevious.begin(), lead.paddedPrevious.end(), Complex{});
    lead.lostHistory = false;
    predictVoice(lead, peaks, lead.envelope.data());

    phasePasses();
    other.synthesise();
    lead.synthesise();
}

std::size_t TwinStretch::findSharedPeaks() noexcept
{
    PitchShifter& lead = voices[0];
    int stop = std::numeric_limits<int>::min();
    for (const auto& voice : voices)
        if (voice.flags.pitchMapping)
            stop = std::max(stop, voice.peakSearchStop());
    if (stop == std::numeric_limits<int>::min())
        return 0;
    // The search that ends at the later of the voices' stops finds, as its first peaks, all
    // that the other voice's search finds; that voice's list ends as early as its own would.
    lead.summedPower = lead.powerRows + lookupPad;
    lead.smoothCarry = 0.0f;
    lead.smoothPowers();
    return lead.findPeakCentres(centres.data(), lead.peakRoom(), stop);
}

const float* TwinStretch::closeEnvelopes() noexcept
{
    // The envelope depends on the input and on the harmonic spacing each voice has tracked
    // over the blocks it did formant work in: while both did the same blocks, one serves both.
    PitchShifter& lead = voices[0];
    PitchShifter& other = voices[1];
    const auto same = [](float a, float b)
    { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    if (lead.flags.formantWork && other.flags.formantWork && same(lead.baseSum, other.baseSum) &&
        same(lead.baseWeight, other.baseWeight))
    {
        lead.closeEnvelope(lead.envelope.data());
        other.baseSum = lead.baseSum;
        other.baseWeight = lead.baseWeight;
        other.baseBin = lead.baseBin;
        return lead.envelope.data();
    }
    for (auto& voice : voices)
        if (voice.flags.formantWork)
            voice.closeEnvelope(voice.envelope.data());
    return other.envelope.data();
}

void TwinStretch::phasePasses() noexcept
{
    // Both voices take the same pass, as it depends on the block's timing alone.
    PitchShifter& lead = voices[0];
    PitchShifter& other = voices[1];
    const float u = std::max(lead.flags.timeRatio, 0.5f);
    if (!(lead.neighbourStep() >= 1 && !(u > 2.0f)))
    {
        other.phasePass();
        lead.phasePass();
        return;
    }
    lead.kernelTable->phasePassPair(reinterpret_cast<float*>(lead.bandState.data()), lead.pairRows(),
                                    reinterpret_cast<const float*>(lead.predictedSource.data()), lead.readBands,
                                    reinterpret_cast<float*>(other.bandState.data()), other.pairRows(),
                                    reinterpret_cast<const float*>(other.predictedSource.data()), other.readBands,
                                    lead.bandCount, lead.neighbourStep());
}

void TwinStretch::predictVoice(PitchShifter& voice, std::size_t peaks, const float* envelope) noexcept
{
    if (voice.flags.pitchMapping)
    {
        float* pairs = voice.stretchConstants.data();
        std::copy(centres.data(), centres.data() + 2 * peaks, pairs);
        voice.placePeaks(pairs, peaks);
        voice.fillPitchMap();
    }
    else
        voice.identityMap();
    if (voice.flags.formantWork)
        voice.scaleByEnvelope(envelope, (voice.keepFormants ? voice.pitchRatio : 1.0f) * voice.inverseFormantRatio);
    voice.predict();
}
} // namespace wyvel::stretch
