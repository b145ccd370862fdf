// The plain-array back end, for any lane count: the portable four lanes (scalar::F4 in
// Lanes.h) and the one lane a loop's tail runs its body on (one::F1). Included inside a
// namespace after <bit>, <cmath>, <cstddef> and <cstdint>: by Lanes.h, and by LanesAvx2.h,
// whose translation units must keep their copies of these inline functions to themselves.
// No include guard on purpose.

/** N single-precision lanes as a plain array, with the vector back ends' meanings: the
    portable four-lane back end (scalar::F4, also the reference the others are tested against)
    and the one lane a loop's tail runs its body on (one::F1), so no loop needs a scalar copy of
    itself. A mask lane has every bit set, as the vector back ends' masks do. */
namespace plain
{
template <int N>
struct Lanes
{
    float v[N];
    static constexpr int width = N;
};

/** The lanes {at(0), …, at(N − 1)}: every operation below is one such map. */
template <int N, typename At>
inline Lanes<N> lanes(const At& at) noexcept
{
    Lanes<N> r;
    for (int i = 0; i < N; ++i)
        r.v[i] = at(i);
    return r;
}
template <int N>
inline Lanes<N> load(const float* p) noexcept
{
    return lanes<N>([p](int i) { return p[i]; });
}
template <int N>
inline void store(float* p, Lanes<N> a) noexcept
{
    for (int i = 0; i < N; ++i)
        p[i] = a.v[i];
}
template <int N>
inline Lanes<N> splat(float x) noexcept
{
    return lanes<N>([x](int) { return x; });
}
template <int N>
inline Lanes<N> gather(const float* base, const std::int32_t* at) noexcept
{
    return lanes<N>([=](int i) { return base[at[i]]; });
}

inline float maskLane(bool set) noexcept
{
    return std::bit_cast<float>(set ? ~0u : 0u);
}
inline bool isSet(float mask) noexcept
{
    return std::bit_cast<std::uint32_t>(mask) != 0;
}

template <int N>
inline Lanes<N> operator+(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] + b.v[i]; });
}
template <int N>
inline Lanes<N> operator-(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] - b.v[i]; });
}
template <int N>
inline Lanes<N> operator*(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] * b.v[i]; });
}
template <int N>
inline Lanes<N> operator/(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] / b.v[i]; });
}
/** a·b + c, a·b − c and c − a·b, rounded twice (the four-lane forms for scalar::F4 say the
    same; these reach one::F1 and the forms written for any lane type). */
template <int N>
inline Lanes<N> mulAdd(Lanes<N> a, Lanes<N> b, Lanes<N> c) noexcept
{
    return a * b + c;
}
template <int N>
inline Lanes<N> mulSub(Lanes<N> a, Lanes<N> b, Lanes<N> c) noexcept
{
    return a * b - c;
}
template <int N>
inline Lanes<N> negMulAdd(Lanes<N> a, Lanes<N> b, Lanes<N> c) noexcept
{
    return c - a * b;
}
template <int N>
inline Lanes<N> min(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; });
}
template <int N>
inline Lanes<N> max(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] > b.v[i] ? a.v[i] : b.v[i]; });
}
template <int N>
inline Lanes<N> sqrt(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return std::sqrt(a.v[i]); });
}
template <int N>
inline Lanes<N> less(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return maskLane(a.v[i] < b.v[i]); });
}
template <int N>
inline Lanes<N> lessEqual(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return maskLane(a.v[i] <= b.v[i]); });
}
template <int N>
inline Lanes<N> select(Lanes<N> mask, Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return isSet(mask.v[i]) ? a.v[i] : b.v[i]; });
}
template <int N>
inline int laneBits(Lanes<N> mask) noexcept
{
    int bits = 0;
    for (int i = 0; i < N; ++i)
        bits |= isSet(mask.v[i]) ? 1 << i : 0;
    return bits;
}
template <int N>
inline Lanes<N> floorParts(Lanes<N> p, std::int32_t* lo) noexcept
{
    return lanes<N>(
        [&](int i)
        {
            auto t = static_cast<std::int32_t>(p.v[i]);
            if (static_cast<float>(t) > p.v[i])
                --t;
            lo[i] = t;
            return p.v[i] - static_cast<float>(t);
        });
}
template <int N>
inline void gatherComplex(const float* base, const std::int32_t* at, Lanes<N>& re, Lanes<N>& im) noexcept
{
    re = lanes<N>([=](int i) { return base[2 * at[i]]; });
    im = lanes<N>([=](int i) { return base[2 * at[i] + 1]; });
}
template <int N>
inline void loadComplexStrided(const float* base, std::size_t step, Lanes<N>& re, Lanes<N>& im) noexcept
{
    re = lanes<N>([=](int i) { return base[2 * step * static_cast<std::size_t>(i)]; });
    im = lanes<N>([=](int i) { return base[2 * step * static_cast<std::size_t>(i) + 1]; });
}
template <int N>
inline void storeComplexStrided(float* base, std::size_t step, Lanes<N> re, Lanes<N> im) noexcept
{
    for (std::size_t j = 0; j < static_cast<std::size_t>(N); ++j)
    {
        base[2 * step * j] = re.v[j];
        base[2 * step * j + 1] = im.v[j];
    }
}

