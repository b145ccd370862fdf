// The kernels of Kernels.h, written once over a lane type. Each target's translation unit
// includes this file inside its own namespace, after the standard headers it needs, the
// target's lane operations made visible there (`using namespace` of a lane back end) and
// `V` and `targetName` defined; it has no include guard on purpose, and includes nothing.

// Calls step(i) for i = 0, w, 2w, … (w the lane count) while a whole vector remains, four at a
// time where it can, so the loop's own count and branch are spread over four vectors; returns
// the first i left.
template <typename Step>
inline std::size_t vectors(std::size_t count, const Step& step) noexcept
{
    constexpr std::size_t w = V::width;
    std::size_t i = 0;
    for (; i + 4 * w <= count; i += 4 * w)
    {
        step(i);
        step(i + w);
        step(i + 2 * w);
        step(i + 3 * w);
    }
    for (; i + w <= count; i += w)
        step(i);
    return i;
}

void multiply(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    std::size_t i = vectors(count, [=](std::size_t j) { store(out + j, load(w + j) * load(x + j)); });
    for (; i < count; ++i)
        out[i] = w[i] * x[i];
}

void addProduct(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    std::size_t i = vectors(count, [=](std::size_t j) { store(out + j, load(out + j) + load(w + j) * load(x + j)); });
    for (; i < count; ++i)
        out[i] += w[i] * x[i];
}

void subtractProduct(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    std::size_t i = vectors(count, [=](std::size_t j) { store(out + j, load(out + j) - load(w + j) * load(x + j)); });
    for (; i < count; ++i)
        out[i] -= w[i] * x[i];
}

void add(const float* x, float* out, std::size_t count) noexcept
{
    std::size_t i = vectors(count, [=](std::size_t j) { store(out + j, load(out + j) + load(x + j)); });
    for (; i < count; ++i)
        out[i] += x[i];
}

void divide(const float* x, const float* d, float* out, std::size_t count) noexcept
{
    std::size_t i = vectors(count, [=](std::size_t j) { store(out + j, load(x + j) / load(d + j)); });
    for (; i < count; ++i)
        out[i] = x[i] / d[i];
}

void fill(float* out, std::size_t count, float value) noexcept
{
    const V v = splat(value);
    std::size_t i = vectors(count, [=](std::size_t j) { store(out + j, v); });
    for (; i < count; ++i)
        out[i] = value;
}

void finiteOrZero(const float* x, float* out, std::size_t count) noexcept
{
    // |x| < ∞ is false for infinities and, as an ordered comparison, for NaN.
    const V infinity = splat(HUGE_VALF), zero = splat(0.0f);
    std::size_t i = vectors(count,
                            [=](std::size_t j)
                            {
                                const V v = load(x + j);
                                store(out + j, select(less(abs(v), infinity), v, zero));
                            });
    for (; i < count; ++i)
        out[i] = std::abs(x[i]) < HUGE_VALF ? x[i] : 0.0f;
}

bool allFinite(const float* x, std::size_t count) noexcept
{
    // 0·x is ±0 for every finite x and NaN for an infinity or NaN, and a NaN stays in a sum.
    // Four sums, as their order does not matter here, so the adds need not wait for each other.
    constexpr std::size_t w = V::width;
    const V zero = splat(0.0f);
    V a = zero, b = zero, c = zero, d = zero;
    std::size_t i = 0;
    for (; i + 4 * w <= count; i += 4 * w)
    {
        a = a + load(x + i) * zero;
        b = b + load(x + i + w) * zero;
        c = c + load(x + i + 2 * w) * zero;
        d = d + load(x + i + 3 * w) * zero;
    }
    for (; i + w <= count; i += w)
        a = a + load(x + i) * zero;
    bool finite = allZero((a + b) + (c + d));
    for (; i < count; ++i)
        finite &= x[i] * 0.0f == 0.0f;
    return finite;
}

void squaresInFours(const float* x, std::size_t count, float* sums) noexcept
{
    // Four lanes of sums whatever the width: the upper half of each block of eight squares
    // is added after the lower one, so every sum takes its terms in the same order.
    auto four = load4(sums);
    std::size_t i = vectors(count,
                            [&four, x](std::size_t j)
                            {
                                const V v = load(x + j);
                                four = addInFours(four, v * v);
                            });
    store(sums, four);
    for (; i + 4 <= count; i += 4)
        for (std::size_t j = 0; j < 4; ++j)
            sums[j] += x[i + j] * x[i + j];
    for (; i < count; ++i)
        sums[0] += x[i] * x[i];
}

