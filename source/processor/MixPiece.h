#pragma once

#include "processor/HumanizeLines.h"

namespace lume
{
/** What one piece of the voice mix reads and writes, every array from the piece's first
    sample: the latency-delayed dry input, the ramps' laid-out rows, the humanize lines and the
    voices, and the output. */
struct MixPiece
{
    const float* dry[2];
    const float* dryGain;
    const float* level[2];
    const float* panLeft[2];
    const float* panRight[2];
    const float* delay[2];
    /** For a delay at rest, the whole number of samples every read of the piece lands behind
        its write position (see VoiceMixer.cpp), else −1. */
    int wholeDelay[2];

    const float* line[2]; // each voice's line, HumanizeLines::middle
    int lineIndex;        // the line position of the piece's first sample
    HumanizeLines* lines;
    const float* voice[2];
    /** Write each voice sample into its line just before the reads of that sample (one lane
        only); otherwise the piece was written ahead. */
    bool writeEach;

    float* outLeft;
    float* outRight;
    bool bypass;
    float outputGain;
};
} // namespace lume
