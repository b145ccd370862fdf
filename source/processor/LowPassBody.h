// The low-pass pair over a four-lane type `V` whose operations are in scope (EngineKernels.cpp
// and EngineKernelsAvx2.cpp include it once per target). The second section runs one sample
// behind the first, side by side in two lanes: lane 0 takes input sample i, lane 1 the first
// section's output i − 1. Each section does the operations of one filter alone, in its order.
// No include guard on purpose.

void lowPass(LowPassSections& f, const float* input, float* output, int n) noexcept
{
    if (n <= 0)
        return;
    auto first = [&f](float x) noexcept
    {
        const float y = (x * f.b0) + f.state1[0];
        f.state1[0] = (x * f.b1) - (y * f.a1) + f.state1[1];
        f.state1[1] = (x * f.b2) - (y * f.a2);
        return y;
    };

    float y = first(input[0]);
    const float start1[4] = {f.state1[0], f.state2[0], 0.0f, 0.0f}, start2[4] = {f.state1[1], f.state2[1], 0.0f, 0.0f};
    V s1 = load(start1), s2 = load(start2), out = splat(y);
    const V c0 = splat(f.b0), c1 = splat(f.b1), c2 = splat(f.b2), d1 = splat(f.a1), d2 = splat(f.a2);
    for (int i = 1; i < n; ++i)
    {
        const V u = shiftUp1(out, splat(input[i]));
        out = (u * c0) + s1;
        s1 = (u * c1) - (out * d1) + s2;
        s2 = (u * c2) - (out * d2);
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

    const float z = (y * f.b0) + f.state2[0];
    f.state2[0] = (y * f.b1) - (z * f.a1) + f.state2[1];
    f.state2[1] = (y * f.b2) - (z * f.a2);
    output[n - 1] = z;
}
