// The low-pass pair over a four-lane type `V` whose operations are in scope (EngineKernels.cpp
// and EngineKernelsAvx2.cpp include it once per target). The second section runs one sample
// behind the first, side by side in two lanes: lane 0 takes input sample i, lane 1 the first
// section's output i − 1. Each section does the operations of one filter alone, in its order.
// No include guard on purpose.

// One step of a section in transposed direct form II, for one sample (T a float) or a vector of
// them: y = b0·x + s1, s1 = b1·x − a1·y + s2, s2 = b2·x − a2·y.
template <typename T>
inline T sectionStep(T x, T& s1, T& s2, T b0, T b1, T b2, T a1, T a2) noexcept
{
    const T y = (x * b0) + s1;
    s1 = (x * b1) - (y * a1) + s2;
    s2 = (x * b2) - (y * a2);
    return y;
}

void lowPass(LowPassSections& f, const float* input, float* output, int n) noexcept
{
    if (n <= 0)
        return;
    float y = sectionStep(input[0], f.state1[0], f.state1[1], f.b0, f.b1, f.b2, f.a1, f.a2);
    const float start1[4] = {f.state1[0], f.state2[0], 0.0f, 0.0f}, start2[4] = {f.state1[1], f.state2[1], 0.0f, 0.0f};
    V s1 = load(start1), s2 = load(start2), out = splat(y);
    const V c0 = splat(f.b0), c1 = splat(f.b1), c2 = splat(f.b2), d1 = splat(f.a1), d2 = splat(f.a2);
    for (int i = 1; i < n; ++i)
    {
        out = sectionStep(shiftUp1(out, splat(input[i])), s1, s2, c0, c1, c2, d1, d2);
        float lanes[4];
        store(lanes, out);
        output[i - 1] = lanes[1];
    }
    float lanes[4];
    store(lanes, out);
    y = lanes[0];
    store(lanes, s1);
    f.state1[0] = lanes[0];
    f.state2[0] = lanes[1];
    store(lanes, s2);
    f.state1[1] = lanes[0];
    f.state2[1] = lanes[1];
    output[n - 1] = sectionStep(y, f.state2[0], f.state2[1], f.b0, f.b1, f.b2, f.a1, f.a2);
}
