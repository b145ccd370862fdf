#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace lume
{
/** `count` linear ramps that move each parameter change over a fixed time, laid out one piece
    of up to `length` samples at a time as rows a vector loop reads. A ramp at rest is a
    constant, written into its row once and left there from piece to piece until it changes. */
template <std::size_t count, int length>
class RampBank
{
public:
    /** Every ramp takes `steps` samples to move; it starts at `start[r]`, at rest. */
    void prepare(int steps, const std::array<float, count>& start) noexcept
    {
        for (std::size_t r = 0; r < count; ++r)
        {
            ramps[r].reset(steps);
            ramps[r].setCurrentAndTargetValue(start[r]);
        }
        laidOut.fill(nothingLaidOut);
    }

    void setTarget(std::size_t r, float value) noexcept { ramps[r].setTargetValue(value); }
    float target(std::size_t r) const noexcept { return ramps[r].getTargetValue(); }

    /** Advances every ramp by n ≤ length samples and fills the first n values of each row. */
    void layOut(int n) noexcept
    {
        for (std::size_t r = 0; r < count; ++r)
        {
            auto& ramp = ramps[r];
            auto& row = rows[r];
            if (ramp.isSmoothing())
            {
                for (int i = 0; i < n; ++i)
                    row[static_cast<std::size_t>(i)] = ramp.getNextValue();
                laidOut[r] = nothingLaidOut;
                continue;
            }
            const float value = ramp.getTargetValue();
            const auto bits = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value));
            if (laidOut[r] != bits)
            {
                row.fill(value);
                laidOut[r] = bits;
            }
        }
    }

    /** Ramp r's values over the piece laid out last. */
    const float* row(std::size_t r) const noexcept { return rows[r].data(); }

    /** True when ramp r held one value over the whole piece laid out last. */
    bool atRest(std::size_t r) const noexcept { return laidOut[r] != nothingLaidOut; }

private:
    // No row holds this: float bits fill only the low 32.
    static constexpr std::uint64_t nothingLaidOut = ~std::uint64_t{0};

    std::array<juce::SmoothedValue<float>, count> ramps;
    alignas(16) std::array<std::array<float, length>, count> rows{};
    std::array<std::uint64_t, count> laidOut{};
};
} // namespace lume
