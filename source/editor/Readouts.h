#pragma once

#include <juce_core/juce_core.h>

namespace lume
{
/** The header's latency text: "ZERO LATENCY" for no latency, else "LATENCY " and the milliseconds, with one
    decimal below 10 ms and rounded to a whole number from 10 ms on. A sample rate of 0 counts as 0 ms. */
juce::String latencyText(int latencySamples, double sampleRate);

/** The meter's value readout for a reading on the scale 0..range, where the full scale stands for 0 dB: the
    reading minus the range, with one decimal, then " dB" (a reading of 48 on a range of 60 gives "-12.0 dB"). */
juce::String meterReadout(float reading, float range);
} // namespace lume
