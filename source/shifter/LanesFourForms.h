// The forms every four-lane back end shares, so that a kernel written for any
// lane count compiles on four lanes too. Included inside each back end's
// namespace of Lanes.h, after its F4, its arithmetic, gathers, (de)interleaving, transpose
// and pair operations (swapPairs, sqrt, lane0, pair, loadPair); no include guard on purpose.
// Each stand-in for an eight-lane operation says why it stays.

/** The four-lane load whatever the lane count (LanesAvx2.h has its own): it stays because
    squaresInFours' sums and the phase pass's chain are four lanes wide on every table. */
inline F4 load4(const float* p) noexcept
{
    return load(p);
}
#if !defined(WYVEL_FOUR_LANES_FUSE)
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
/** a·b − c in even lanes and a·b + c in odd ones, rounded twice (c·(±1) is exact). */
inline F4 mulAddSub(F4 a, F4 b, F4 c) noexcept
{
    const float signs[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    return a * b + c * load(signs);
}
/** a·b + c in even lanes and a·b − c in odd ones. */
inline F4 mulSubAdd(F4 a, F4 b, F4 c) noexcept
{
    const float signs[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    return a * b + c * load(signs);
}
#endif

/** Four lanes of the back end whatever its width, for one complex value held in lanes 0 and 1
    (the eight-lane back end has its own). They stay because the phase pass's chain from bin
    to bin is four lanes wide on every table. */
inline F4 splat4(float x) noexcept
{
    return splat(x);
}
/** |z|² of the complex value z in lanes 0 and 1, in both. */
inline F4 pairNorm(F4 a) noexcept
{
    const F4 squares = a * a;
    return squares + swapPairs(squares);
}
inline void storePair(float* p, F4 a) noexcept
{
    float v[4];
    store(v, a);
    p[0] = v[0];
    p[1] = v[1];
}

/** Four interleaved (re, im) pairs at p as split lanes in memory order, and back. */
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
/** Four interleaved complex values as split lanes, and back: in memory order on four lanes
    (the eight-lane back end has an order of its own, which rows read alongside follow through
    loadInSplitOrder and storeInSplitOrder, hence their plain stand-ins here). */
inline void loadSplit(const float* p, F4& re, F4& im) noexcept
{
    loadPairs(p, re, im);
}
inline void storeSplit(float* p, F4 re, F4 im) noexcept
{
    storePairs(p, re, im);
}
/** Lane i of v_q = p[4i + q]: four interleaved rows split into one vector per row (the FFT's
    last pass; eight lanes take two groups per row). */
inline void deinterleave4(const float* p, F4& v0, F4& v1, F4& v2, F4& v3) noexcept
{
    v0 = load(p);
    v1 = load(p + 4);
    v2 = load(p + 8);
    v3 = load(p + 12);
    transpose(v0, v1, v2, v3);
}
inline F4 loadInSplitOrder(const float* p) noexcept
{
    return load(p);
}
inline void storeInSplitOrder(float* p, F4 a) noexcept
{
    store(p, a);
}

/** Whole bin numbers in lanes, for lookups: integer lanes on eight lanes, an array here, which
    the lookups below hide from the kernels. */
struct Bins
{
    std::int32_t at[4];
};
/** ⌊p⌋ into `lo`, and p − ⌊p⌋ (|p| < 2³¹). */
inline F4 floorBins(F4 p, Bins& lo) noexcept
{
    return floorParts(p, lo.at);
}
/** max(lo − k, lowest) in every lane. */
inline Bins lowered(const Bins& lo, int k, int lowest) noexcept
{
    Bins r;
    for (int i = 0; i < 4; ++i)
        r.at[i] = lo.at[i] - k > lowest ? lo.at[i] - k : lowest;
    return r;
}
/** Floats at bins lo and lo + 1. */
inline void gatherPairs(const float* base, const Bins& lo, F4& a, F4& b) noexcept
{
    a = gather(base, lo.at);
    b = gather(base + 1, lo.at);
}
/** Floats at bins lo. */
inline F4 gather(const float* base, const Bins& lo) noexcept
{
    return gather(base, lo.at);
}
/** The same for bins that rise across the lanes: it stays because the eight-lane back end
    reads them as windows. */
inline void gatherRising(const float* base, const Bins& lo, F4& a, F4& b) noexcept
{
    gatherPairs(base, lo, a, b);
}
/** Complex values of interleaved data at bins lo, and at lo and lo + 1. */
inline void gatherComplex(const float* base, const Bins& lo, F4& re, F4& im) noexcept
{
    gatherComplex(base, lo.at, re, im);
}
inline void gatherComplexPairs(const float* base, const Bins& lo, F4& ar, F4& ai, F4& br, F4& bi) noexcept
{
    gatherComplex(base, lo.at, ar, ai);
    gatherComplex(base + 2, lo.at, br, bi);
}
/** Bins that lie within one vector of the first lane's, read with contiguous loads: the
    eight-lane back end's; four lanes gather (windowOf is false). */
struct Window
{
    int base;
};
inline bool windowOf(const Bins&, int, int, Window&) noexcept
{
    return false;
}
inline void pickComplex(const float* row, const Window& w, int offset, F4& re, F4& im) noexcept
{
    loadSplit(row + 2 * static_cast<std::ptrdiff_t>(w.base + offset), re, im);
}
inline F4 pickFloat(const float* row, const Window& w, int offset) noexcept
{
    return load(row + w.base + offset);
}
