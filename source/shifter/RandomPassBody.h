// The random-offset phase pass's terms that need no finished bin (Kernels.h's randomPassTerms),
// written once over a lane type. Included like PhaseBodies.h, after it, inside each target's
// namespace; no include guard on purpose, and it includes nothing.
//
// The pass runs on the first block after a restart or a long silence, whose phases every later
// block continues: its arithmetic rounds alike on every table (no multiply-add fuses here), so
// the first block's output is the same bit for bit wherever it runs.

std::size_t randomPassTerms(const wyvel::kernels::RandomPassJob& job) noexcept
{
    constexpr int w = V::width;
    const V low = splat(job.low), high = splat(job.high), steps = splat(static_cast<float>(job.step));
    // The current spectrum at `position`, clamped into the padding (max first: NaN becomes low).
    const auto look = [&](V position, V& re, V& im)
    {
        Bins lo;
        const V f = floorBins(min(max(position, low), high), lo);
        V ar, ai, br, bi;
        gatherComplexPairs(job.current, lo, ar, ai, br, bi);
        re = ar + (br - ar) * f;
        im = ai + (bi - ai) * f;
    };
    // out[j]·current(map[j] − offset)·conj(source[j]) for the bins j from `at`.
    const auto upperTerm = [&](std::size_t at, V offset, V& re, V& im)
    {
        V map, slope, lr, li, orr, oi, xr, xi, pr, pi;
        loadSplit(job.map + 2 * at, map, slope);
        look(map - offset, lr, li);
        loadSplit(job.out + 2 * at, orr, oi);
        wyvel::linear::complexProduct<false, V, false>(orr, oi, lr, li, xr, xi);
        loadSplit(job.sources + 2 * at, pr, pi);
        wyvel::linear::complexProduct<true, V, false>(xr, xi, pr, pi, re, im);
    };
    const auto up = static_cast<std::size_t>(job.step);
    int i = job.first;
    for (; i + w <= job.end; i += w)
    {
        const auto at = static_cast<std::size_t>(i);
        V sr, si, map, slope, lr, li, xr, xi, yr, yi;
        loadSplit(job.sources + 2 * at, sr, si);
        loadSplit(job.map + 2 * at, map, slope);
        const V lower = loadInSplitOrder(job.lowerOffsets + at), higher = loadInSplitOrder(job.upperOffsets + at);
        look(map - lower, lr, li);
        wyvel::linear::complexProduct<true, V, false>(sr, si, lr, li, xr, xi);
        storeSplit(job.near + 2 * at, xr, xi);
        look(map - lower * steps, lr, li);
        wyvel::linear::complexProduct<true, V, false>(sr, si, lr, li, xr, xi);
        storeSplit(job.far + 2 * at, xr, xi);
        upperTerm(at + 1, higher, xr, xi);
        upperTerm(at + up, higher * steps, yr, yi);
        storeSplit(job.upper + 2 * at, xr + yr, xi + yi);
    }
    return static_cast<std::size_t>(i);
}
