/*
 * Sets up the harmonizer's engine and answers the host's questions about the plug-in. Construction
 * builds the parameter tree, then the table of raw value handles read from it. Preparation turns
 * the sample rate into a window and hop for the voices, whose resulting latency and kernel table
 * then configure the level matcher, pitch tracker and mixer. The remaining methods give fixed
 * answers, apart from the bypass parameter and the bus layout check.
 */
#include "processor/HarmonizerProcessor.h"

#include <cmath>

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
    // The scale table is built on first use; make that happen here, not on the
    // audio thread the first time a note is held.
    scaleNotes(0);
}

HarmonizerProcessor::~HarmonizerProcessor() = default;

// Looks each parameter up by its text ID once, so later reads need no string search. Entry i
// belongs to row i of the parameter table, and the pointers belong to the tree, which must outlive
// them.
HarmonizerProcessor::Handles HarmonizerProcessor::lookUpHandles(juce::AudioProcessorValueTreeState& t)
{
    Handles handles{};
    for (size_t i = 0; i < handles.size(); ++i)
    {
        handles[i] = t.getRawParameterValue(lume::parameterTable()[i].id);
        jassert(handles[i] != nullptr);
    }
    return handles;
}

// Makes the random parts repeatable while giving each generator its own seed: seed 5 gives the
// humanizer 5 and the voices 6 and 7.
void HarmonizerProcessor::setRandomSeeds(juce::int64 seed)
{
    humanizer.setSeed(seed);
    for (int v = 0; v < 2; ++v)
        voices.seedRandom(v, static_cast<std::uint64_t>(seed) + static_cast<std::uint64_t>(v) + 1);
}

const juce::String HarmonizerProcessor::getName() const
{
    return "Lume Harmonizer";
}

void HarmonizerProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate that is not finite or below 1 kHz is no rate the engine can run at: it runs at 48 kHz.
    sampleRate = std::isfinite(newSampleRate) && newSampleRate >= 1000.0 ? newSampleRate : 48000.0;

    // At 48 kHz this gives a window of 3360 samples and a hop of 840, a quarter of it. Each is
    // rounded separately, so at 44.1 kHz 3087 and 772 are not an exact multiple.
    const int window = static_cast<int>(std::round(0.07 * sampleRate));
    const int hop = static_cast<int>(std::round(0.0175 * sampleRate));
    voices.configure(window, hop);
    voices.restart();
    // Read after configure(), since the matcher and mixer below are prepared with this same delay.
    latency = voices.inputDelay() + voices.outputDelay();
    if (latency != getLatencySamples())
        setLatencySamples(latency);

    // A host announcing a block size of 0 still gets buffers of one sample.
    const int n = std::max(1, maximumExpectedSamplesPerBlock);
    monoBuffer.setSize(1, n, false, false, false);
    voiceBuffer.setSize(2, n, false, false, false);

    // Every loop of the engine runs from the table its voices were given.
    const wyvel::kernels::Table& kernels = voices.kernels();
    engineLoops = &lume::engine::following(kernels);
    humanizer.reset();
    matcher.prepare(latency, sampleRate);
    matcher.useKernels(*engineLoops);
    tracker.prepare(sampleRate, n);
    tracker.useKernels(kernels, *engineLoops);
    mixer.prepare(sampleRate, latency, handle(lume::Param::dry).load() > 0.5f);
    mixer.useKernels(*engineLoops);
}

void HarmonizerProcessor::releaseResources() {}

juce::AudioProcessorParameter* HarmonizerProcessor::getBypassParameter() const
{
    return lume::parameterOf(tree, lume::Param::bypass);
}

bool HarmonizerProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Mono or stereo may come in, but the output must be stereo, so mono to mono is refused.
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
