#pragma once

// The complex products every lane type (and a plain float) takes alike, with both parts of each
// factor in lanes of their own. Templates only, so that the eight-lane translation unit, which
// includes no portable inline function, may use them too. Nothing here fuses.

namespace wyvel::linear::lanes
{
/** Complex product of split lanes: (ar + i·ai)·(br + i·bi). */
template <typename V>
inline void complexMultiply(V ar, V ai, V br, V bi, V& outR, V& outI) noexcept
{
    outR = ar * br - ai * bi;
    outI = ar * bi + ai * br;
}

/** Complex product with the second factor conjugated: (ar + i·ai)·(br − i·bi). */
template <typename V>
inline void complexMultiplyConj(V ar, V ai, V br, V bi, V& outR, V& outI) noexcept
{
    outR = ar * br + ai * bi;
    outI = ai * br - ar * bi;
}
} // namespace wyvel::linear::lanes
