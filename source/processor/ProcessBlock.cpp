#include "processor/HarmonizerProcessor.h"

#include "shifter/Lanes.h"

#include <cmath>

namespace
{
float peakToDb(float peak) noexcept
{
    return peak > 0.0f ? std::max(-100.0f, 20.0f * std::log10(peak)) : -100.0f;
}

int rounded(float value) noexcept
{
    return static_cast<int>(std::nearbyint(value));
}

// Silences NaN and infinity in the host's buffer: one cheap pass proves the common
// case, every sample finite.
void sanitise(juce::AudioBuffer<float>& buffer, int channels, int n, const wyvel::kernels::Table& loops) noexcept
{
    const auto count = static_cast<std::size_t>(std::max(n, 0));
    for (int c = 0; c < channels; ++c)
    {
        float* x = buffer.getWritePointer(c);
        if (!loops.allFinite(x, count))
            loops.finiteOrZero(x, x, count);
    }
}

// The mono sum's last samples, the table's whole groups of four done.
namespace one
{
using namespace wyvel::linear::lanes::one;
using V = F1;
#include "processor/MonoBody.h"
} // namespace one
} // namespace

void HarmonizerProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render(buffer, false);
}

void HarmonizerProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's own bypass must keep the track where it is: output the input
    // delayed by the reported latency, as the "bypass" parameter does, and keep
    // the engine running so that switching back is seamless.
    render(buffer, true);
}

HarmonizerProcessor::BlockSettings HarmonizerProcessor::readSettings() const noexcept
{
    using lume::Param;
    const auto& table = lume::parameterTable();
    // A host may hand us NaN through automation; the parameter's default stands in then.
    auto value = [&](Param p)
    {
        const float v = handle(p).load();
        return std::isfinite(v) ? v : table[static_cast<size_t>(p)].defaultValue;
    };
    auto isOn = [&](Param p) { return value(p) > 0.5f; };
    auto whole = [&](Param p)
    {
        const auto& info = table[static_cast<size_t>(p)];
        return juce::jlimit(static_cast<int>(info.low), static_cast<int>(info.high), rounded(value(p)));
    };
    auto inRange = [&](Param p)
    {
        const auto& info = table[static_cast<size_t>(p)];
        return juce::jlimit(info.low, info.high, value(p));
    };

    BlockSettings s;
    s.bypass = isOn(Param::bypass);
    s.keepFormants = value(Param::formant) < 0.5f;
    s.humanize = juce::jlimit(0.0f, 1.0f, value(Param::humanize) * 0.01f);
    s.dryOn = isOn(Param::dry);
    s.key = whole(Param::key);
    s.scale = whole(Param::scale);
    for (size_t v = 0; v < 2; ++v)
    {
        const auto& voice = lume::voiceParams[v];
        s.on[v] = isOn(voice.on);
        s.interval[v] = whole(voice.interval);
        s.degree[v] = whole(voice.degree);
        s.levelDb[v] = value(voice.level);
        s.pan[v] = inRange(voice.pan);
    }
    s.outDb = value(Param::out);
    return s;
}

