// The forms every four-lane back end shares, so that a kernel written for any
// lane count compiles on four lanes too. Included inside each back end's
// namespace of Lanes.h, after its F4, load and rotateUp2; no include guard on purpose.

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
/** a·b + c, rounded twice as everywhere on four lanes (only the eight-lane back end fuses). */
inline F4 mulAdd(F4 a, F4 b, F4 c) noexcept
{
    return a * b + c;
}
