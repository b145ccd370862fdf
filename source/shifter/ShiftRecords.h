#pragma once

// The records the shifter's stages hand each other, and its tests read.

#include <complex>

namespace wyvel::stretch
{
/** One output bin of one channel: first its prediction in time, then its final value.
    The input side of a bin (this block's and the previous block's spectrum and the power)
    lives in the analysis's zero-padded rows, which the lookups read without bounds tests. */
struct Band
{
    std::complex<float> result;
};

/** A spectral peak: where it is in input bins and where it goes in output bins. */
struct Peak
{
    float fromBin;
    float toBin;
};

/** Fractional input position feeding one output bin, and its derivative. */
struct PitchMapPoint
{
    float sourceBin;
    float slope;
};

/** What the most recent block did. The first two and the time ratio follow from the block
    timing alone; the other two from a voice's settings. */
struct BlockFlags
{
    bool freshInput = false;
    bool reanalyse = false;
    bool pitchMapping = false;
    bool formantWork = false;
    float timeRatio = 0.0f;
};
} // namespace wyvel::stretch
