#pragma once

// AVX2 + FMA versions of the shifter's per-bin loops, chosen at run time when the processor
// has them. Only declarations live here: the definitions are compiled for AVX2 in their own
// file, inside an anonymous namespace apart from these entry points, so no inline function
// built for AVX2 can be picked by the linker for the portable code.
//
// Complex values are interleaved floats (re, im); "padded" rows have `lookupPad` zeros on both
// sides of bin 0..bands−1 and are passed at bin 0. Each kernel handles whole blocks of eight
// bins (or what the comment says) and returns the first bin it left to the caller's own loop.

#include "WideSwitch.h"

#include <cstddef>

namespace wyvel::stretch::wide
{
/** True when the kernels are compiled in and the processor runs AVX2 and FMA. */
bool available() noexcept;

#if WYVEL_WIDE_KERNELS

/** The phase pass's input-side factors in the layout its sequential part reads: for bin j,
    the pair (x, x) at 2j of one row per part, with one spare bin at the end. */
struct NeighbourPairs
{
    float* nearRe = nullptr;
    float* nearIm = nullptr;
    float* farRe = nullptr;
    float* farIm = nullptr;
    float* power = nullptr; // the predicted power
};

/** The prediction of one channel's output bins; see WyvelStretch::predict. */
struct PredictJob
{
    const float* map = nullptr;       // bands pairs (sourceBin, slope)
    const float* power = nullptr;     // padded
    const float* current = nullptr;   // padded, complex
    const float* previous = nullptr;  // padded, complex
    const float* turns = nullptr;     // bin-centre advances, padded, complex
    float* result = nullptr;          // complex, the last output in, the prediction out
    float* predictedPower = nullptr;  // the last block's prediction in, this block's out
    float* predictedSource = nullptr; // complex out
    NeighbourPairs pairs;             // written when `neighbours`
    int bands = 0;
    float low = 0.0f, high = 0.0f; // the clamp keeping lookups inside the padding
    float nearOffset = 0.0f, farOffset = 0.0f;
    float turnStep = 0.0f;
    int turnSquarings = 0;
    bool rotateResults = false, neighbours = false;
};

std::size_t predict(const PredictJob& job) noexcept;

/** The one-channel phase pass with fixed offsets over `bands` bins (`step` ≥ 4), from the
    predictions in `out` to the results in `out`; see WyvelStretch::phasePassSingle. It stops
    once bins from `end` up are reached: their predictions are zero, and so are their results. */
void phasePassSingle(float* out, const NeighbourPairs& pairs, const float* source, int bands, int step,
                     int end) noexcept;

/** factors[b] = env at (b + ½)·move − ½ (zero below 0, clamped to `bands`) over env[b] + 1e-30,
    and power[b] *= factors[b], for b below `count` (≤ bands). env has eighteen readable zeros
    beyond `bands`. */
int envelopeFactors(const float* env, int bands, int count, float move, float* factors, float* power) noexcept;
#endif
} // namespace wyvel::stretch::wide
