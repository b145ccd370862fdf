/*
 * Formats the harmony screen's values without keeping state: names come from HarmonizerProcessor's
 * tables, and degree, key and scale are clamped to them, so a stray index still gives text.
 */
#include "processor/HarmonyScreenText.h"

#include "processor/HarmonizerProcessor.h"

#include <cmath>

namespace lume::screen
{
juce::String panText(float pan)
{
    if (!(std::abs(pan) >= 5.0f)) // NaN reads as centre
        return "C";
    return juce::String(pan < 0.0f ? "L" : "R") + juce::String(juce::roundToInt(std::abs(pan)));
}

juce::String voiceDescription(bool scaleMode, int degree, int shift)
{
    if (!scaleMode)
        return HarmonizerProcessor::intervalName(shift);
    const auto names = HarmonizerProcessor::degreeNames();
    const auto name = names[juce::jlimit(0, names.size() - 1, degree)];
    // The number brings its own minus sign, so only a positive shift needs a sign added; zero
    // shows as "(0)".
    return name + " (" + (shift > 0 ? "+" : "") + juce::String(shift) + ")";
}

juce::String voiceText(int voiceNumber, bool on, const juce::String& description, const juce::String& pan)
{
    const auto head = "V" + juce::String(voiceNumber) + "  ";
    return on ? head + description + "  " + pan : head + "OFF";
}

juce::String noteName(int note)
{
    if (note < 0)
        return "--";
    // 57 gives index 9, "A", and octave 57 / 12 - 1 = 3; a negative note would index below the
    // table.
    return HarmonizerProcessor::keyNames()[note % 12] + juce::String(note / 12 - 1);
}

juce::String statusText(int scale, int key, int note)
{
    juce::String left = "CHROMATIC";
    if (scale >= 1)
    {
        const auto scales = HarmonizerProcessor::scaleNames();
        left = HarmonizerProcessor::keyNames()[juce::jlimit(0, 11, key)] + " " +
               scales[juce::jlimit(0, scales.size() - 1, scale)].toUpperCase();
    }
    return left + "   -   " + noteName(note);
}

float levelBarHeight(float db, float gridHeight)
{
    const float f = (db + 50.0f) / 44.0f;
    // Negated so that NaN, which fails every ordered comparison, lands here too; -28 dB passes
    // with f = 0.5, giving 57.5 % of the grid.
    if (!(f >= 0.0f))
        return gridHeight * 0.15f;
    return gridHeight * (0.15f + 0.85f * std::min(f, 1.0f));
}
} // namespace lume::screen
