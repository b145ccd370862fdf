#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace lume
{
/** The two voices' humanize delay lines, written a piece ahead of the reads or one sample at a
    time. Each is stored twice in a row and then its first `overhang` values once more, so that
    a read at any position p in [−size, size), and up to `overhang` reads onward from it, land
    in one array without wrapping: middle(v)[p] is position p mod size. */
class HumanizeLines
{
public:
    static constexpr int size = 4096;
    static constexpr int mask = size - 1;
    static constexpr int overhang = 4;
    static_assert((size & mask) == 0, "positions wrap with a mask");

    void prepare()
    {
        for (auto& line : lines)
            line.assign(2 * size + overhang, 0.0f);
    }

    /** Writes voices[v][i] at position (at + i) mod size, for i < n and both voices. */
    void write(const float* const* voices, int at, int n) noexcept
    {
        for (size_t v = 0; v < lines.size(); ++v)
        {
            float* line = lines[v].data();
            for (int done = 0; done < n;)
            {
                const int w = (at + done) & mask;
                const int run = std::min(n - done, size - w);
                std::copy_n(voices[v] + done, run, line + w);
                std::copy_n(voices[v] + done, run, line + w + size);
                if (w < overhang)
                    std::copy_n(voices[v] + done, std::min(run, overhang - w), line + w + 2 * size);
                done += run;
            }
        }
    }

    /** Writes x at position w (0 ≤ w < size) of voice v's line. */
    void writeSample(size_t v, int w, float x) noexcept
    {
        float* line = lines[v].data();
        line[w] = line[w + size] = x;
        if (w < overhang)
            line[w + 2 * size] = x;
    }

    const float* middle(size_t v) const noexcept { return lines[v].data() + size; }

private:
    std::array<std::vector<float>, 2> lines;
};
} // namespace lume
