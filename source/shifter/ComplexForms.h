#pragma once

// The complex product, the fractional turn and the rescale to a power, each written once for
// anything with +, −, * and the multiply-adds: plain floats, the lane types of Lanes.h and LanesAvx2.h. A product that
// meets a sum is a multiply-add (mulAdd: a·b + c, mulSub: a·b − c), which fuses only where the
// lanes fuse it (the eight-lane back end); on plain floats, as on four lanes, it rounds twice.
// Templates only, so that the eight-lane table's translation unit, which instantiates them
// for its own lane types alone, leaves the linker no AVX2 copy to pick for portable callers.

#include <cmath>
#include <concepts>

namespace wyvel::linear
{
/** Plain floats' multiply-adds, rounded twice (every source compiles with -ffp-contract=off). */
template <std::floating_point T>
inline T mulAdd(T a, T b, T c) noexcept
{
    return a * b + c;
}
template <std::floating_point T>
inline T mulSub(T a, T b, T c) noexcept
{
    return a * b - c;
}

/** (ar + i·ai)·(br + i·bi), or (ar + i·ai)·(br − i·bi) when `conjugate`, in split parts; the
    outputs may be the inputs. With `fused` false the multiply-adds round twice on every lane
    type, so that every table gives the same bits. */
template <bool conjugate, typename T, bool fused = true>
inline void complexProduct(T ar, T ai, T br, T bi, T& outR, T& outI) noexcept
{
    const auto add = [](T a, T b, T c)
    {
        if constexpr (fused)
            return mulAdd(a, b, c);
        else
            return a * b + c;
    };
    const auto subtract = [](T a, T b, T c)
    {
        if constexpr (fused)
            return mulSub(a, b, c);
        else
            return a * b - c;
    };
    if constexpr (conjugate)
    {
        const T r = add(ar, br, ai * bi);
        outI = subtract(ai, br, ar * bi);
        outR = r;
    }
    else
    {
        const T r = subtract(ar, br, ai * bi);
        outI = add(ar, bi, ai * br);
        outR = r;
    }
}

/** The gain that rescales x to `power`, √(power/|x|²). Where |x|² ≤ 1e-15 (x all but vanished),
    fallback(x) replaces x and gives its norm, which takes 1e-15 more, so a silent fallback still
    gives a finite gain; x is left as the value the gain applies to. `norm` gives |x|² (of the
    gain's type), `first` its value as a float, `k` makes a constant of the gain's type. The
    fallback forms its own norm: on the phase pass's chain the same instructions on both sides
    of the branch let the compiler merge them, at 4 % more instructions for the pass. */
template <typename Z, typename T, typename Norm, typename First, typename Fallback, typename Constant>
inline T gainToPower(Z& x, T power, Norm norm, First first, Fallback fallback, Constant k) noexcept
{
    T n = norm(x);
    if (first(n) <= 1e-15f) [[unlikely]]
        n = fallback(x) + k(1e-15f);
    using std::sqrt;
    return sqrt(power / n);
}

/** e^(iφ) for φ = f·step·2^squarings, f in [0, 1) and step ≤ 0.7: the series of cosine and sine
    to the eighth and ninth power (error below 1e-8 there), then doubled `squarings` times.
    f = 0 gives exactly 1. `k` makes a constant of the type. */
template <typename T, typename Constant>
inline void fractionalTurn(T f, float step, int squarings, Constant k, T& cosine, T& sine) noexcept
{
    const T x = f * k(step);
    const T x2 = x * x;
    T s = mulAdd(x2, k(1.0f / 362880.0f), k(-1.0f / 5040.0f));
    s = mulAdd(x2, s, k(1.0f / 120.0f));
    s = mulAdd(x2, s, k(-1.0f / 6.0f));
    s = mulAdd(x2, s, k(1.0f));
    T c = mulAdd(x2, k(1.0f / 40320.0f), k(-1.0f / 720.0f));
    c = mulAdd(x2, c, k(1.0f / 24.0f));
    c = mulAdd(x2, c, k(-0.5f));
    c = mulAdd(x2, c, k(1.0f));
    s = x * s;
    // One doubling is the usual count (a hop of a quarter window or so); its test is cheaper
    // than a loop's counter.
    const auto twice = [&c, &s]()
    {
        const T product = c * s;
        c = mulSub(c, c, s * s);
        s = product + product;
    };
    if (squarings == 1)
        twice();
    else
        for (int i = 0; i < squarings; ++i)
            twice();
    cosine = c;
    sine = s;
}
} // namespace wyvel::linear
