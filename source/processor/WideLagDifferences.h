#pragma once

// An AVX2 version of the pitch tracker's four-lag difference sums, taken when
// wide::avx2() says so (see WideLoops.h). Only declarations live here: the loop
// is compiled for AVX2 in its own file, so no AVX2 code reaches portable
// callers. It keeps the portable form's eight partial sums per lag (its lanes
// 0-3 and 4-7 are the portable even and odd groups) and adds them in the same
// order, so both give the same values bit for bit; there is no fused
// multiply-add.

#include "processor/WideLoops.h"

namespace lume::wide
{

/** Only where wide::avx2(): out[t] for t = 0 ... 3: the sum over k < window of (frame[k] - lagged[k + t])^2. */
void fourLags(const float* frame, int window, const float* lagged, double* out) noexcept;
} // namespace lume::wide
