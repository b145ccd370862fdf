#pragma once

#include <algorithm>
#include <vector>

namespace lume
{
/** A fixed delay of max(1, length) samples through a ring, so that a signal and what was
    computed from it a latency later line up. */
class SampleDelay
{
public:
    /** Sizes and clears the ring. */
    void prepare(int length)
    {
        ring.assign(static_cast<size_t>(std::max(1, length)), 0.0f);
        index = 0;
    }

    /** out[i] = the input `length` samples before in[i]; in and out must not overlap. */
    void process(const float* in, float* out, int n) noexcept
    {
        const int size = static_cast<int>(ring.size());
        for (int done = 0; done < n;)
        {
            const int run = std::min(n - done, size - index);
            std::copy_n(ring.data() + index, run, out + done);
            std::copy_n(in + done, run, ring.data() + index);
            done += run;
            index += run;
            if (index == size)
                index = 0;
        }
    }

private:
    std::vector<float> ring;
    int index = 0;
};
} // namespace lume
