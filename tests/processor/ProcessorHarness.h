#pragma once

#include "Cents.h"
#include "Signals.h"
#include "processor/HarmonizerProcessor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lume::test
{
/** Sets parameters by ID in their own units, as a host or the editor would. */
using Settings = std::vector<std::pair<const char*, float>>;

inline void set(HarmonizerProcessor& p, const Settings& values)
{
    for (const auto& [id, value] : values)
    {
        auto* param = p.tree.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(value));
    }
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs a prepared processor over a mono input given on both channels, block
    by block. */
inline Stereo render(HarmonizerProcessor& p, const std::vector<float>& input, int block = 512)
{
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(input.size() - start, static_cast<size_t>(block)));
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            std::copy_n(input.data() + start, n, view.getWritePointer(c));
        p.processBlock(view, midi);
        std::copy_n(view.getReadPointer(0), n, out.left.data() + start);
        std::copy_n(view.getReadPointer(1), n, out.right.data() + start);
    }
    return out;
}

/** A processor prepared at `rate` with reproducible random seeds. */
struct Prepared
{
    HarmonizerProcessor processor;

    explicit Prepared(double rate = 48000.0, int block = 512, const Settings& values = {})
    {
        set(processor, values);
        processor.setRandomSeeds(1234);
        processor.prepareToPlay(rate, block);
    }
};

/** Median of the dominant frequency over windows of the steady part. */
inline double medianFrequency(const std::vector<float>& x, double rate, std::size_t from, std::size_t to,
                              std::size_t window = 8192)
{
    std::vector<double> estimates;
    for (std::size_t start = from; start + window <= to; start += window / 2)
        estimates.push_back(dominantFrequency(x, rate, start, window));
    if (estimates.empty())
        return 0.0;
    std::nth_element(estimates.begin(), estimates.begin() + static_cast<long>(estimates.size() / 2), estimates.end());
    return estimates[estimates.size() / 2];
}

} // namespace lume::test

namespace lume::test
{
/** Time (in samples) of the energy centroid of x. */
inline double energyCentroid(const std::vector<float>& x)
{
    double weighted = 0.0, total = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double e = static_cast<double>(x[i]) * x[i];
        weighted += e * static_cast<double>(i);
        total += e;
    }
    return total > 0.0 ? weighted / total : 0.0;
}
} // namespace lume::test