void squaredDifferences4(const float* frame, int window, const float* lagged, double* out) noexcept
{
    // Eight partial sums per lag (one vector on eight lanes, two on four), so the additions do
    // not wait on each other; each window value is loaded once for all four lags.
    constexpr int w = V::width, groups = 8 / w;
    V sums[4][groups];
    for (auto& lag : sums)
        for (auto& s : lag)
            s = splat(0.0f);
    for (int k = 0; k < window; k += 8)
        for (int g = 0; g < groups; ++g)
        {
            const V a = load(frame + k + g * w);
            for (int t = 0; t < 4; ++t)
            {
                const V d = a - load(lagged + k + g * w + t);
                sums[t][g] = sums[t][g] + d * d;
            }
        }
    for (int t = 0; t < 4; ++t)
    {
        float s[8];
        for (int g = 0; g < groups; ++g)
            store(s + g * w, sums[t][g]);
        out[t] = ((static_cast<double>(s[0]) + s[1]) + (static_cast<double>(s[2]) + s[3])) +
                 ((static_cast<double>(s[4]) + s[5]) + (static_cast<double>(s[6]) + s[7]));
    }
}

// Peak holding (s = max(in[b], s·factor)) or valley holding (s = min(in[b], s·factor)), out[b] = s,
// over b upwards (or downwards). A recursion is sequential; a block of lanes is solved locally in
// log2(width) shift steps, then the carried-in value enters scaled by the factor's powers, which
// leaves one dependent step per block instead of per bin.
template <bool peaks>
void hold(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept
{
    constexpr int w = V::width;
    // The value a block boundary shifts in must not win, even scaled: 0 for maxima, +∞ for
    // minima (whose candidate factor·∞ is ∞, or NaN for a zero factor, and loses either way;
    // the largest float would become 0 there and win).
    const V neutral = splat(peaks ? 0.0f : HUGE_VALF);
    float powers[w];
    powers[0] = factor;
    for (int k = 1; k < w; ++k)
        powers[k] = powers[k - 1] * factor;
    const V q1 = splat(powers[0]), q2 = splat(powers[1]), q4 = splat(powers[3 % w]), carried = load(powers);
    // A NaN candidate (0·∞ when the factor is huge) must lose, so candidates go first: the
    // lanes' min and max return their second operand when either is NaN.
    const auto pick = [](V candidate, V value) { return peaks ? max(candidate, value) : min(candidate, value); };
    V c = splat(carry);
    const auto block = [&](V v)
    {
        V z = pick(q1 * shiftUp1(v, neutral), v);
        z = pick(q2 * shiftUp2(z, neutral), z);
        if constexpr (w > 4)
            z = pick(q4 * shiftUp4(z, neutral), z);
        const V y = pick(carried * c, z);
        c = broadcastLast(y);
        return y;
    };
    const auto single = [factor](float& s, float value)
    {
        const float candidate = s * factor;
        if constexpr (peaks)
            s = candidate > value ? candidate : value;
        else
            s = candidate < value ? candidate : value;
        return s;
    };
    float lanes[w];
    if (downward)
    {
        int top = n;
        for (; top >= w; top -= w)
            store(out + top - w, reverse(block(reverse(load(in + top - w)))));
        store(lanes, c);
        carry = lanes[0];
        for (int b = top - 1; b >= 0; --b)
            out[b] = single(carry, in[b]);
        return;
    }
    int b = 0;
    for (; b + w <= n; b += w)
        store(out + b, block(load(in + b)));
    store(lanes, c);
    carry = lanes[0];
    for (; b < n; ++b)
        out[b] = single(carry, in[b]);
}

void holdPeaks(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept
{
    hold<true>(in, out, n, factor, carry, downward);
}

void holdValleys(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept
{
    hold<false>(in, out, n, factor, carry, downward);
}

int nextLocalMaximum(const float* env, int from, int end, float threshold) noexcept
{
    constexpr int w = V::width;
    const V t = splat(threshold);
    int b = from;
    for (; b + w <= end; b += w)
    {
        const V v = load(env + b);
        const int bits = laneBits(lessEqual(load(env + b - 1), v) & less(load(env + b + 1), v) & less(t, v));
        if (bits != 0)
            return b + std::countr_zero(static_cast<unsigned>(bits));
    }
    for (; b < end; ++b)
    {
        const float v = env[b];
        if (env[b - 1] <= v && env[b + 1] < v && v > threshold)
            return b;
    }
    return end;
}

extern const Table table;
const Table table = {
    targetName,   multiply,  addProduct,     subtractProduct,     add,       divide,      fill,
    finiteOrZero, allFinite, squaresInFours, squaredDifferences4, holdPeaks, holdValleys, nextLocalMaximum};