void HarmonizerProcessor::render(juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || latency <= 0)
    {
        // Not prepared, or a host that gives fewer channels than we declared:
        // leave its audio alone rather than touch memory we do not have.
        return;
    }

    if (getTotalNumInputChannels() == 1 && n >= 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);
    sanitise(buffer, 2, n, voices.kernels());

    if (n > monoBuffer.getNumSamples())
    {
        // The host broke its promise about the block size: allocate rather than fail.
        monoBuffer.setSize(1, n, false, false, true);
        voiceBuffer.setSize(2, n, false, false, true);
    }

    const auto settings = readSettings();
    const float* left = buffer.getReadPointer(0);
    const float* right = buffer.getReadPointer(1);
    float* mono = monoBuffer.getWritePointer(0);
    float inputPeak = 0.0f;
    one::monoSumFrom(engineLoops->monoSum(left, right, mono, n, inputPeak), left, right, mono, n, inputPeak);

    // The voices take a new shift, and the drift a new step, only where the tracker analyses:
    // at samples fixed in the audio, so the harmony is the same however the host cuts blocks.
    for (int start = 0; start < n;)
    {
        const int length = std::min(n - start, tracker.samplesUntilAnalysis());
        renderVoices(settings, start, length);
        if (tracker.process(mono + start, length))
        {
            detectedNote = tracker.heldNote();
            humanizer.advance(tracker.analysisPeriod(), sampleRate);
        }
        start += length;
    }
    matcher.process(mono, voiceBuffer.getWritePointer(0), voiceBuffer.getWritePointer(1), n);

    const float outputGain = settings.outDb > -100.0f ? std::pow(10.0f, settings.outDb / 20.0f) : 0.0f;
    mixer.setTargets(mixTargets(settings));

    std::array<float, 3> peaks{}; // output, voice 1, voice 2
    mixer.process(buffer.getWritePointer(0), buffer.getWritePointer(1), voiceBuffer.getReadPointer(0),
                  voiceBuffer.getReadPointer(1), n, settings.bypass || forceBypass, outputGain, peaks);

    publishMeter(0, peaks[0], outputMeterDb);
    publishMeter(1, inputPeak, inputMeterDb);
    publishMeter(2, peaks[1], voiceMeterDb[0]);
    publishMeter(3, peaks[2], voiceMeterDb[1]);
}

void HarmonizerProcessor::renderVoices(const BlockSettings& settings, int start, int length) noexcept
{
    for (int v = 0; v < 2; ++v)
    {
        voices.setPitchRatio(v, voiceRatio(v, settings));
        voices.setFormantRatio(v, 1.0f, settings.keepFormants);
    }
    voices.process(monoBuffer.getReadPointer(0, start), voiceBuffer.getWritePointer(0, start),
                   voiceBuffer.getWritePointer(1, start), length);
}

float HarmonizerProcessor::voiceRatio(int voice, const BlockSettings& settings) noexcept
{
    const auto v = static_cast<size_t>(voice);
    float shift = static_cast<float>(settings.interval[v]);
    if (settings.scale >= 1)
    {
        const int held = tracker.heldNote();
        if (held < 0)
            shift = lastShift[v];
        else
        {
            auto& memo = shiftMemo[v];
            if (memo.note != held || memo.key != settings.key || memo.scale != settings.scale ||
                memo.degree != settings.degree[v])
                memo = {held, settings.key, settings.scale, settings.degree[v],
                        static_cast<float>(harmonyShift(held, settings.key, settings.scale, settings.degree[v]))};
            shift = memo.shift;
            lastShift[v] = shift;
        }
    }
    voiceShift[v] = shift;

    const float drift = humanizer.drift(voice);
    return std::exp2((shift + drift * settings.humanize * 0.09f) / 12.0f);
}

lume::VoiceMixer::Targets HarmonizerProcessor::mixTargets(const BlockSettings& settings) const noexcept
{
    lume::VoiceMixer::Targets t;
    t.dryOn = settings.dryOn;
    const float delayShare[2] = {0.011f, 0.019f};
    for (size_t v = 0; v < 2; ++v)
    {
        const bool audible = settings.on[v] && settings.levelDb[v] > -100.0f;
        t.level[v] = audible ? std::pow(10.0f, settings.levelDb[v] / 20.0f) : 0.0f;
        const float angle = (settings.pan[v] * 0.01f + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        t.panLeft[v] = std::cos(angle) * juce::MathConstants<float>::sqrt2;
        t.panRight[v] = std::sin(angle) * juce::MathConstants<float>::sqrt2;
        // At extreme host rates the humanize delay would outgrow its line; the mixer caps it.
        t.delay[v] = static_cast<float>(sampleRate) * settings.humanize * delayShare[v];
    }
    return t;
}

void HarmonizerProcessor::publishMeter(int index, float peak, std::atomic<float>& published) noexcept
{
    auto& hold = meterHold[static_cast<size_t>(index)];
    hold = std::max(hold - 1.5f, peakToDb(peak));
    published = hold;
}
