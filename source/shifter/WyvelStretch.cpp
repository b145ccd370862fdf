// One analysis driving one voice.
#include "WyvelStretch.h"

#include <type_traits>

namespace wyvel::stretch
{
template <typename Sample, typename Tag>
WyvelStretch<Sample, Tag>::WyvelStretch()
{
    static_assert(std::is_same_v<Sample, float> && std::is_void_v<Tag>, "built for <float, void> only");
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::configure(int channelCount, int windowLength, int hopLength, bool spread)
{
    spreadWork = spread;
    // The analysis goes first: the voice is configured from it, and the timing takes its hop,
    // window length and channel count from what the analysis holds, not from the arguments.
    analysis.configure(channelCount, windowLength, hopLength);
    voice.configure(analysis);
    const auto& stft = analysis.transform();
    timing.configure(stft.hop, stft.windowLength, analysis.channelCount());
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::restart() noexcept
{
    analysis.restart();
    voice.restart();
    timing.restart();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::enterBypass() noexcept
{
    // When process() stretches, it drops quietPending before calling this, so one silence clears
    // the blocks once, however many calls it spans.
    timing.forgetBlocks();
    analysis.clearSpectra();
    voice.forgetBlocks();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::runBlock(int inputInterval) noexcept
{
    // Has to precede the read of lastBlock(), whose flags choose the steps below.
    voice.setBlockFlags(inputInterval);
    const BlockFlags& flags = voice.lastBlock();
    analysis.analyse(flags.freshInput, flags.reanalyse);
    voice.beginBlock(analysis);
    // Smoothing and the peak search are spent only on blocks that map pitches. The others get an
    // identity map, so either way a map is set before predict().
    if (flags.pitchMapping)
    {
        analysis.smoothPowers();
        const std::size_t peaks = analysis.findPeakCentres(voice.peakSearchStop());
        voice.mapPitches(analysis.peakCentres(), peaks);
    }
    else
        voice.identityMap();
    if (flags.formantWork)
    {
        float* envelope = analysis.sharedEnvelope();
        analysis.closeEnvelope(voice.spacing(), envelope);
        voice.compensateFormants(envelope);
    }
    voice.predict();
    voice.phasePass();
    // With one voice the analysis's rows are this voice's alone: an overflow clears them too.
    if (!voice.synthesise())
        analysis.clearSpectra();
}

// The member bodies above are visible only here, so other files link against this instantiation.
// process() is defined in the header and instantiated where it is called.
template class WyvelStretch<float, void>;
} // namespace wyvel::stretch
