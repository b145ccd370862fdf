#pragma once

// First-order recursions across the spectrum, run four bins at a time. A recursion
// y[b] = f(x[b], y[b−1]) is inherently sequential; splitting it into blocks of four,
// solving each block locally in two shift steps and then adding the carried-in value
// scaled by [c, c², c³, c⁴] leaves one dependent step per block instead of per bin.

#include "Lanes.h"

#include <algorithm>
#include <limits>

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

/** Peak holding (`holdPeaks`: s = max(in[b], s·factor)) or valley holding (s = min(in[b], s·factor)),
    out[b] = s, over b upwards (or downwards); `out` may be `in`. Values must be ≥ 0 and factor ≥ 0.

    Peak holding down and then up gives max over j of factor^|b−j|·in[j] (with factor ≤ 1), which
    a second round cannot raise, since factor^|b−j|·factor^|j−k| ≤ factor^|b−k|; valley holding is
    idempotent the same way. */
template <bool holdPeaks>
inline void hold(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept
{
    using namespace linear::lanes;
    // The value a block boundary shifts in must not win, even scaled: 0 for maxima, +∞ for
    // minima (whose candidate factor·∞ is ∞, or NaN for a zero factor, and loses either way;
    // the largest float would become 0 there and win).
    const F4 neutral = splat(holdPeaks ? 0.0f : std::numeric_limits<float>::infinity());
    const auto pick = [](F4 candidate, F4 value) { return holdPeaks ? max(candidate, value) : min(candidate, value); };
    const float f2 = factor * factor;
    const F4 q1 = splat(factor), q2 = splat(f2);
    const float powers[4] = {factor, f2, f2 * factor, f2 * f2};
    const F4 qp = load(powers);
    F4 c = splat(carry);
    // A NaN candidate (0·∞ when the factor is huge) must lose, so candidates go first:
    // the lanes' min and max return their second operand when either is NaN.
    const auto block = [&](F4 v)
    {
        F4 z = pick(q1 * shiftUp1(v, neutral), v);
        z = pick(q2 * shiftUp2(z, neutral), z);
        const F4 y = pick(qp * c, z);
        c = broadcastLast(y);
        return y;
    };
    const auto scalar = [](float candidate, float value)
    {
        if constexpr (holdPeaks)
            return candidate > value ? candidate : value;
        else
            return candidate < value ? candidate : value;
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
            out[b] = carry = scalar(carry * factor, in[b]);
        return;
    }
    for (; b + 4 <= n; b += 4)
        store(out + b, block(load(in + b)));
    float s[4];
    store(s, c);
    carry = s[0];
    for (; b < n; ++b)
        out[b] = carry = scalar(carry * factor, in[b]);
}

/** hold() in place. */
template <bool holdPeaks>
inline void hold(float* x, int n, float factor, float& carry, bool downward) noexcept
{
    hold<holdPeaks>(x, x, n, factor, carry, downward);
}
} // namespace wyvel::stretch::recursions
