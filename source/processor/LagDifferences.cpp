#include "processor/LagDifferences.h"

#include "processor/WideLagDifferences.h"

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

// Four lags at once: each window value is loaded once for all four, and each
// lag keeps two accumulators (even and odd groups of four) so that the
// additions do not wait on each other.
void fourLags(const float* frame, int window, const float* lagged, double* out) noexcept
{
    F4 e0 = splat(0.0f), o0 = e0, e1 = e0, o1 = e0, e2 = e0, o2 = e0, e3 = e0, o3 = e0;
    auto step = [](F4& sum, F4 a, const float* b) noexcept
    {
        const F4 d = a - load(b);
        sum = sum + d * d;
    };
    for (int k = 0; k < window; k += 8)
    {
        const F4 a = load(frame + k), b = load(frame + k + 4);
        const float* x = lagged + k;
        step(e0, a, x);
        step(o0, b, x + 4);
        step(e1, a, x + 1);
        step(o1, b, x + 5);
        step(e2, a, x + 2);
        step(o2, b, x + 6);
        step(e3, a, x + 3);
        step(o3, b, x + 7);
    }
    out[0] = total(e0, o0);
    out[1] = total(e1, o1);
    out[2] = total(e2, o2);
    out[3] = total(e3, o3);
}

void oneLag(const float* frame, int window, const float* lagged, double* out) noexcept
{
    F4 even = splat(0.0f), odd = even;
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
    if (wide::avx2())
    {
        int t = 0;
        for (; t + 4 <= count; t += 4)
            wide::fourLags(frame, window, frame + firstLag + t, out + t);
        for (; t < count; ++t)
            oneLag(frame, window, frame + firstLag + t, out + t);
        return;
    }
    portableLagDifferences(frame, window, firstLag, count, out);
}

void portableLagDifferences(const float* frame, int window, int firstLag, int count, double* out) noexcept
{
    int t = 0;
    for (; t + 4 <= count; t += 4)
        fourLags(frame, window, frame + firstLag + t, out + t);
    for (; t < count; ++t)
        oneLag(frame, window, frame + firstLag + t, out + t);
}
} // namespace lume
