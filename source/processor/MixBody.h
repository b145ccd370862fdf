// The voice mix of samples [from, to) of a piece, written once over a lane type `V` whose
// operations are in scope: the engine's tables include it for the four-lane run of a piece and
// VoiceMixer.cpp once more with one lane for its tail, so both run the same operations in the
// same order. No include
// guard on purpose. peaks = {output, voice 1, voice 2} are raised, never lowered.

[[gnu::always_inline]] inline void mix(const MixPiece& p, int from, int to, std::array<float, 3>& peaks) noexcept
{
    constexpr int width = V::width;
    constexpr int size = HumanizeLines::size;
    static_assert(width <= HumanizeLines::overhang, "reads of a whole delay run past no line's end");
    alignas(16) static constexpr float steps[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    const V iota = load(steps), sizeSplat = splat(static_cast<float>(size)), gain = splat(p.outputGain);
    const V zero = splat(0.0f);
    const V whole[2] = {splat(static_cast<float>(p.wholeDelay[0])), splat(static_cast<float>(p.wholeDelay[1]))};
    auto magnitude = [&](V x) noexcept { return max(x, zero - x); };
    V outputPeak = zero, voicePeak[2] = {zero, zero};

    for (int i = from; i < to; i += width)
    {
        const int w = (p.lineIndex + i) & HumanizeLines::mask;
        if constexpr (width == 1)
            if (p.writeEach)
                for (size_t v = 0; v < 2; ++v)
                    p.lines->writeSample(v, w, p.voice[v][i]);
        V position = splat(static_cast<float>(w)) + iota;
        if (w > size - width)
            position = select(less(position, sizeSplat), position, position - sizeSplat);

        const V dl = load(p.dry[0] + i), dr = load(p.dry[1] + i);
        const V q = load(p.dryGain + i);
        V l = dl * q, r = dr * q;
        for (size_t v = 0; v < 2; ++v)
        {
            const float* line = p.line[v];
            const V read = position - load(p.delay[v] + i);
            V a, b, fraction;
            if (p.wholeDelay[v] >= 0)
            {
                // Every read lands the same whole number of samples back: neighbours load at once.
                const float* at = line + w - p.wholeDelay[v];
                fraction = read - (position - whole[v]);
                a = load(at);
                b = load(at + 1);
            }
            else
            {
                std::int32_t j[width];
                fraction = floorParts(read, j);
                a = gather(line, j);
                b = gather(line + 1, j);
            }
            const V x = (a + fraction * (b - a)) * load(p.level[v] + i);
            voicePeak[v] = max(magnitude(x), voicePeak[v]);
            l = l + x * load(p.panLeft[v] + i);
            r = r + x * load(p.panRight[v] + i);
        }
        if (p.bypass)
        {
            l = dl;
            r = dr;
        }
        else
        {
            l = l * gain;
            r = r * gain;
        }
        store(p.outLeft + i, l);
        store(p.outRight + i, r);
        outputPeak = max(max(magnitude(l), magnitude(r)), outputPeak);
    }

    auto largest = [](V x) noexcept
    {
        float lanes[width];
        store(lanes, x);
        float m = lanes[0];
        for (int k = 1; k < width; ++k)
            m = std::max(m, lanes[k]);
        return m;
    };
    peaks[0] = std::max(peaks[0], largest(outputPeak));
    peaks[1] = std::max(peaks[1], largest(voicePeak[0]));
    peaks[2] = std::max(peaks[2], largest(voicePeak[1]));
}
