#pragma once

// Small complex helpers and the fractional spectrum lookups shared by the shifter's stages.
// Internal to the shifter; nothing here is part of its interface.

#include "ComplexForms.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace wyvel::stretch::detail
{
using Complex = std::complex<float>;

// Plain complex products: std::complex's NaN-recovery path is not wanted here.
inline Complex mul(Complex a, Complex b) noexcept
{
    float re, im;
    linear::complexProduct<false>(a.real(), a.imag(), b.real(), b.imag(), re, im);
    return {re, im};
}

inline Complex mulConj(Complex a, Complex b) noexcept
{
    float re, im;
    linear::complexProduct<true>(a.real(), a.imag(), b.real(), b.imag(), re, im);
    return {re, im};
}

inline float norm(Complex a) noexcept
{
    return a.real() * a.real() + a.imag() * a.imag();
}

inline Complex scale(Complex a, float s) noexcept
{
    return {a.real() * s, a.imag() * s};
}

// Rounds half away from zero the way the block timing does: add 0.49999997 with the sign, truncate.
inline int roundAway(float x) noexcept
{
    return static_cast<int>(x + std::copysign(0.49999997f, x));
}

// Clamps a bin position into [lo, hi] before converting, so huge positions cannot overflow an int.
inline int clampedBin(float x, int lo, int hi) noexcept
{
    if (!(x > static_cast<float>(lo)))
        return lo;
    if (!(x < static_cast<float>(hi)))
        return hi;
    return static_cast<int>(x);
}

inline int ceilBin(float x, int lo, int hi) noexcept
{
    return clampedBin(std::ceil(x), lo, hi);
}

// Linear interpolation between bins ⌊p⌋ and ⌊p⌋ + 1 of a field; bins outside 0..B−1 read zero.
// The same lookup split in two: where position p falls (clamped to [−1, B], which reads the
// same zeros outside the spectrum) and the interpolation of any field at that place.
struct Place
{
    int lo;
    float f;
};

inline Place locate(float p, int bands) noexcept
{
    p = std::min(std::max(-1.0f, p), static_cast<float>(bands)); // a NaN position becomes −1
    auto lo = static_cast<int>(p);
    if (static_cast<float>(lo) > p)
        --lo;
    return {lo, p - static_cast<float>(lo)};
}

template <typename Field>
inline auto at(const Field& field, Place place, int bands) noexcept -> decltype(field(0))
{
    using Value = decltype(field(0));
    const Value a = static_cast<unsigned>(place.lo) < static_cast<unsigned>(bands) ? field(place.lo) : Value{};
    const Value b = static_cast<unsigned>(place.lo + 1) < static_cast<unsigned>(bands) ? field(place.lo + 1) : Value{};
    return a + (b - a) * place.f;
}

// Branch-free lookup in a copy padded with `lookupPad` zeros on both sides: clamping the
// position into the padding reads exactly the zeros the spectrum's outside stands for.
constexpr int lookupPad = 8;

inline Place locatePadded(float p, int bands) noexcept
{
    p = std::min(std::max(-static_cast<float>(lookupPad), p), static_cast<float>(bands + lookupPad - 2));
    auto lo = static_cast<int>(p);
    lo -= static_cast<int>(static_cast<float>(lo) > p);
    return {lo, p - static_cast<float>(lo)};
}

template <typename T>
inline T lerp(const T* padded, Place place) noexcept
{
    const T a = padded[place.lo], b = padded[place.lo + 1];
    return a + (b - a) * place.f;
}

using linear::fractionalTurn;
} // namespace wyvel::stretch::detail
