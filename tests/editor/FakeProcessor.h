/*
 * Supplies the processor that editor tests bind to, and a recorder for what a host would be told
 * about one parameter. Parameter changes go through the value tree state; processBlock reads the
 * gain from it, scales the audio and publishes the resulting peak for a meter to read from another
 * thread.
 */
#pragma once

#include "StubProcessor.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace lume::test
{
/** A processor with a few parameters of each kind the editor distinguishes, and a published output level. */
class FakeProcessor : public lume::test::StubProcessor
{
public:
    FakeProcessor()
        : lume::test::StubProcessor(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::stereo())
                                        .withOutput("Out", juce::AudioChannelSet::stereo())),
          state(*this, nullptr, "Fake", layout())
    {
    }

    // Static because the constructor calls it while the members are still being initialised. The
    // IDs here are the ones tests use in their layouts and lookups.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using Choice = juce::AudioParameterChoice;
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"bypass", 1}, "Bypass", false));
        // Starts at index 1, so the voice is on in a fresh processor.
        l.add(std::make_unique<Choice>(juce::ParameterID{"on", 1}, "Voice", juce::StringArray{"Off", "On"}, 1));
        l.add(
            std::make_unique<Choice>(juce::ParameterID{"tri", 1}, "Mode", juce::StringArray{"Off", "Low", "High"}, 0));
        l.add(std::make_unique<Choice>(juce::ParameterID{"seq", 1}, "Shape", juce::StringArray{"Sine", "Saw", "Pulse"},
                                       0));
        l.add(std::make_unique<Choice>(juce::ParameterID{"list", 1}, "Key", juce::StringArray{"C", "D", "E", "F", "G"},
                                       2));
        l.add(std::make_unique<Choice>(juce::ParameterID{"side", 1}, "Side", juce::StringArray{"Active", "Bypass"}, 0));
        // The texts run opposite to those of "on": index 0 reads "On".
        l.add(std::make_unique<Choice>(juce::ParameterID{"mute", 1}, "Mute", juce::StringArray{"On", "Off"}, 0));
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"gain", 1}, "Gain",
                                                          juce::NormalisableRange<float>(-24.0f, 24.0f), 0.0f));
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"amount", 1}, "Amount",
                                                          juce::NormalisableRange<float>(0.0f, 1.0f), 0.25f));
        l.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{"steps", 1}, "Steps", -12, 12, 0));
        return l;
    }

    const juce::String getName() const override { return "Fake"; }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Read once, so the whole block gets one gain even if automation moves the parameter
        // meanwhile.
        const float gainDb = gain->load();
        buffer.applyGain(juce::Decibels::decibelsToGain(gainDb));
        const float peak = buffer.getMagnitude(0, buffer.getNumSamples());
        // The highest peak of all channels, in decibels: 0.5 gives about -6, and silence gives the
        // floor of -100 instead of minus infinity.
        outputMeterDb.store(juce::Decibels::gainToDecibels(peak, -100.0f));
    }

    /** Sets a parameter to a normalised value as the host would. */
    void set(const juce::String& id, float normalised) { state.getParameter(id)->setValueNotifyingHost(normalised); }

    /** A parameter's value in its own range. */
    float value(const juce::String& id) const
    {
        // The id must be one declared in layout(), since getParameter returns null for others. A
        // stored 0.5 for "gain" comes back as -24 + 0.5 x 48 = 0 dB.
        auto* p = state.getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    // Must stay declared before `gain`, whose initialiser asks it for the pointer.
    juce::AudioProcessorValueTreeState state;
    std::atomic<float>* gain = state.getRawParameterValue("gain");
    // Atomic because processBlock writes it on the audio thread while an editor's level source may
    // read it on the message thread.
    std::atomic<float> outputMeterDb{-100.0f};
};

/** Records the begin/value/end calls that reach one parameter, as a host would see them. */
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    // Listens from construction to destruction, so the parameter must outlive the log.
    explicit GestureLog(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureLog() override { parameter.removeListener(this); }

    // In order of arrival, for example "begin", "value 0.500", "end". Values are normalised, not
    // in the parameter's own range.
    std::vector<juce::String> events;

private:
    void parameterValueChanged(int, float value) override { events.push_back("value " + juce::String(value, 3)); }
    void parameterGestureChanged(int, bool starting) override { events.push_back(starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
};
} // namespace lume::test
