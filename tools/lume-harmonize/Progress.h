#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace lume::cli
{
/** A one-line progress bar redrawn in place on a terminal. It stays hidden
    for the first moment, so quick runs print nothing, and is redrawn at most
    ten times a second, and only when it changes. */
class ProgressBar
{
public:
    using Clock = std::function<double()>;                   // seconds
    using Output = std::function<void(const juce::String&)>; // raw text

    /** On stderr, shown only when stderr is a terminal. */
    explicit ProgressBar(const juce::String& label);
    ProgressBar(bool enabled, const juce::String& label, int width, Clock clock, Output output);
    ~ProgressBar();

    void update(double fraction);

    /** Removes the bar, if drawn, so that what follows starts a clean line. */
    void finish();

    /** The bar's text for a fraction, `width` columns at most. */
    static juce::String line(const juce::String& label, double fraction, int width);

    static constexpr double delaySeconds = 0.5;
    static constexpr double intervalSeconds = 0.1;

private:
    bool enabled;
    juce::String label;
    int width;
    Clock clock;
    Output output;
    double started;
    double lastDrawn = -1.0;
    juce::String shown;
    bool drawn = false;
};
} // namespace lume::cli
