#pragma once

// AVX2 versions of the short-time transform's per-sample loops (windowing, overlap-add, the
// window sums and the output division), chosen with the transforms' own switch (WideFft.h:
// `enabled`, `allow`). Only declarations live here: the loops are compiled for AVX2 in their
// own file, apart from these entry points, so no AVX2 code reaches the portable callers.
//
// Every result is bit for bit the portable loop's: each entry point does the same single
// roundings in the same order, only eight at a time, so a machine's choice of path never
// shows in the output. Each handles all `count` values, the tail included.

#include "WideFft.h"

#include <cstddef>

#if WYVEL_WIDE_KERNELS
namespace wyvel::linear::wide
{
/** out[i] = w[i]·x[i]. */
void multiply(const float* w, const float* x, float* out, std::size_t count) noexcept;

/** out[i] += w[i]·x[i], or out[i] −= w[i]·x[i] when `subtract`. */
void accumulateProduct(const float* w, const float* x, float* out, std::size_t count, bool subtract) noexcept;

/** out[i] += x[i]. */
void add(const float* x, float* out, std::size_t count) noexcept;

/** out[i] = x[i] / d[i]. */
void divide(const float* x, const float* d, float* out, std::size_t count) noexcept;

/** out[i] = value. */
void fill(float* out, std::size_t count, float value) noexcept;

/** out[i] = x[i] when finite, else 0. */
void finiteOrZero(const float* x, float* out, std::size_t count) noexcept;

/** True when no x[i] is infinite or NaN. */
bool allFinite(const float* x, std::size_t count) noexcept;

/** Adds x[i + j]² to sums[j] (j = 0..3) for i = 0, 4, 8, … in that order, over whole blocks of
    eight; returns the number of values used (a multiple of 8) for the caller's loop to go on from. */
std::size_t accumulateSquares(const float* x, std::size_t count, float* sums) noexcept;
} // namespace wyvel::linear::wide
#endif
