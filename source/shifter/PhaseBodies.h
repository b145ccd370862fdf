// The phase kernels of Kernels.h (predict, phasePassSingle) and the formant envelope factors,
// written once over a lane type. Included like KernelBodies.h (inside each target's namespace,
// with its lane operations visible and `V` defined), before it, whose table lists them; no
// include guard on purpose, and it includes nothing.
//
// Complex rows are interleaved floats. Split lanes (loadSplit) come in the back end's own lane
// order, which storeSplit undoes; plain rows read or written beside them go through
// loadInSplitOrder and storeInSplitOrder, and lookups take their bins from split lanes.

// (b − a)·f + a: the lookups' blend.
template <typename W>
inline W blend(W a, W b, W f) noexcept
{
    return mulAdd(b - a, f, a);
}

// (ar + i·ai)·(br + i·bi) and (ar + i·ai)·(br − i·bi).
inline void multiply(V ar, V ai, V br, V bi, V& outR, V& outI) noexcept
{
    ::wyvel::linear::complexProduct<false>(ar, ai, br, bi, outR, outI);
}

inline void multiplyConj(V ar, V ai, V br, V bi, V& outR, V& outI) noexcept
{
    ::wyvel::linear::complexProduct<true>(ar, ai, br, bi, outR, outI);
}

// e^(iφ) for φ = f·step·2^squarings: ComplexForms.h's series on these lanes.
inline void turnBy(V f, float step, int squarings, V& cosine, V& sine) noexcept
{
    ::wyvel::linear::fractionalTurn(
        f, step, squarings, [](float x) { return splat(x); }, cosine, sine);
}

// How predict() forms the phase pass's lower factors: not at all, by lookups at any offsets,
// or with one bin and a whole number of bins below the source, where the lookups keep the
// source's fraction and only move their bins (clamped into the padding, whose zeros any
// position outside the spectrum reads).
enum class Neighbours
{
    none,
    anyOffsets,
    wholeBins
};

// predict()'s reads of a group's rows where its bins lie in one window (see windowOf). Each
// read happens where its value is used, which keeps the live values within the registers.
struct WindowReads
{
    const float* power;
    const float* current;
    const float* previous;
    const float* turns;
    Window w;
    int farBins;

    void powers(V& p0, V& p1) const noexcept
    {
        p0 = pickFloat(power, w, 0);
        p1 = pickFloat(power, w, 1);
    }
    void currents(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        pickComplex(current, w, 0, ar, ai);
        pickComplex(current, w, 1, br, bi);
    }
    void previousAt(V f, V& re, V& im) const noexcept
    {
        V ar, ai, br, bi;
        pickComplex(previous, w, 0, ar, ai);
        pickComplex(previous, w, 1, br, bi);
        re = blend(ar, br, f);
        im = blend(ai, bi, f);
    }
    void turn(V& re, V& im) const noexcept { pickComplex(turns, w, 0, re, im); }
    void below(V& re, V& im) const noexcept { pickComplex(current, w, -1, re, im); }
    void far(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        pickComplex(current, w, -farBins, ar, ai);
        pickComplex(current, w, 1 - farBins, br, bi);
    }
};

// The same reads for any bins.
struct LaneReads
{
    const float* power;
    const float* current;
    const float* previous;
    const float* turns;
    Bins lo;
    int farBins, lowest;

    void powers(V& p0, V& p1) const noexcept { gatherPairs(power, lo, p0, p1); }
    void currents(V& ar, V& ai, V& br, V& bi) const noexcept { gatherComplexPairs(current, lo, ar, ai, br, bi); }
    void previousAt(V f, V& re, V& im) const noexcept
    {
        V ar, ai, br, bi;
        gatherComplexPairs(previous, lo, ar, ai, br, bi);
        re = blend(ar, br, f);
        im = blend(ai, bi, f);
    }
    void turn(V& re, V& im) const noexcept { gatherComplex(turns, lo, re, im); }
    // Clamped at the lowest padding bin, where both bins read zero.
    void below(V& re, V& im) const noexcept { gatherComplex(current, lowered(lo, 1, lowest), re, im); }
    void far(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        gatherComplexPairs(current, lowered(lo, farBins, lowest), ar, ai, br, bi);
    }
};

