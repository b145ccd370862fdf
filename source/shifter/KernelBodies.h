// The kernels of Kernels.h, written once over a lane type. Each target's translation unit
// includes this file inside its own namespace, after the standard headers it needs, the
// target's lane operations made visible there (`using namespace` of a lane back end) and
// `V` and `targetName` defined; it has no include guard on purpose, and includes nothing.

void multiply(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    vectorsThenOne<4>(count, [=]<typename W>(std::size_t j) { store(out + j, loadAs<W>(w + j) * loadAs<W>(x + j)); });
}

void addProduct(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    vectorsThenOne<4>(count, [=]<typename W>(std::size_t j)
                      { store(out + j, loadAs<W>(out + j) + loadAs<W>(w + j) * loadAs<W>(x + j)); });
}

void subtractProduct(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    vectorsThenOne<4>(count, [=]<typename W>(std::size_t j)
                      { store(out + j, loadAs<W>(out + j) - loadAs<W>(w + j) * loadAs<W>(x + j)); });
}

void add(const float* x, float* out, std::size_t count) noexcept
{
    vectorsThenOne<4>(count, [=]<typename W>(std::size_t j) { store(out + j, loadAs<W>(out + j) + loadAs<W>(x + j)); });
}

void divide(const float* x, const float* d, float* out, std::size_t count) noexcept
{
    vectorsThenOne<4>(count, [=]<typename W>(std::size_t j) { store(out + j, loadAs<W>(x + j) / loadAs<W>(d + j)); });
}

void fill(float* out, std::size_t count, float value) noexcept
{
    const V v = splat(value);
    const one::F1 single = one::splat(value);
    vectorsThenOne<4>(count, [&]<typename W>(std::size_t j) { store(out + j, forLanes<W>(v, single)); });
}

void finiteOrZero(const float* x, float* out, std::size_t count) noexcept
{
    // 0·x is ±0 for every finite x and NaN for an infinity or NaN, which fails any comparison.
    vectorsThenOne<4>(count,
                      [=]<typename W>(std::size_t j)
                      {
                          const W v = loadAs<W>(x + j), zero = splatAs<W>(0.0f);
                          store(out + j, select(less(v * zero, splatAs<W>(1.0f)), v, zero));
                      });
}

bool allFinite(const float* x, std::size_t count) noexcept
{
    // 0·x is ±0 for every finite x and NaN for an infinity or NaN, and a NaN stays in a sum.
    // Four sums, as their order does not matter here, so the adds need not wait for each other.
    constexpr std::size_t w = V::width;
    const auto term = [x]<typename W>(W sum, std::size_t j) { return sum + loadAs<W>(x + j) * splatAs<W>(0.0f); };
    // Every lane of a sum is ±0 or NaN, which fails any comparison.
    const auto finite = []<typename W>(W sum) { return laneBits(less(sum, splatAs<W>(1.0f))) == (1 << W::width) - 1; };
    V a = splat(0.0f), b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 4 * w <= count; i += 4 * w)
    {
        a = term(a, i);
        b = term(b, i + w);
        c = term(c, i + 2 * w);
        d = term(d, i + 3 * w);
    }
    for (; i + w <= count; i += w)
        a = term(a, i);
    one::F1 rest = one::splat(0.0f);
    oneByOne(i, count, [&]<typename>(std::size_t j) { rest = term(rest, j); });
    return finite((a + b) + (c + d)) && finite(rest);
}

// sum + the lanes of a, four at a time, lowest first.
template <typename W>
inline F4 addInFours(F4 sum, W a) noexcept
{
    if constexpr (W::width == 4)
        return sum + a;
    else
        return sum + lowHalf(a) + highHalf(a);
}

void squaresInFours(const float* x, std::size_t count, float* sums) noexcept
{
    // Four lanes of sums whatever the width: the upper half of each block of eight squares
    // is added after the lower one, so every sum takes its terms in the same order. Four
    // squares left on eight lanes go to the four sums, fewer to the first.
    F4 four = load4(sums);
    one::F1 first = one::splat(0.0f);
    const auto square = [&]<typename W>(std::size_t j)
    {
        const W v = loadAs<W>(x + j);
        if constexpr (W::width == 1)
            first = first + v * v;
        else
            four = addInFours(four, v * v);
    };
    std::size_t i = wholeVectors<4>(count, square);
    if constexpr (V::width > 4)
        for (; i + 4 <= count; i += 4)
            runOn<F4>(square, i);
    store(sums, four);
    first = one::load(sums);
    oneByOne(i, count, square);
    store(sums, first);
}

