/*
 * Declares the parameters the host and the editor see, with their ids, ranges, steps and defaults.
 * Small helpers build the choice and float kinds, and a loop creates the same five controls for
 * each of the two voices, with the voice's digit added to id and name. The lists for key, scale
 * and degree come from the same functions that supply the display names, so a choice's index
 * matches its place there.
 */
#include "processor/HarmonizerProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::AudioParameterFloatAttributes labelled(const juce::String& label)
{
    return juce::AudioParameterFloatAttributes().withLabel(label);
}

// Intervals read "+4", "0", "-5": the sign tells the direction at a glance.
juce::String intervalText(int value, int)
{
    return value > 0 ? "+" + juce::String(value) : juce::String(value);
}

void addChoice(Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& items,
               int defaultIndex)
{
    // The 1 is JUCE's version hint for the parameter. The value of a choice is its index, so
    // reordering the items changes what a saved setting means.
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, name, items, defaultIndex));
}

void addFloat(Layout& layout, const juce::String& id, const juce::String& name, float low, float high, float step,
              float defaultValue, const juce::String& label)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, name,
                                                           juce::NormalisableRange<float>(low, high, step),
                                                           defaultValue, labelled(label)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout HarmonizerProcessor::layout()
{
    Layout layout;
    const juce::StringArray offOn{"Off", "On"};

    addChoice(layout, "bypass", "Bypass", {"Active", "Bypass"}, 0);

    struct VoiceDefaults
    {
        int interval;
        int degree;
        float pan;
    };
    // Voice 1 starts a third up on the left, voice 2 a fifth up on the right: 4 and 7 are
    // semitones, while 9 and 11 are places in degreeNames(), "+3rd" and "+5th".
    const VoiceDefaults defaults[2] = {{4, 9, -50.0f}, {7, 11, 50.0f}};
    for (int n = 1; n <= 2; ++n)
    {
        const auto& d = defaults[n - 1];
        const juce::String digit(n);
        addChoice(layout, "on" + digit, "Voice " + digit, offOn, 1);
        // Two octaves either way, the widest interval intervalName() has a name for.
        layout.add(std::make_unique<juce::AudioParameterInt>(
            juce::ParameterID{"int" + digit, 1}, "Interval " + digit, -24, 24, d.interval,
            juce::AudioParameterIntAttributes().withStringFromValueFunction(intervalText)));
        addChoice(layout, "deg" + digit, "Harmony " + digit, degreeNames(), d.degree);
        addFloat(layout, "lvl" + digit, "Level " + digit, -24.0f, 6.0f, 0.1f, -6.0f, "dB");
        addFloat(layout, "pan" + digit, "Pan " + digit, -100.0f, 100.0f, 1.0f, d.pan, "%");
    }

    addChoice(layout, "key", "Key", keyNames(), 0);
    // Index 1 is "Major", so with key 0 the default is C major.
    addChoice(layout, "scale", "Scale", scaleNames(), 1);
    addChoice(layout, "formant", "Formant", {"Natural", "Shift"}, 0);
    addFloat(layout, "humanize", "Humanize", 0.0f, 100.0f, 1.0f, 30.0f, "%");
    addChoice(layout, "dry", "Dry", offOn, 1);
    addFloat(layout, "out", "Output", -24.0f, 12.0f, 0.1f, 0.0f, "dB");
    return layout;
}
