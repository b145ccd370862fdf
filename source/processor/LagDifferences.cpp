/*
 * Sums the squared differences between a frame and the same signal read at each of a run of lags,
 * four lags at a time through the active kernel and the rest singly.
 */
#include "processor/LagDifferences.h"

#include "shifter/Kernels.h"
#include "shifter/Lanes.h"

namespace lume
{
namespace
{
using namespace wyvel::linear::lanes;

double total(F4 even, F4 odd) noexcept
{
    float e[4], o[4];
    store(e, even);
    store(o, odd);
    return ((static_cast<double>(e[0]) + e[1]) + (static_cast<double>(e[2]) + e[3])) +
           ((static_cast<double>(o[0]) + o[1]) + (static_cast<double>(o[2]) + o[3]));
}

void oneLag(const float* frame, int window, const float* lagged, double* out) noexcept
{
    F4 even = splat(0.0f), odd = even;
    // Steps by eight samples, so a window that is not a multiple of 8 would count samples past its
    // end.
    for (int k = 0; k < window; k += 8)
    {
        const F4 d0 = load(frame + k) - load(lagged + k);
        const F4 d1 = load(frame + k + 4) - load(lagged + k + 4);
        even = even + d0 * d0;
        odd = odd + d1 * d1;
    }
    *out = total(even, odd);
}
} // namespace

void lagDifferences(const float* frame, int window, int firstLag, int count, double* out) noexcept
{
    const auto& kernels = wyvel::kernels::active();
    int t = 0;
    for (; t + 4 <= count; t += 4)
        kernels.squaredDifferences4(frame, window, frame + firstLag + t, out + t);
    // With a count of 10, the kernel fills out[0] to out[7] and this loop the last two.
    for (; t < count; ++t)
        oneLag(frame, window, frame + firstLag + t, out + t);
}
} // namespace lume