// squaredDifferences for `lags` consecutive lags at once. Eight partial sums per lag (one vector
// on eight lanes, two on four), so the additions do not wait on each other; each window value is
// loaded once for all the lags.
template <int lags>
inline void differencesAtLags(const float* frame, int window, const float* lagged, double* out) noexcept
{
    constexpr int w = V::width, groups = 8 / w;
    V sums[lags][groups];
    for (auto& lag : sums)
        for (auto& s : lag)
            s = splat(0.0f);
    for (int k = 0; k < window; k += 8)
        for (int g = 0; g < groups; ++g)
        {
            const V a = load(frame + k + g * w);
            for (int t = 0; t < lags; ++t)
            {
                const V d = a - load(lagged + k + g * w + t);
                sums[t][g] = sums[t][g] + d * d;
            }
        }
    for (int t = 0; t < lags; ++t)
    {
        float s[8];
        for (int g = 0; g < groups; ++g)
            store(s + g * w, sums[t][g]);
        out[t] = ((static_cast<double>(s[0]) + s[1]) + (static_cast<double>(s[2]) + s[3])) +
                 ((static_cast<double>(s[4]) + s[5]) + (static_cast<double>(s[6]) + s[7]));
    }
}

void squaredDifferences(const float* frame, int window, const float* lagged, int count, double* out) noexcept
{
    // Four lags at a time, the rest one by one: a lag's sums do not depend on its neighbours.
    int t = 0;
    for (; t + 4 <= count; t += 4)
        differencesAtLags<4>(frame, window, lagged + t, out + t);
    for (; t < count; ++t)
        differencesAtLags<1>(frame, window, lagged + t, out + t);
}

template <typename W>
inline float firstLane(W c) noexcept
{
    float lanes[W::width];
    store(lanes, c);
    return lanes[0];
}

// out[b] from in[b] by a recursion that carries one value from bin to bin, upwards or downwards:
// whole vectors first, then the bins left one at a time, each a block of its lane type's width
// (`wide` on V, `single` on one lane: blocks with run(x, c), c the carry as a splat, which run
// leaves as the new one). Two blocks a turn halve the loop's own instructions; each block still
// waits on the last.
template <bool downward, typename Wide, typename Single>
inline void scanBlocks(const float* in, float* out, int n, float& carry, const Wide& wide,
                       const Single& single) noexcept
{
    V c = splat(carry);
    one::F1 last = one::splat(carry);
    const auto block = [&]<typename W>(std::size_t b)
    { store(out + b, forLanes<W>(wide, single).run(loadAs<W>(in + b), forLanes<W>(c, last))); };
    const auto count = static_cast<std::size_t>(n > 0 ? n : 0);
    const std::size_t done = wholeVectors<2, downward>(count, block);
    last = one::splat(firstLane(c));
    oneByOne<downward>(done, count, block);
    carry = firstLane(last);
}

// Peak holding (s = max(in[b], s·factor)) or valley holding (s = min(in[b], s·factor)), out[b] = s,
// over b upwards (or downwards). A recursion is sequential; a block of lanes is solved locally in
// log2(width) shift steps, then the carried-in value enters scaled by the factor's powers, which
// leaves one dependent step per block instead of per bin. The lane type is a parameter so that
// the step only eight lanes take names operations four lanes lack; one lane has no shift steps.
template <bool peaks, bool downward, typename W>
struct HoldBlock
{
    static constexpr int w = W::width;
    W q1, q2, q4, carried;

    explicit HoldBlock(float factor) noexcept
    {
        // Each shift step rotates the block and scales the lanes rotated in from its far end by a
        // factor that makes them lose whatever they hold (values are ≥ 0): 0 for maxima (0·∞ is a
        // NaN, which loses too), +∞ for minima (∞, or NaN for a zero value). A neutral value
        // shifted in and scaled by the true factor would lose the same way, at an extra blend.
        const float losing = peaks ? 0.0f : HUGE_VALF;
        float powers[w], ordered[w], step1[w], step2[w], step4[w];
        powers[0] = factor;
        for (int k = 1; k < w; ++k)
            powers[k] = powers[k - 1] * factor;
        for (int k = 0; k < w; ++k)
        {
            // The lane's distance from the block's near end, where the scan enters it.
            const int d = downward ? w - 1 - k : k;
            ordered[k] = powers[d];
            step1[k] = d >= 1 ? powers[0] : losing;
            step2[k] = d >= 2 ? powers[1 % w] : losing;
            step4[k] = d >= 4 ? powers[3 % w] : losing;
        }
        q1 = loadAs<W>(step1);
        q2 = loadAs<W>(step2);
        q4 = loadAs<W>(step4);
        carried = loadAs<W>(ordered);
    }