// The loop's invariants.
struct PredictRows
{
    float* result;
    float* predictedPower;
    float* predictedSource;
    const float* turns;
    const float* current;
    wyvel::kernels::NeighbourPairs pairs;
    float turnStep;
    int turnSquarings;
    float low, high, nearOffset, farOffset;
};

// source·conj(current at `position`), for the phase pass's lower neighbours, as pairs.
inline void neighbourFactor(const float* current, V position, V low, V high, V sr, V si, float* re, float* im) noexcept
{
    Bins lo;
    // max first: a NaN position becomes `low`.
    const V f = floorBins(min(max(position, low), high), lo);
    V ar, ai, br, bi, nr, ni;
    gatherComplexPairs(current, lo, ar, ai, br, bi);
    multiplyConj(sr, si, blend(ar, br, f), blend(ai, bi, f), nr, ni);
    storeSplit(re, nr, nr);
    storeSplit(im, ni, ni);
}

template <bool rotateResults, Neighbours neighbours, typename Reads>
[[gnu::always_inline]] inline void predictGroup(const PredictRows& rows, const Reads& reads, std::size_t m, V source,
                                                V slope, V f) noexcept
{
    V p0, p1;
    reads.powers(p0, p1);
    const V energy = max(slope, splat(0.0f)) * blend(p0, p1, f);
    const V old = loadInSplitOrder(rows.predictedPower + m);
    storeInSplitOrder(rows.predictedPower + m, energy);
    if constexpr (neighbours != Neighbours::none)
        storeSplit(rows.pairs.power + 2 * m, energy, energy);
    const V gain = splat(1.0f) / (max(energy, old) + splat(1e-15f));

    V ar, ai, br, bi;
    reads.currents(ar, ai, br, bi);
    const V sr = blend(ar, br, f), si = blend(ai, bi, f);
    storeSplit(rows.predictedSource + 2 * m, sr, si);
    // The previous frame at the source position, advanced by that position's bin-centre
    // rotation: the table's entry for ⌊p⌋ turned on by the fraction f of one bin's advance.
    V vr, vi, tr, ti, cosine, sine, er, ei, qr, qi, dr, di;
    reads.previousAt(f, vr, vi);
    reads.turn(tr, ti);
    turnBy(f, rows.turnStep, rows.turnSquarings, cosine, sine);
    multiply(tr, ti, cosine, sine, er, ei);
    multiply(vr, vi, er, ei, qr, qi);
    multiplyConj(sr, si, qr, qi, dr, di);
    V rr, ri;
    loadSplit(rows.result + 2 * m, rr, ri);
    if constexpr (rotateResults)
    {
        // The output bins turn by their own bin-centre advance.
        V ur, ui;
        loadSplit(rows.turns + 2 * m, ur, ui);
        multiply(rr, ri, ur, ui, rr, ri);
    }
    multiply(rr, ri, dr, di, rr, ri);
    storeSplit(rows.result + 2 * m, rr * gain, ri * gain);

    if constexpr (neighbours == Neighbours::anyOffsets)
    {
        const V low = splat(rows.low), high = splat(rows.high);
        neighbourFactor(rows.current, source - splat(rows.nearOffset), low, high, sr, si, rows.pairs.nearRe + 2 * m,
                        rows.pairs.nearIm + 2 * m);
        neighbourFactor(rows.current, source - splat(rows.farOffset), low, high, sr, si, rows.pairs.farRe + 2 * m,
                        rows.pairs.farIm + 2 * m);
    }
    if constexpr (neighbours == Neighbours::wholeBins)
    {
        // One bin below: the source's lower bin is this lookup's upper one.
        V cr, ci, nr, ni;
        reads.below(cr, ci);
        multiplyConj(sr, si, blend(cr, ar, f), blend(ci, ai, f), nr, ni);
        storeSplit(rows.pairs.nearRe + 2 * m, nr, nr);
        storeSplit(rows.pairs.nearIm + 2 * m, ni, ni);
        V xr, xi, yr, yi;
        reads.far(xr, xi, yr, yi);
        multiplyConj(sr, si, blend(xr, yr, f), blend(xi, yi, f), nr, ni);
        storeSplit(rows.pairs.farRe + 2 * m, nr, nr);
        storeSplit(rows.pairs.farIm + 2 * m, ni, ni);
    }
}

