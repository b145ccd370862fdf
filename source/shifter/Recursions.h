#pragma once

// The pitch map's smoothing across the spectrum, run four bins at a time (the peak and valley
// holding are kernel-table entries, Kernels.h). A recursion
// y[b] = f(x[b], y[b−1]) is inherently sequential; splitting it into blocks of four,
// solving each block locally in two shift steps and then adding the carried-in value
// scaled by [c, c², c³, c⁴] leaves one dependent step per block instead of per bin.

#include "Lanes.h"

namespace wyvel::stretch::recursions
{
/** carry += (in[b] − carry)·k, out[b] = carry, over b upwards (or downwards), i.e.
    y[b] = (1 − k)·y[b−1] + k·x[b]; `out` may be `in`. */
inline void smooth(const float* in, float* out, int n, float k, float& carry, bool downward) noexcept
{
    using namespace linear::lanes;
    const float a = 1.0f - k;
    const F4 kk = splat(k), a1 = splat(a), a2 = splat(a * a), zero = splat(0.0f);
    const float powers[4] = {a, a * a, a * a * a, (a * a) * (a * a)};
    const F4 ap = load(powers);
    F4 c = splat(carry);
    const auto block = [&](F4 v)
    {
        F4 z = v * kk;
        z = z + a1 * shiftUp1(z, zero);
        z = z + a2 * shiftUp2(z, zero);
        const F4 y = z + ap * c;
        c = broadcastLast(y);
        return y;
    };
    int b = 0;
    if (downward)
    {
        int top = n;
        for (; top >= 4; top -= 4)
            store(out + top - 4, reverse(block(reverse(load(in + top - 4)))));
        float s[4];
        store(s, c);
        carry = s[0];
        for (b = top - 1; b >= 0; --b)
            out[b] = carry = a * carry + k * in[b];
        return;
    }
    for (; b + 4 <= n; b += 4)
        store(out + b, block(load(in + b)));
    float s[4];
    store(s, c);
    carry = s[0];
    for (; b < n; ++b)
        out[b] = carry = a * carry + k * in[b];
}

} // namespace wyvel::stretch::recursions