    // A NaN candidate (0·∞ when the factor is huge) must lose, so candidates go first: the
    // lanes' min and max return their second operand when either is NaN.
    static W pick(W candidate, W value) noexcept { return peaks ? max(candidate, value) : min(candidate, value); }

    // v with its lanes rotated k places away from where the scan enters the block.
    template <int k>
    W away(W v) const noexcept
    {
        if constexpr (k == 1)
            return downward ? rotateDown1(v) : rotateUp1(v);
        else if constexpr (k == 2 && downward && w > 4)
            return rotateDown2(v);
        else if constexpr (k == 2)
            return rotateUp2(v); // down by two is up by two on four lanes
        else
            return rotate4(v);
    }

    // The block's held values from the carry c (a splat); c becomes the new carry, the lane that
    // leaves the block last.
    W run(W v, W& c) const noexcept
    {
        W z = v;
        if constexpr (w > 1)
        {
            z = pick(q1 * away<1>(z), z);
            z = pick(q2 * away<2>(z), z);
        }
        if constexpr (w > 4)
            z = pick(q4 * away<4>(z), z);
        const W y = pick(carried * c, z);
        c = downward ? broadcastFirst(y) : broadcastLast(y);
        return y;
    }
};

template <bool peaks, bool downward>
void holdBlocks(const float* in, float* out, int n, float factor, float& carry) noexcept
{
    scanBlocks<downward>(in, out, n, carry, HoldBlock<peaks, downward, V>(factor),
                         HoldBlock<peaks, downward, one::F1>(factor));
}