template <bool rotateResults, Neighbours neighbours>
std::size_t predictRows(const wyvel::kernels::PredictJob& job) noexcept
{
    constexpr int w = V::width;
    // Locals, not the job's fields: the stores may alias anything, which would force every
    // field to be reloaded after each of them.
    const PredictRows rows{job.result,  job.predictedPower, job.predictedSource, job.turns,
                           job.current, job.pairs,          job.turnStep,        job.turnSquarings,
                           job.low,     job.high,           job.nearOffset,      job.farOffset};
    const float* map = job.map;
    const float* power = job.power;
    const float* current = job.current;
    const float* previous = job.previous;
    const float* turns = job.turns;
    const V low = splat(job.low), high = splat(job.high);
    const int farBins = neighbours == Neighbours::wholeBins ? static_cast<int>(job.farOffset) : 0;
    const int lowest = static_cast<int>(job.low);
    // A window starting at `base` reads bins base − farBins (or base − 1) to base + w, all
    // inside the padded rows.
    const int lowestBase = lowest + (neighbours == Neighbours::wholeBins ? farBins : 0);
    const int highestBase = static_cast<int>(job.high) - (w - 1);
    // Whole vectors, as when every bin is computed, so each bin gets the same arithmetic.
    const auto bands =
        static_cast<std::size_t>(job.bands < (job.reading + w - 1) / w * w ? job.bands : (job.reading + w - 1) / w * w);
    std::size_t m = 0;
    for (; m + w <= bands; m += w)
    {
        V source, slope;
        loadSplit(map + 2 * m, source, slope);
        Bins lo;
        const V f = floorBins(min(max(source, low), high), lo);
        Window window;
        if (windowOf(lo, lowestBase, highestBase, window))
        {
            const WindowReads reads{power, current, previous, turns, window, farBins};
            predictGroup<rotateResults, neighbours>(rows, reads, m, source, slope, f);
        }
        else
        {
            const LaneReads reads{power, current, previous, turns, lo, farBins, lowest};
            predictGroup<rotateResults, neighbours>(rows, reads, m, source, slope, f);
        }
    }
    return m;
}

std::size_t predict(const wyvel::kernels::PredictJob& job) noexcept
{
    // Whole-bin offsets (the usual u = 1) within the padding's reach of the clamp.
    const bool wholeBins = job.nearOffset == 1.0f && job.farOffset >= 1.0f && job.farOffset <= 1e6f &&
                           job.farOffset == static_cast<float>(static_cast<int>(job.farOffset));
    if (job.rotateResults)
    {
        if (!job.neighbours)
            return predictRows<true, Neighbours::none>(job);
        return wholeBins ? predictRows<true, Neighbours::wholeBins>(job)
                         : predictRows<true, Neighbours::anyOffsets>(job);
    }
    if (!job.neighbours)
        return predictRows<false, Neighbours::none>(job);
    return wholeBins ? predictRows<false, Neighbours::wholeBins>(job) : predictRows<false, Neighbours::anyOffsets>(job);
}

// The one-channel phase pass. Its sequential part holds one complex value in lanes 0 and 1 of
// four lanes and reads the pairs rows four floats wide (what lanes 2 and 3 compute is never
// used). The helpers take every pointer as an argument: held in a struct, they would be
// reloaded after each store, which may alias anything.

// Products of complex values x with factors given as pairs (re, re) and (im, im): x·y, and
// acc + x·conj(y).
inline V multiplyPairs(V x, const float* re, const float* im) noexcept
{
    return mulAddSub(x, load(re), swapPairs(x) * load(im));
}

inline V addMultiplyConjPairs(V acc, V x, const float* re, const float* im) noexcept
{
    // even lanes: xr·re + (xi·im + acc), odd lanes: xi·re − (xr·im − acc)
    return mulSubAdd(x, load(re), mulSubAdd(swapPairs(x), load(im), acc));
}