// Lanes moved within the vector; `fill` is a splat.
template <int N>
inline Lanes<N> reverse(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[N - 1 - i]; });
}
template <int N>
inline Lanes<N> shiftUp1(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i >= 1 ? a.v[i - 1] : fill.v[i]; });
}
template <int N>
inline Lanes<N> shiftUp2(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i >= 2 ? a.v[i - 2] : fill.v[i]; });
}
template <int N>
inline Lanes<N> shiftDown1(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i + 1 < N ? a.v[i + 1] : fill.v[i]; });
}
template <int N>
inline Lanes<N> shiftDown2(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i + 2 < N ? a.v[i + 2] : fill.v[i]; });
}
template <int N>
inline Lanes<N> rotateUp1(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[(i + N - 1) % N]; });
}
template <int N>
inline Lanes<N> rotateUp2(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[(i + N - 2) % N]; });
}
template <int N>
inline Lanes<N> rotateDown1(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[(i + 1) % N]; });
}
template <int N>
inline Lanes<N> broadcastFirst(Lanes<N> a) noexcept
{
    return splat<N>(a.v[0]);
}
template <int N>
inline Lanes<N> broadcastLast(Lanes<N> a) noexcept
{
    return splat<N>(a.v[N - 1]);
}
template <int N>
inline Lanes<N> swapPairs(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[i ^ 1]; });
}
template <int N>
inline float lane0(Lanes<N> a) noexcept
{
    return a.v[0];
}
template <int N>
inline void deinterleave(Lanes<N> lo, Lanes<N> hi, Lanes<N>& a, Lanes<N>& b) noexcept
{
    const auto at = [&](int j) { return j < N ? lo.v[j] : hi.v[j - N]; };
    a = lanes<N>([&](int i) { return at(2 * i); });
    b = lanes<N>([&](int i) { return at(2 * i + 1); });
}
template <int N>
inline void interleave(Lanes<N> a, Lanes<N> b, Lanes<N>& lo, Lanes<N>& hi) noexcept
{
    const auto at = [&](int j) { return (j & 1) != 0 ? b.v[j / 2] : a.v[j / 2]; };
    lo = lanes<N>([&](int i) { return at(i); });
    hi = lanes<N>([&](int i) { return at(N + i); });
}
/** Interleaved (re, im) pairs at p as split lanes, and back. Plain lanes keep memory order, so
    their split forms are the pair forms. */
template <int N>
inline void loadPairs(const float* p, Lanes<N>& re, Lanes<N>& im) noexcept
{
    deinterleave(load<N>(p), load<N>(p + N), re, im);
}
template <int N>
inline void storePairs(float* p, Lanes<N> re, Lanes<N> im) noexcept
{
    Lanes<N> lo, hi;
    interleave(re, im, lo, hi);
    store(p, lo);
    store(p + N, hi);
}
template <int N>
inline void loadSplit(const float* p, Lanes<N>& re, Lanes<N>& im) noexcept
{
    loadPairs(p, re, im);
}
template <int N>
inline void storeSplit(float* p, Lanes<N> re, Lanes<N> im) noexcept
{
    storePairs(p, re, im);
}
inline void transpose(Lanes<4>& r0, Lanes<4>& r1, Lanes<4>& r2, Lanes<4>& r3) noexcept
{
    const Lanes<4> rows[4] = {r0, r1, r2, r3};
    Lanes<4>* out[4] = {&r0, &r1, &r2, &r3};
    for (int j = 0; j < 4; ++j)
        *out[j] = lanes<4>([&](int i) { return rows[i].v[j]; });
}
} // namespace plain

namespace one
{
using F1 = plain::Lanes<1>;
inline F1 load(const float* p) noexcept
{
    return plain::load<1>(p);
}
inline F1 splat(float x) noexcept
{
    return plain::splat<1>(x);
}
inline F1 gather(const float* base, const std::int32_t* i) noexcept
{
    return plain::gather<1>(base, i);
}
using plain::store;
} // namespace one