template <bool peaks>
void hold(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept
{
    if (downward)
        holdBlocks<peaks, true>(in, out, n, factor, carry);
    else
        holdBlocks<peaks, false>(in, out, n, factor, carry);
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
    // The lanes that are local maxima above the threshold, as bits.
    const auto maxima = [=]<typename W>(int b)
    {
        const W v = loadAs<W>(env + b);
        return laneBits(lessEqual(loadAs<W>(env + b - 1), v)) & laneBits(less(loadAs<W>(env + b + 1), v)) &
               laneBits(less(splatAs<W>(threshold), v));
    };
    int b = from;
    for (; b + w <= end; b += w)
        if (const int bits = runOn<V>(maxima, b); bits != 0)
            return b + std::countr_zero(static_cast<unsigned>(bits));
    for (; b < end; ++b)
        if (runOn<one::F1>(maxima, b) != 0)
            return b;
    return end;
}

// The smoothing y[b] = a·y[b−1] + k·x[b] (a = 1 − k), a block of lanes at a time as in `hold`:
// the block's own recursion in log2(width) shift steps towards the scan's direction, then the
// carried value scaled by a, a², …. Each step is one mulAdd (fused on eight lanes); one lane has
// no shift steps, and its one mulAdd rounds twice.
template <bool downward, typename W = V>
struct SmoothBlock
{
    static constexpr int w = W::width;
    W gain, q1, q2, q4, carried, zero;

    explicit SmoothBlock(float k) noexcept
    {
        const float a = 1.0f - k;
        float powers[w];
        powers[0] = a;
        for (int j = 1; j < w; ++j)
            powers[j] = powers[j - 1] * a;
        float ordered[w];
        for (int j = 0; j < w; ++j)
            ordered[j] = powers[downward ? w - 1 - j : j];
        gain = splatAs<W>(k);
        q1 = splatAs<W>(powers[0]);
        q2 = splatAs<W>(powers[1 % w]);
        q4 = splatAs<W>(powers[3 % w]);
        carried = loadAs<W>(ordered);
        zero = splatAs<W>(0.0f);
    }

    // v with its lanes moved k places away from where the scan enters the block, zeros coming in
    // there: up for an upward scan, down for a downward one.
    template <int k>
    W away(W v) const noexcept
    {
        if constexpr (k == 1)
            return downward ? shiftDown1(v, zero) : shiftUp1(v, zero);
        else if constexpr (k == 2)
            return downward ? shiftDown2(v, zero) : shiftUp2(v, zero);
        else
            return downward ? shiftDown4(v, zero) : shiftUp4(v, zero);
    }

    // The block's smoothed values from the carry c (a splat); c becomes the new carry, the lane
    // that leaves the block last. The steps only eight lanes take name operations four lanes
    // lack, so they sit behind their width.
    W run(W x, W& c) const noexcept
    {
        W z = gain * x;
        if constexpr (w > 1)
        {
            z = mulAdd(q1, away<1>(z), z);
            z = mulAdd(q2, away<2>(z), z);
        }
        if constexpr (w > 4)
            z = mulAdd(q4, away<4>(z), z);
        const W y = mulAdd(carried, c, z);
        c = downward ? broadcastFirst(y) : broadcastLast(y);
        return y;
    }
};

// The largest lane, NaN lanes left out, and at least `floor`.
template <typename W>
inline float largestLane(W x, float floor) noexcept
{
    float lanes[W::width];
    store(lanes, x);
    for (const float v : lanes)
        floor = v > floor ? v : floor;
    return floor;
}

void smooth(const float* in, float* out, int n, float k, float& carry, bool downward) noexcept
{
    if (downward)
        scanBlocks<true>(in, out, n, carry, SmoothBlock<true>(k), SmoothBlock<true, one::F1>(k));
    else
        scanBlocks<false>(in, out, n, carry, SmoothBlock<false>(k), SmoothBlock<false, one::F1>(k));
}

// bits[b / 64] gets bit b % 64 from blockBits<W>(b, b % 64) (the block's bits, shifted): whole
// words first, with the shifts known at compile time, then the last word's vectors and its bins
// one at a time (after between()), that word stored unless it is past the end.
template <typename BlockBits, typename Between>
inline void markWords(int n, std::uint64_t* bits, const BlockBits& blockBits, const Between& between) noexcept
{
    constexpr int w = V::width;
    int b = 0;
    for (; b + 64 <= n; b += 64)
    {
        std::uint64_t word = 0;
        for (int j = 0; j < 64; j += w)
            word |= runOn<V>(blockBits, b + j, j);
        bits[b >> 6] = word;
    }
    std::uint64_t word = 0;
    const auto left = [&]<typename W>(std::size_t i)
    {
        const int at = b + static_cast<int>(i);
        word |= runOn<W>(blockBits, at, at & 63);
    };
    const auto count = static_cast<std::size_t>(n > b ? n - b : 0);
    const std::size_t done = wholeVectors(count, left);
    between();
    oneByOne(done, count, left);
    if ((n & 63) != 0)
        bits[n >> 6] = word;
}

float markAbove(const float* sum, const float* smooth, int n, std::uint64_t* bits) noexcept
{
    V top = splat(0.0f);
    one::F1 topOfRest = one::splat(0.0f);
    const auto blockBits = [&]<typename W>(int at, int shift)
    {
        const W s = loadAs<W>(sum + at);
        W& t = forLanes<W>(top, topOfRest);
        t = max(s, t);
        return static_cast<std::uint64_t>(static_cast<unsigned>(laneBits(less(loadAs<W>(smooth + at), s)))) << shift;
    };
    markWords(n, bits, blockBits, [] {});
    return largestLane(top, largestLane(topOfRest, 0.0f));
}

float smoothUpAndMark(float* x, int n, float k, float& carry, const float* sum, std::uint64_t* bits) noexcept
{
    const SmoothBlock<false> block(k);
    const SmoothBlock<false, one::F1> single(k);
    V c = splat(carry), top = splat(0.0f);
    one::F1 last = one::splat(carry), topOfRest = one::splat(0.0f);
    const auto blockBits = [&]<typename W>(int at, int shift)
    {
        const W y = forLanes<W>(block, single).run(loadAs<W>(x + at), forLanes<W>(c, last));
        store(x + at, y);
        const W s = loadAs<W>(sum + at);
        W& t = forLanes<W>(top, topOfRest);
        t = max(s, t);
        return static_cast<std::uint64_t>(static_cast<unsigned>(laneBits(less(y, s)))) << shift;
    };
    markWords(n, bits, blockBits, [&] { last = one::splat(firstLane(c)); });
    carry = firstLane(last);
    return largestLane(top, largestLane(topOfRest, 0.0f));
}

void peakTargets(float* pairs, std::size_t count, float ratio, float fftLength) noexcept
{
    // Every lane gets the target of its own value; the pairs' second lanes then take their
    // first lane's, moved up by one, and the first lanes keep their values. One lane holds a
    // pair's first, whose target goes to the second.
    float pattern[V::width];
    for (int j = 0; j < V::width; ++j)
        pattern[j] = static_cast<float>(j & 1);
    const V second = less(splat(0.5f), load(pattern)), zero = splat(0.0f);
    const auto targets = [=]<typename W>(std::size_t j)
    {
        const W v = loadAs<W>(pairs + j), half = splatAs<W>(0.5f), length = splatAs<W>(fftLength);
        const W to = length * ((splatAs<W>(ratio) * (v + half)) / length) - half;
        if constexpr (W::width > 1)
            store(pairs + j, select(second, shiftUp1(to, zero), v));
        else
            store(pairs + j + 1, to);
    };
    for (std::size_t j = wholeVectors<4>(2 * count, targets); j < 2 * count; j += 2)
        runOn<one::F1>(targets, j);
}

// The running count of stretch starts over a block of lanes: the stretch each bin lies in, in
// log2(width) shift steps. The counts are small whole numbers, so the float sums are exact. A
// template, as the holds are.
template <typename W>
inline W runningCount(W counts) noexcept
{
    const W zero = splat(0.0f);
    W s = counts + shiftUp1(counts, zero);
    s = s + shiftUp2(s, zero);
    if constexpr (W::width > 4)
        s = s + shiftUp4(s, zero);
    return s;
}

float fillStretches(float* map, int n, float* starts, const float* constants, std::size_t row) noexcept
{
    constexpr int w = V::width;
    const float* offset = constants;
    const float* delta = offset + row;
    const float* from = delta + row;
    const float* tScale = from + row;
    const float* slopeScale = tScale + row;
    float ramp[w];
    for (int k = 0; k < w; ++k)
        ramp[k] = static_cast<float>(k);
    const V zero = splat(0.0f), one = splat(1.0f), two = splat(2.0f), three = splat(3.0f);
    const V lowest = splat(-1e30f);
    V index = load(ramp), carried = zero, highest = lowest;
    const auto block = [&](V counts, V& source, V& slope)
    {
        const V s = runningCount(counts) + carried;
        carried = broadcastLast(s);
        // A block's bins span few stretches, numbered upwards: on eight lanes their constants
        // are then one load and a permute away, far cheaper than a gather. Runs of empty
        // stretches can spread them wider; those blocks gather.
        Bins at;
        floorBins(s, at);
        Window window;
        V o, d, f, k, g;
        if (windowOf(at, 0, 1 << 30, window))
        {
            o = pickFloat(offset, window, 0);
            d = pickFloat(delta, window, 0);
            f = pickFloat(from, window, 0);
            k = pickFloat(tScale, window, 0);
            g = pickFloat(slopeScale, window, 0);
        }
        else
        {
            o = gather(offset, at);
            d = gather(delta, at);
            f = gather(from, at);
            k = gather(tScale, at);
            g = gather(slopeScale, at);
        }
        const V t = min(max((index - f) * k, zero), one);
        source = mulAdd(d * (t * t), negMulAdd(two, t, three), index + o);
        slope = mulAdd(g * t, one - t, one);
    };
    int b = 0;
    for (; b + w <= n; b += w, index = index + splat(static_cast<float>(w)))
    {
        const V counts = load(starts + b);
        store(starts + b, zero);
        V source, slope;
        block(counts, source, slope);
        // NaN positions lose: the lookups clamp them below the spectrum.
        highest = max(source, highest);
        storePairs(map + 2 * b, source, slope);
    }
    if (b < n)
    {
        // The last bins run the same block on a staged copy of their counts.
        const int left = n - b;
        float counts[w] = {}, points[2 * w];
        for (int i = 0; i < left; ++i)
        {
            counts[i] = starts[b + i];
            starts[b + i] = 0.0f;
        }
        V source, slope;
        block(load(counts), source, slope);
        highest = max(select(less(index, splat(static_cast<float>(n))), source, lowest), highest);
        storePairs(points, source, slope);
        for (int i = 0; i < 2 * left; ++i)
            map[2 * b + i] = points[i];
    }
    return largestLane(highest, -1e30f);
}

void stretchConstants(const float* pairs, int count, int n, float heldBins, float* constants, std::size_t row,
                      float* starts) noexcept
{
    constexpr int w = V::width;
    float* rows[5] = {constants, constants + row, constants + 2 * row, constants + 3 * row, constants + 4 * row};
    const V zero = splat(0.0f), half = splat(0.5f), held = splat(heldBins), tiny = splat(1e-3f);
    const V one = splat(1.0f), huge = splat(1e30f), six = splat(6.0f), top = splat(static_cast<float>(n));
    // Stretches j … j + w − 1 from the peaks p (j − 1 …) and q (j …): offset, delta, from,
    // tScale, slopeScale, and the bin each starts at.
    const auto block = [&](const float* p, const float* q, V* out)
    {
        V pFrom, pTo, qFrom, qTo;
        loadPairs(p, pFrom, pTo);
        loadPairs(q, qFrom, qTo);
        const V h = min(half * (qTo - pTo), held);
        const V f = pTo + h;
        const V span = (qTo - h) - f;
        // Two targets at most twice the held distance apart meet at their midpoint.
        const V moving = less(tiny, span);
        const V inverseSpan = select(moving, one / span, zero);
        out[0] = pFrom - pTo;
        out[1] = (qFrom - qTo) - out[0];
        out[2] = f;
        out[3] = select(moving, inverseSpan, huge);
        out[4] = (six * out[1]) * inverseSpan;
        // ⌈toBin⌉ clamped to [0, n], NaN giving 0: c + (−c − ⌊−c⌋) is exact.
        const V c = min(max(qTo, zero), top);
        Bins unused;
        out[5] = c + floorBins(zero - c, unused);
    };
    int j = 1;
    for (; j + w <= count; j += w)
    {
        V out[6];
        block(pairs + 2 * (j - 1), pairs + 2 * j, out);
        for (int r = 0; r < 5; ++r)
            store(rows[r] + j, out[r]);
        float bins[w];
        store(bins, out[5]);
        for (const float bin : bins)
            starts[static_cast<std::size_t>(bin)] += 1.0f;
    }
    if (j < count)
    {
        // The last stretches run the same block on a staged copy of their peaks.
        const int left = count - j;
        float staged[2 * (w + 1)] = {};
        for (int i = 0; i < 2 * (left + 1); ++i)
            staged[i] = pairs[2 * (j - 1) + i];
        V out[6];
        block(staged, staged + 2, out);
        float lanes[6][w];
        for (int r = 0; r < 6; ++r)
            store(lanes[r], out[r]);
        for (int i = 0; i < left; ++i)
        {
            for (int r = 0; r < 5; ++r)
                rows[r][j + i] = lanes[r][i];
            starts[static_cast<std::size_t>(lanes[5][i])] += 1.0f;
        }
    }
}

extern const Table table;
// By name, so that two entries of the same signature cannot change places unnoticed.
const Table table = {.name = targetName,
                     .multiply = multiply,
                     .addProduct = addProduct,
                     .subtractProduct = subtractProduct,
                     .add = add,
                     .divide = divide,
                     .fill = fill,
                     .finiteOrZero = finiteOrZero,
                     .allFinite = allFinite,
                     .squaresInFours = squaresInFours,
                     .squaredDifferences = squaredDifferences,
                     .holdPeaks = holdPeaks,
                     .holdValleys = holdValleys,
                     .nextLocalMaximum = nextLocalMaximum,
                     .smooth = smooth,
                     .smoothUpAndMark = smoothUpAndMark,
                     .markAbove = markAbove,
                     .peakTargets = peakTargets,
                     .stretchConstants = stretchConstants,
                     .fillStretches = fillStretches,
                     .fftFirstPass = fftFirstPass,
                     .fftMiddlePass = fftMiddlePass,
                     .fftLastPass = fftLastPass,
                     .fftOddColumns = fftOddColumns,
                     .realUnpack = realUnpack,
                     .realPack = realPack,
                     .predict = predict,
                     .phasePassSingle = phasePassSingle,
                     .envelopeFactors = envelopeFactors,
                     .phasePassPair = phasePassPair,
                     .randomPassTerms = randomPassTerms};