// The pass is bound by the latency of its chain from one bin to the next, so the finished bin
// is carried as the sum it was scaled from and its gain: the product with the next bin's
// factor is formed while the gain's division and square root run, and only the final
// multiply-add waits for them.
struct Carried
{
    F4 acc, gain;
};

// below·near[j] + rest, as gain·(acc·near[j]) + rest.
[[gnu::always_inline]] inline F4 lowerTerm(Carried below, const float* nearRe, const float* nearIm, F4 rest) noexcept
{
    const F4 product = mulAddSub(below.acc, load4(nearRe), swapPairs(below.acc) * load4(nearIm));
    return mulAdd(product, below.gain, rest);
}

// Rescales acc to the predicted power (acc·√(power/|acc|²)), falling back to the prediction's
// source when acc all but vanishes, and stores it. The norm is a multiply and an add: a
// dot-product instruction is one instruction but takes three times as long on the chain.
[[gnu::always_inline]] inline Carried finish(F4 acc, const float* power, const float* source, float* out) noexcept
{
    const F4 gain = ::wyvel::linear::gainToPower(
        acc, load4(power),
        [](F4 x)
        {
            const F4 squares = x * x;
            return squares + swapPairs(squares);
        },
        [](F4 n) { return lane0(n); },
        [source](F4& x)
        {
            x = loadPair(source);
            return pairNorm(x);
        },
        [](float x) { return splat4(x); });
    storePair(out, acc * gain);
    return {acc, gain};
}

// Bin i with every neighbour that exists, for the bins the blocks leave.
inline Carried singleBin(Carried below, int i, float* out, const wyvel::kernels::NeighbourPairs& pairs,
                         const float* source, int bands, int step) noexcept
{
    float re = 0.0f, im = 0.0f;
    const auto add = [&]<bool conjugate>(const float* x, const float* yRe, const float* yIm, int j)
    {
        float r, m;
        ::wyvel::linear::complexProduct<conjugate, float, false>(x[0], x[1], yRe[2 * j], yIm[2 * j], r, m);
        re += r;
        im += m;
    };
    if (i >= step)
        add.template operator()<false>(out + 2 * (i - step), pairs.farRe, pairs.farIm, i);
    if (i + 1 < bands)
        add.template operator()<true>(out + 2 * (i + 1), pairs.nearRe, pairs.nearIm, i + 1);
    if (i + step < bands)
        add.template operator()<true>(out + 2 * (i + step), pairs.farRe, pairs.farIm, i + step);
    const F4 rest = pair(re, im);
    const std::size_t j = 2 * static_cast<std::size_t>(i);
    return finish(i >= 1 ? lowerTerm(below, pairs.nearRe + j, pairs.nearIm + j, rest) : rest, pairs.power + j,
                  source + j, out + j);
}

// Four bins of the sequential pass from bin i (step ≥ 4): the terms that do not need the bin
// just below are formed for all four at once.
// Always inlined: the pass's chain runs through it, and a call per block of four (which GCC
// chooses once the translation unit holds enough other code) costs a sixth more instructions.
template <typename W = V>
[[gnu::always_inline]] inline Carried fourBins(int i, Carried below, std::size_t far, float* out, const float* nearRe,
                                               const float* nearIm, const float* farRe, const float* farIm,
                                               const float* power, const float* source) noexcept
{
    const std::size_t j = 2 * static_cast<std::size_t>(i);
    const auto rest = [=](std::size_t at) __attribute__((always_inline))
    {
        W sum = multiplyPairs(load(out + at - far), farRe + at, farIm + at);
        sum = addMultiplyConjPairs(sum, load(out + at + 2), nearRe + at + 2, nearIm + at + 2);
        return addMultiplyConjPairs(sum, load(out + at + far), farRe + at + far, farIm + at + far);
    };
    F4 low, high;
    if constexpr (W::width == 8)
    {
        const W both = rest(j);
        low = lowHalf(both);
        high = highHalf(both);
    }
    else
    {
        low = rest(j);
        high = rest(j + 4);
    }
    // A rotation by two brings a block's upper complex value into lanes 0 and 1.
    below = finish(lowerTerm(below, nearRe + j, nearIm + j, low), power + j, source + j, out + j);
    below = finish(lowerTerm(below, nearRe + j + 2, nearIm + j + 2, rotateUp2(low)), power + j + 2, source + j + 2,
                   out + j + 2);
    below = finish(lowerTerm(below, nearRe + j + 4, nearIm + j + 4, high), power + j + 4, source + j + 4, out + j + 4);
    return finish(lowerTerm(below, nearRe + j + 6, nearIm + j + 6, rotateUp2(high)), power + j + 6, source + j + 6,
                  out + j + 6);
}

