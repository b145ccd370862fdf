// The block's mono sum, (left + right)·½, and its peak, written once over a lane type `V` whose
// operations are in scope: the engine's tables include it for whole groups of four samples and
// ProcessBlock.cpp once more with one lane for the rest. No include guard on purpose.

[[gnu::always_inline]] inline int monoSumFrom(int from, const float* left, const float* right, float* mono, int n,
                                              float& peak) noexcept
{
    constexpr int width = V::width;
    const V half = splat(0.5f), zero = splat(0.0f);
    V peaks = zero;
    int i = from;
    for (; i + width <= n; i += width)
    {
        const V m = (load(left + i) + load(right + i)) * half;
        store(mono + i, m);
        peaks = max(max(m, zero - m), peaks);
    }
    float lanes[width];
    store(lanes, peaks);
    for (const float lane : lanes)
        peak = std::max(peak, lane);
    return i;
}

inline int monoSum(const float* left, const float* right, float* mono, int n, float& peak) noexcept
{
    return monoSumFrom(0, left, right, mono, n, peak);
}
