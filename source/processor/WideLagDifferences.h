#pragma once

// An AVX2 version of the pitch tracker's four-lag difference sums, chosen at
// run time when the processor has AVX2. Only declarations live here: the loop
// is compiled for AVX2 in its own file, so no AVX2 code reaches portable
// callers. It keeps the portable form's eight partial sums per lag (its lanes
// 0-3 and 4-7 are the portable even and odd groups) and adds them in the same
// order, so both give the same values bit for bit; there is no fused
// multiply-add.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(WYVEL_SCALAR_LANES)
#define LUME_WIDE_LAGS 1
#else
#define LUME_WIDE_LAGS 0
#endif

namespace lume::wide
{
/** True when the wide loop is compiled in and the processor runs AVX2. */
bool lagsEnabled() noexcept;

/** out[t] for t = 0 ... 3: the sum over k < window of (frame[k] - lagged[k + t])^2. */
void fourLags(const float* frame, int window, const float* lagged, double* out) noexcept;
} // namespace lume::wide