void phasePassSingle(float* out, const wyvel::kernels::NeighbourPairs& pairs, const float* source, int bands, int step,
                     int end) noexcept
{
    const float* nearRe = pairs.nearRe;
    const float* nearIm = pairs.nearIm;
    const float* farRe = pairs.farRe;
    const float* farIm = pairs.farIm;
    const float* power = pairs.power;
    const auto single = [&](Carried below, int i) { return singleBin(below, i, out, pairs, source, bands, step); };
    // Bin i needs bin i − 1 just finished; every other term reads bins still holding their
    // predictions (above i) or finished at least step − 3 ≥ 1 bins below a block of four, so
    // with step ≥ 4 those are formed four bins at a time.
    Carried below{splat4(0.0f), splat4(0.0f)};
    const int first = step < bands ? step : bands, inner = bands > step && step >= 4 ? bands - step : 0;
    int i = 0;
    for (; i < first && i < end; ++i)
        below = single(below, i);
    const auto far = static_cast<std::size_t>(2 * step);
    const auto block = [&](int at, Carried in) __attribute__((always_inline))
    {
        return fourBins(at, in, far, out, nearRe, nearIm, farRe, farIm, power, source);
    };
    // Two blocks a turn halve the loop's own instructions.
    for (; i + 8 <= inner && i + 4 < end; i += 8)
        below = block(i + 4, block(i, below));
    for (; i + 4 <= inner && i < end; i += 4)
        below = block(i, below);
    for (; i < bands && i < end; ++i)
        below = single(below, i);
}

// Two voices' passes at once. Each voice's chain waits on its own division and square root
// from bin to bin, so the two chains alternate a block of four bins at a time, and either
// one's arithmetic fills the other's wait (alternating bin by bin ran no faster, and the
// two voices' fourteen row pointers then spill more). Every bin of each voice gets exactly
// the operations phasePassSingle gives it, in the same order.
struct PassRows
{
    float* out;
    const float *nearRe, *nearIm, *farRe, *farIm, *power, *source;
};

inline PassRows passRows(float* out, const wyvel::kernels::NeighbourPairs& pairs, const float* source) noexcept
{
    return {out, pairs.nearRe, pairs.nearIm, pairs.farRe, pairs.farIm, pairs.power, source};
}

// fourBins for both voices from bin i: the second voice's block is issued while the first
// one's chain is still running.
[[gnu::always_inline]] inline void fourBinsTwice(int i, std::size_t far, const PassRows& a, Carried& belowA,
                                                 const PassRows& b, Carried& belowB) noexcept
{
    belowA = fourBins(i, belowA, far, a.out, a.nearRe, a.nearIm, a.farRe, a.farIm, a.power, a.source);
    belowB = fourBins(i, belowB, far, b.out, b.nearRe, b.nearIm, b.farRe, b.farIm, b.power, b.source);
}

