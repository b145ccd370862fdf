#pragma once

// AVX2 + FMA version of the pitch map's smoothing, chosen at run time like the kernels in
// WideKernels.h (same conditions, same `wide::available()` check).

#include "WideKernels.h"

namespace wyvel::stretch::wide
{
/** One pass of carry += (x[b] − carry)·k, x[b] = carry, in place over b upwards (or downwards). */
void smoothPass(float* x, int n, float k, float& carry, bool downward) noexcept;
} // namespace wyvel::stretch::wide
