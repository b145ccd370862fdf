#include "editor/Readouts.h"

#include <cmath>

namespace lume
{
juce::String latencyText(int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    const auto number = ms < 10.0 ? juce::String(ms, 1) : juce::String(juce::roundToInt(ms));
    return "LATENCY " + number + " ms";
}

juce::String meterReadout(float reading, float range)
{
    // Rounding first and adding 0 turns a negative zero into a plain one, so a reading a hair under full scale
    // never shows "-0.0".
    const float tenths = std::round((reading - range) * 10.0f) / 10.0f + 0.0f;
    return juce::String(tenths, 1) + " dB";
}
} // namespace lume