void phasePassPair(float* outA, const wyvel::kernels::NeighbourPairs& pairsA, const float* sourceA, int endA,
                   float* outB, const wyvel::kernels::NeighbourPairs& pairsB, const float* sourceB, int endB, int bands,
                   int step) noexcept
{
    const PassRows a = passRows(outA, pairsA, sourceA), b = passRows(outB, pairsB, sourceB);
    const auto singleA = [&](Carried below, int i) { return singleBin(below, i, outA, pairsA, sourceA, bands, step); };
    const auto singleB = [&](Carried below, int i) { return singleBin(below, i, outB, pairsB, sourceB, bands, step); };
    const auto far = static_cast<std::size_t>(2 * step);
    const auto block = [&](const PassRows& r, int at, Carried in) __attribute__((always_inline))
    {
        return fourBins(at, in, far, r.out, r.nearRe, r.nearIm, r.farRe, r.farIm, r.power, r.source);
    };
    // The bins phasePassSingle passes one at a time, then in blocks of four (its blocks of
    // eight are two of four), then one at a time again; together while both voices go on.
    Carried belowA{splat4(0.0f), splat4(0.0f)}, belowB = belowA;
    const int first = step < bands ? step : bands, inner = bands > step && step >= 4 ? bands - step : 0;
    int i = 0;
    for (; i < first && i < endA && i < endB; ++i)
    {
        belowA = singleA(belowA, i);
        belowB = singleB(belowB, i);
    }
    int ia = i, ib = i;
    for (; ia < first && ia < endA; ++ia)
        belowA = singleA(belowA, ia);
    for (; ib < first && ib < endB; ++ib)
        belowB = singleB(belowB, ib);
    if (ia == ib)
    {
        for (; ia + 4 <= inner && ia < endA && ia < endB; ia += 4)
            fourBinsTwice(ia, far, a, belowA, b, belowB);
        ib = ia;
    }
    for (; ia + 4 <= inner && ia < endA; ia += 4)
        belowA = block(a, ia, belowA);
    for (; ib + 4 <= inner && ib < endB; ib += 4)
        belowB = block(b, ib, belowB);
    for (; ia < bands && ia < endA && ib < bands && ib < endB; ++ia, ++ib)
    {
        belowA = singleA(belowA, ia);
        belowB = singleB(belowB, ib);
    }
    for (; ia < bands && ia < endA; ++ia)
        belowA = singleA(belowA, ia);
    for (; ib < bands && ib < endB; ++ib)
        belowB = singleB(belowB, ib);
}

// p − ⌊p⌋, and the floats of `row` at ⌊p⌋ and ⌊p⌋ + 1, bins rising across the lanes: through
// the target's bins on V, through the one bin on one lane.
template <typename W>
inline W risingPair(const float* row, W p, W& a, W& b) noexcept
{
    if constexpr (W::width == 1)
    {
        std::int32_t lo;
        const W f = floorParts(p, &lo);
        a = one::gather(row, &lo);
        b = one::gather(row + 1, &lo);
        return f;
    }
    else
    {
        Bins lo;
        const W f = floorBins(p, lo);
        gatherRising(row, lo, a, b);
        return f;
    }
}

void envelopeFactors(const float* env, int bands, int count, float move, float* factors,
                     const EnvelopeRows& rows) noexcept
{
    constexpr int w = V::width;
    float ramp[w];
    for (int j = 0; j < w; ++j)
        ramp[j] = static_cast<float>(j);
    const float offset = 0.5f * move - 0.5f;
    // Each lane's bin as a float, exact at these counts.
    V index = load(ramp);
    one::F1 single = one::splat(0.0f);
    const auto bins = [&]<typename W>(std::size_t at)
    {
        const auto b = static_cast<int>(at);
        W& i = forLanes<W>(index, single);
        const W zero = splatAs<W>(0.0f);
        const W position = mulAdd(i, splatAs<W>(move), splatAs<W>(offset));
        i = i + splatAs<W>(static_cast<float>(W::width));
        W a, c;
        const W f = risingPair(env, min(max(position, zero), splatAs<W>(static_cast<float>(bands))), a, c);
        const W v = select(less(position, zero), zero, blend(a, c, f));
        const W factor = v / (loadAs<W>(env + b) + splatAs<W>(1e-30f));
        store(factors + b, factor);
        store(rows.power + b, loadAs<W>(rows.powerIn + b) * factor);
        if (rows.previous != nullptr)
        {
            // The complex row's lanes in the order its split loads give them, the factors alike
            // (one lane's order is its memory order).
            W re, im;
            loadSplit(rows.previousIn + 2 * b, re, im);
            W scale = factor;
            if constexpr (W::width > 1)
                scale = loadInSplitOrder(factors + b);
            storeSplit(rows.previous + 2 * b, re * scale, im * scale);
        }
    };
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    const std::size_t done = wholeVectors(n, bins);
    single = one::splat(static_cast<float>(done));
    oneByOne(done, n, bins);
}
