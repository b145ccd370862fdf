// The forms every four-lane back end shares, so that a kernel written for any
// lane count compiles on four lanes too. Included inside each back end's
// namespace of Lanes.h, after its F4, load, store, rotateUp2,
// interleave, deinterleave and transpose; no include guard on purpose.

/** Four sums whatever the lane count (LanesAvx2.h has the eight-lane forms): the four-lane
    load, and `sum` plus the lanes of `a` four at a time, lowest first. */
inline F4 load4(const float* p) noexcept
{
    return load(p);
}
inline F4 addInFours(F4 sum, F4 a) noexcept
{
    return sum + a;
}
/** Lanes moved up by four: all `fill` (the eight-lane back end's shiftUp4, for kernels
    written for any lane count). */
inline F4 shiftUp4(F4, F4 fill) noexcept
{
    return fill;
}
inline F4 shiftDown4(F4, F4 fill) noexcept
{
    return fill;
}
inline F4 rotateDown2(F4 a) noexcept
{
    return rotateUp2(a);
}
/** Lanes rotated by four: unchanged on four lanes. */
inline F4 rotate4(F4 a) noexcept
{
    return a;
}
/** a·b + c, a·b − c and c − a·b, rounded twice as everywhere on four lanes (only the
    eight-lane back end fuses). */
inline F4 mulAdd(F4 a, F4 b, F4 c) noexcept
{
    return a * b + c;
}
inline F4 mulSub(F4 a, F4 b, F4 c) noexcept
{
    return a * b - c;
}
inline F4 negMulAdd(F4 a, F4 b, F4 c) noexcept
{
    return c - a * b;
}
/** Four interleaved (re, im) pairs at p as split lanes, and back. */
inline void loadPairs(const float* p, F4& re, F4& im) noexcept
{
    deinterleave(load(p), load(p + 4), re, im);
}
inline void storePairs(float* p, F4 re, F4 im) noexcept
{
    F4 lo, hi;
    interleave(re, im, lo, hi);
    store(p, lo);
    store(p + 4, hi);
}
/** Lanes 4j..4j+3 from p + j·step: on four lanes just the four floats at p. */
inline F4 loadFours(const float* p, std::size_t) noexcept
{
    return load(p);
}
/** Lane i of v_q = p[4i + q]: four interleaved rows split into one vector per row. */
inline void deinterleave4(const float* p, F4& v0, F4& v1, F4& v2, F4& v3) noexcept
{
    v0 = load(p);
    v1 = load(p + 4);
    v2 = load(p + 8);
    v3 = load(p + 12);
    transpose(v0, v1, v2, v3);
}
