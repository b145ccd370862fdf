#pragma once

#include "shifter/Kernels.h"

namespace lume
{
/** The pitch tracker's difference function for `count` consecutive lags:
    out[t] = sum over k < window of (frame[k] - frame[k + firstLag + t])^2.

    Differences and squares are single precision and each lag's sum is kept
    as eight single-precision partial sums of `window` / 8 terms, added at the
    end in double precision: all terms are positive, so the result is within
    (window / 8) x 2^-24 relative of the exact sum. The partial sums are the
    same on every back end, so every machine gets the same values.
    `window` is a positive multiple of 8; frame must hold
    window + firstLag + count - 1 values. The kernel table's squaredDifferences
    (shifter/Kernels.h) of `loops` does all of it. */
void lagDifferences(const float* frame, int window, int firstLag, int count, double* out,
                    const wyvel::kernels::Table& loops) noexcept;
} // namespace lume
