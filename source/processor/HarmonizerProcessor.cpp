#include "processor/HarmonizerProcessor.h"

#include <cmath>

namespace
{
float peakToDb(float peak) noexcept
{
    return peak > 0.0f ? std::max(-100.0f, 20.0f * std::log10(peak)) : -100.0f;
}
} // namespace

HarmonizerProcessor::HarmonizerProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      tree(*this, nullptr, "LumeHarmonizer", layout()), params(lookUpHandles(tree))
{
    for (auto& v : voiceMeterDb)
        v = -100.0f;
    for (auto& v : voiceShift)
        v = 0.0f;
}

HarmonizerProcessor::~HarmonizerProcessor() = default;

HarmonizerProcessor::Handles HarmonizerProcessor::lookUpHandles(juce::AudioProcessorValueTreeState& t)
{
    auto get = [&t](const char* id) {
        auto* handle = t.getRawParameterValue(id);
        jassert(handle != nullptr);
        return handle;
    };
    return {get("bypass"), get("on1"),  get("on2"),  get("int1"),    get("int2"),     get("lvl1"),
            get("lvl2"),   get("pan1"), get("pan2"), get("deg1"),    get("deg2"),     get("key"),
            get("scale"),  get("formant"), get("humanize"), get("dry"), get("out")};
}

const juce::String HarmonizerProcessor::getName() const
{
    return "Lume Harmonizer";
}

void HarmonizerProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    const int n = std::max(1, maximumExpectedSamplesPerBlock);
    monoBuffer.setSize(1, n, false, false, false);
    voiceBuffer.setSize(2, n, false, false, false);
    tracker.prepare(sampleRate);
}

void HarmonizerProcessor::releaseResources() {}

void HarmonizerProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2)
        return;

    if (getTotalNumInputChannels() == 1 && n >= 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);

    if (n > monoBuffer.getNumSamples())
    {
        // The host broke its promise about the block size: allocate rather than fail.
        monoBuffer.setSize(1, n, false, false, false);
        voiceBuffer.setSize(2, n, false, false, false);
    }

    const float* left = buffer.getReadPointer(0);
    const float* right = buffer.getReadPointer(1);
    float* mono = monoBuffer.getWritePointer(0);
    float inputPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        mono[i] = (left[i] + right[i]) * 0.5f;
        inputPeak = std::max(inputPeak, std::abs(mono[i]));
    }

    if (tracker.process(mono, n))
        detectedNote = tracker.heldNote();

    float outputPeak = 0.0f;
    for (int i = 0; i < n; ++i)
        outputPeak = std::max({outputPeak, std::abs(left[i]), std::abs(right[i])});

    publishMeter(0, outputPeak, outputMeterDb);
    publishMeter(1, inputPeak, inputMeterDb);
    publishMeter(2, 0.0f, voiceMeterDb[0]);
    publishMeter(3, 0.0f, voiceMeterDb[1]);
}

void HarmonizerProcessor::publishMeter(int index, float peak, std::atomic<float>& published) noexcept
{
    auto& hold = meterHold[static_cast<size_t>(index)];
    hold = std::max(hold - 1.5f, peakToDb(peak));
    published = hold;
}

bool HarmonizerProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo() &&
           (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

double HarmonizerProcessor::getTailLengthSeconds() const
{
    return 0.2;
}

bool HarmonizerProcessor::acceptsMidi() const
{
    return false;
}

bool HarmonizerProcessor::producesMidi() const
{
    return false;
}

bool HarmonizerProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* HarmonizerProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

int HarmonizerProcessor::getNumPrograms()
{
    return 1;
}

int HarmonizerProcessor::getCurrentProgram()
{
    return 0;
}

void HarmonizerProcessor::setCurrentProgram(int) {}

const juce::String HarmonizerProcessor::getProgramName(int)
{
    return {};
}

void HarmonizerProcessor::changeProgramName(int, const juce::String&) {}
