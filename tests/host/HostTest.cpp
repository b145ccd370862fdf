#include "AllocationGuard.h"
#include "PluginHost.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace lume::host
{
// Names the format in test listings.
void PrintTo(Format format, std::ostream* out)
{
    *out << formatName(format);
}
} // namespace lume::host

// What a host sees of the built plug-in, through the same JUCE hosting code a
// JUCE-based DAW runs, for each format we ship.
namespace
{
using lume::host::Format;

struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* defaultText; // as the plug-in renders it
    const char* label;
    bool isChoice;
    float other;           // a non-default value the state test stores
    const char* otherText; // and how the plug-in renders that
};

// The seventeen parameters in the order the plug-in declares them.
const std::vector<ParameterRow>& parameterTable()
{
    static const std::vector<ParameterRow> rows = {
        {"bypass", "Bypass", 0, 1, 0, "Active", "", true, 1, "Bypass"},
        {"on1", "Voice 1", 0, 1, 1, "On", "", true, 0, "Off"},
        {"int1", "Interval 1", -24, 24, 4, "+4", "", false, -5, "-5"},
        {"deg1", "Harmony 1", 0, 15, 9, "+3rd", "", true, 12, "+6th"},
        {"lvl1", "Level 1", -24, 6, -6, "-6.0", "dB", false, -12.3f, "-12.3"},
        {"pan1", "Pan 1", -100, 100, -50, "-50", "%", false, 20, "20"},
        {"on2", "Voice 2", 0, 1, 1, "On", "", true, 0, "Off"},
        {"int2", "Interval 2", -24, 24, 7, "+7", "", false, 0, "0"},
        {"deg2", "Harmony 2", 0, 15, 11, "+5th", "", true, 0, "-Octave"},
        {"lvl2", "Level 2", -24, 6, -6, "-6.0", "dB", false, 6, "6.0"},
        {"pan2", "Pan 2", -100, 100, 50, "50", "%", false, -100, "-100"},
        {"key", "Key", 0, 11, 0, "C", "", true, 4, "E"},
        {"scale", "Scale", 0, 8, 1, "Major", "", true, 2, "Minor"},
        {"formant", "Formant", 0, 1, 0, "Natural", "", true, 1, "Shift"},
        {"humanize", "Humanize", 0, 100, 30, "30", "%", false, 75, "75"},
        {"dry", "Dry", 0, 1, 1, "On", "", true, 0, "Off"},
        {"out", "Output", -24, 12, 0, "0.0", "dB", false, 3.5f, "3.5"},
    };
    return rows;
}

float normalised(const ParameterRow& row, float value)
{
    return (value - row.minimum) / (row.maximum - row.minimum);
}

// The order in which the host lists our parameters. LV2 carries no order for
// patch parameters, and JUCE's LV2 host sorts them by URI; VST3 keeps ours.
std::vector<ParameterRow> hostOrder(Format format)
{
    auto rows = parameterTable();
    if (format == Format::lv2)
        std::sort(rows.begin(), rows.end(),
                  [](const ParameterRow& a, const ParameterRow& b) { return juce::String(a.id) < juce::String(b.id); });
    return rows;
}

int engineLatency(double sampleRate)
{
    return static_cast<int>(std::lround(0.07 * sampleRate));
}

// The plug-in reports its shifters' 70 ms window, whatever the format.
bool isPlausibleLatency(int latency, double sampleRate)
{
    return latency == engineLatency(sampleRate);
}

using Channels = std::vector<std::vector<float>>;

// Runs `input` through the instance in blocks that cycle through `blockSizes`,
// as a host's audio callback would, and returns what came out.
Channels render(juce::AudioPluginInstance& plugin, const Channels& input, const std::vector<int>& blockSizes)
{
    const int inputs = plugin.getTotalNumInputChannels();
    const int outputs = plugin.getTotalNumOutputChannels();
    const int length = static_cast<int>(input[0].size());
    const int largest = *std::max_element(blockSizes.begin(), blockSizes.end());

    juce::AudioBuffer<float> buffer(std::max(inputs, outputs), largest);
    juce::MidiBuffer midi;
    Channels output(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(length)));

    size_t next = 0;
    for (int start = 0; start < length;)
    {
        const int n = std::min(blockSizes[next++ % blockSizes.size()], length - start);
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        block.clear();
        for (int c = 0; c < inputs; ++c)
            block.copyFrom(c, 0, input[static_cast<size_t>(c)].data() + start, n);
        plugin.processBlock(block, midi);
        for (int c = 0; c < outputs; ++c)
            std::copy_n(block.getReadPointer(c), n, output[static_cast<size_t>(c)].begin() + start);
        start += n;
    }
    return output;
}

// The harmony voices off, so that what comes out is the dry path alone.
void dryOnly(juce::AudioPluginInstance& plugin, Format format)
{
    for (const char* id : {"on1", "on2"})
    {
        if (auto* p = lume::host::findParameter(plugin, format, id))
            p->setValueNotifyingHost(0.0f);
        else
            ADD_FAILURE() << "the host shows no parameter " << id;
    }
}

class Host : public testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }

    std::unique_ptr<juce::AudioPluginInstance> load() { return lume::host::createInstance(format()); }
};

TEST_P(Host, ScanFindsThePlugInAndItAnswersLikeAnEffect)
{
    const auto& desc = lume::host::description(format());
    EXPECT_EQ(desc.name, "Lume Harmonizer");
    EXPECT_EQ(desc.manufacturerName, "Lume Audio");
    EXPECT_FALSE(desc.isInstrument);

    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Lume Harmonizer");
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());

    EXPECT_EQ(plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);

    // The plug-in's single program: JUCE's VST3 wrapper offers a program list
    // only for two or more, and an unnamed one is no LV2 preset. JUCE's LV2 host
    // lists the presets its world holds as programs: the factory presets.
    const auto factoryPresets =
        lume::host::presetFolder(Format::vst3).findChildFiles(juce::File::findFiles, false, "*.vstpreset").size();
    EXPECT_EQ(plugin->getNumPrograms(), format() == Format::vst3 ? 0 : factoryPresets);
    EXPECT_EQ(plugin->getCurrentProgram(), 0);

    plugin->prepareToPlay(48000.0, 512);
    // VST3 carries the tail (in samples); LV2 has no way to state one.
    const double expectedTail = format() == Format::vst3 ? 0.2 : 0.0;
    EXPECT_NEAR(plugin->getTailLengthSeconds(), expectedTail, 1.0 / 48000.0);
    plugin->releaseResources();
}

TEST_P(Host, SeesTheSeventeenParametersInOrderWithNamesAndDefaults)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto& all = plugin->getParameters();
    const auto rows = hostOrder(format());

    std::vector<juce::AudioProcessorParameter*> ours;
    for (auto* p : all)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        ASSERT_NE(hosted, nullptr);
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const ParameterRow& r)
                        { return hosted->getParameterID() == lume::host::hostParameterId(format(), r.id); }))
            ours.push_back(p);
    }
    ASSERT_EQ(ours.size(), rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto* p = ours[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(dynamic_cast<juce::HostedAudioProcessorParameter*>(p)->getParameterID(),
                  lume::host::hostParameterId(format(), row.id));
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_NEAR(p->getDefaultValue(), normalised(row, row.defaultValue), 1e-6);
        EXPECT_NEAR(p->getValue(), p->getDefaultValue(), 1e-6) << "a fresh instance sits at its defaults";
        if (format() == Format::vst3)
        {
            // VST3 asks the plug-in for its texts, so they are the plug-in's own.
            EXPECT_EQ(p->getText(p->getDefaultValue(), 100), row.defaultText);
            EXPECT_EQ(p->getLabel(), row.label);
        }
        else if (row.isChoice)
        {
            // LV2 states a list of choices as a whole-number range whose scale points name
            // each value; JUCE's host takes names from scale points only for what LV2 calls
            // an enumeration port, so it steps through the choices by number.
            EXPECT_TRUE(p->isDiscrete());
            EXPECT_EQ(p->getNumSteps(), static_cast<int>(row.maximum - row.minimum) + 1);
            EXPECT_EQ(p->getText(p->getDefaultValue(), 100), juce::String(static_cast<int>(row.defaultValue)));
        }
    }

    // VST3 lists ours first; with LV2 the host puts its port-based controls first.
    if (format() == Format::vst3)
    {
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i], all[static_cast<int>(i)]);
    }
}

TEST_P(Host, TheHostsBypassSwitchIsOurBypass)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::vector<juce::AudioProcessorParameter*> extra;
    for (auto* p : plugin->getParameters())
    {
        const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*>(p)->getParameterID();
        const auto& rows = parameterTable();
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const ParameterRow& r) { return id == lume::host::hostParameterId(format(), r.id); }))
            extra.push_back(p);
    }
    auto* ours = lume::host::findParameter(*plugin, format(), "bypass");
    ASSERT_NE(ours, nullptr);
    auto* hosts = plugin->getBypassParameter();
    ASSERT_NE(hosts, nullptr);
    if (format() == Format::vst3)
    {
        // VST3 shows exactly the seventeen, and takes ours as the host's switch.
        EXPECT_TRUE(extra.empty()) << extra.size() << " more";
        EXPECT_EQ(hosts, ours);
    }
    else
    {
        // An LV2 plug-in always has the wrapper's "enabled" port, which hosts use as their
        // switch; the wrapper drives ours from it.
        ASSERT_EQ(extra.size(), 1u);
        EXPECT_EQ(extra[0], hosts);
    }

    plugin->prepareToPlay(48000.0, 512);
    const Channels quiet(2, std::vector<float>(512, 0.0f));
    const auto switchAndRun = [&](juce::AudioProcessorParameter* p, float value)
    {
        p->setValueNotifyingHost(value);
        render(*plugin, quiet, {512});
        render(*plugin, quiet, {512});
    };
    // The host's switch throws ours, both ways.
    switchAndRun(hosts, 1.0f);
    EXPECT_EQ(ours->getValue(), 1.0f);
    switchAndRun(hosts, 0.0f);
    EXPECT_EQ(ours->getValue(), 0.0f);
    // Ours, thrown any other way, stays where it was put while the host's switch rests.
    switchAndRun(ours, 1.0f);
    EXPECT_EQ(ours->getValue(), 1.0f);
    switchAndRun(ours, 0.0f);
    EXPECT_EQ(ours->getValue(), 0.0f);
    plugin->releaseResources();
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool acceptedByVst3, acceptedByLv2;
};

TEST_P(Host, AcceptsStereoOutWithStereoOrMonoInAndRefusesTheRest)
{
    using Set = juce::AudioChannelSet;
    // LV2 fixes the port set in the bundle's description (two audio inputs,
    // two outputs), so a host cannot ask it for a mono input. VST3 lets a host
    // switch any bus off; JUCE's wrapper then feeds the processor silence.
    const std::vector<LayoutCase> cases = {
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true, true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), true, false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false, false},
        {"mono in, mono out", Set::mono(), Set::mono(), false, false},
        {"no input, stereo out", Set::disabled(), Set::stereo(), true, false},
        {"three channels in", Set::createLCR(), Set::stereo(), false, false},
        {"four channels out", Set::stereo(), Set::quadraphonic(), false, false},
    };

    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto initial = plugin->getBusesLayout();
    EXPECT_EQ(initial.getMainInputChannelSet(), Set::stereo());
    EXPECT_EQ(initial.getMainOutputChannelSet(), Set::stereo());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        const bool expected = format() == Format::vst3 ? c.acceptedByVst3 : c.acceptedByLv2;
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout), expected);
        EXPECT_EQ(plugin->setBusesLayout(layout), expected);
        EXPECT_EQ(plugin->getBusesLayout(), expected ? layout : initial) << "a refused layout leaves the old one";
        plugin->setBusesLayout(initial);
    }
}

TEST_P(Host, ReportsTheProcessorsLatency)
{
    for (double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(rate, 512);
        // An LV2 host learns the latency from the plug-in's latency port, which
        // is written while the plug-in runs.
        render(*plugin, Channels(2, std::vector<float>(512)), {512});
        EXPECT_PRED2(isPlausibleLatency, plugin->getLatencySamples(), rate);
        plugin->releaseResources();
    }
}

TEST(HostFormats, ReportTheSameLatency)
{
    std::vector<int> latencies;
    for (Format format : {Format::vst3, Format::lv2})
    {
        auto plugin = lume::host::createInstance(format);
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(48000.0, 512);
        render(*plugin, Channels(2, std::vector<float>(512)), {512});
        latencies.push_back(plugin->getLatencySamples());
    }
    EXPECT_EQ(latencies[0], latencies[1]);
}

TEST_P(Host, StateSavedByOneInstanceRestoresIntoAnother)
{
    const auto& rows = parameterTable();
    juce::MemoryBlock state;
    {
        auto source = load();
        ASSERT_NE(source, nullptr);
        for (const auto& row : rows)
        {
            auto* p = lume::host::findParameter(*source, format(), row.id);
            ASSERT_NE(p, nullptr) << row.id;
            p->setValueNotifyingHost(normalised(row, row.other));
        }
        // Let the plug-in see the changes: hosts deliver them with audio.
        source->prepareToPlay(48000.0, 512);
        render(*source, Channels(2, std::vector<float>(512)), {512});
        source->getStateInformation(state);
        source->releaseResources();
    }
    ASSERT_GT(state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    restored->prepareToPlay(48000.0, 512);
    render(*restored, Channels(2, std::vector<float>(512)), {512});

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        [&] // an ASSERT stops only this row
        {
            auto* p = lume::host::findParameter(*restored, format(), row.id);
            ASSERT_NE(p, nullptr);
            EXPECT_NEAR(p->getValue(), normalised(row, row.other), 1e-5);
            if (format() == Format::vst3)
            {
                EXPECT_EQ(p->getText(p->getValue(), 100), row.otherText);
            }
            else if (row.isChoice)
            {
                EXPECT_EQ(p->getText(p->getValue(), 100), juce::String(static_cast<int>(row.other)));
            }
        }();
    }
}

struct PassCase
{
    const char* name;
    bool monoInput;
};

TEST_P(Host, AudioComesOutAsTheInputDelayedByTheReportedLatency)
{
    constexpr double rate = 48000.0;
    constexpr int maximumBlock = 512;
    constexpr size_t length = 24000;
    // Odd sizes and single samples find a wrapper that loses its place
    // between blocks; a different tone per channel finds swapped channels.
    const std::vector<int> blockSizes = {512, 100, 1, 333, 512, 7};

    for (const PassCase& pass : {PassCase{"stereo in", false}, PassCase{"mono in", true}})
    {
        SCOPED_TRACE(pass.name);
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        if (pass.monoInput)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::mono());
            layout.outputBuses.add(juce::AudioChannelSet::stereo());
            if (!plugin->setBusesLayout(layout))
            {
                EXPECT_EQ(format(), Format::lv2) << "only LV2 fixes its ports";
                continue;
            }
        }
        dryOnly(*plugin, format());
        plugin->prepareToPlay(rate, maximumBlock);

        Channels input = {lume::test::sine(440.0, rate, length, 0.5), lume::test::sine(660.0, rate, length, 0.3)};
        if (pass.monoInput)
            input.resize(1);
        const auto output = render(*plugin, input, blockSizes);
        const int latency = plugin->getLatencySamples();
        ASSERT_PRED2(isPlausibleLatency, latency, rate);
        ASSERT_EQ(output.size(), 2u);

        for (size_t c = 0; c < 2; ++c)
        {
            // A mono input feeds both outputs.
            const auto& in = input[pass.monoInput ? 0 : c];
            size_t mismatches = 0, first = length;
            for (size_t i = 0; i < length; ++i)
            {
                const float expected = i >= static_cast<size_t>(latency) ? in[i - static_cast<size_t>(latency)] : 0.0f;
                if (std::abs(output[c][i] - expected) > 1e-6f)
                {
                    first = std::min(first, i);
                    ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0u) << "channel " << c << ", first at sample " << first << " (latency " << latency
                                      << ")";
        }
        plugin->releaseResources();
    }
}

TEST_P(Host, HostBypassKeepsTheTrackInTime)
{
    // The host's own bypass switch must not make the track jump ahead by the
    // latency: bypassed output is the input delayed exactly as when active.
    constexpr double rate = 48000.0;
    constexpr size_t length = 12000;
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    plugin->prepareToPlay(rate, 512);
    bypass->setValueNotifyingHost(1.0f);

    const Channels input = {lume::test::noise(length, 0.5, 3), lume::test::sine(660.0, rate, length, 0.3)};
    const auto output = render(*plugin, input, {512, 100, 333});
    const int latency = plugin->getLatencySamples();
    ASSERT_EQ(latency, engineLatency(rate));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < length; ++i)
        {
            const float expected =
                i >= static_cast<size_t>(latency) ? input[c][i - static_cast<size_t>(latency)] : 0.0f;
            ASSERT_NEAR(output[c][i], expected, 1e-6f) << "channel " << c << " sample " << i;
        }
    plugin->releaseResources();
}

TEST_P(Host, RendersTheHarmonyInKey)
{
    // Defaults: C major, voice 1 a third and voice 2 a fifth above the sung
    // note. A sung E4 must come back as G4 on the left and B4 on the right.
    constexpr double rate = 48000.0;
    const size_t length = static_cast<size_t>(2.5 * rate);
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const std::pair<const char*, float> settings[] = {
        {"dry", 0.0f}, {"pan1", 0.0f}, {"pan2", 1.0f}, {"humanize", 0.0f}};
    for (const auto& [id, normalisedValue] : settings)
    {
        auto* p = lume::host::findParameter(*plugin, format(), id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(normalisedValue);
    }
    plugin->prepareToPlay(rate, 512);
    const auto sung = lume::test::sine(329.6276, rate, length, 0.3);
    const auto output = render(*plugin, Channels{sung, sung}, {512});

    const double targets[2] = {391.9954, 493.8833};
    for (size_t c = 0; c < 2; ++c)
    {
        std::vector<double> estimates;
        for (size_t start = static_cast<size_t>(0.6 * rate); start + 8192 <= length; start += 4096)
            estimates.push_back(lume::test::dominantFrequency(output[c], rate, start, 8192));
        std::nth_element(estimates.begin(), estimates.begin() + static_cast<long>(estimates.size() / 2),
                         estimates.end());
        const double cents = 1200.0 * std::log2(estimates[estimates.size() / 2] / targets[c]);
        EXPECT_NEAR(cents, 0.0, 2.0) << "voice " << c + 1;
    }
    plugin->releaseResources();
}

// Counts the allocations of each hosted processBlock call, the host's and the
// wrapper's code included, on the calling thread.
class AllocationProbe
{
public:
    AllocationProbe(juce::AudioPluginInstance& p, int maximumBlock)
        : plugin(p), buffer(2, maximumBlock),
          tone(lume::test::sine(220.0, 48000.0, static_cast<size_t>(maximumBlock), 0.3))
    {
        plugin.prepareToPlay(48000.0, maximumBlock);
    }

    ~AllocationProbe() { plugin.releaseResources(); }

    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::pair<size_t, size_t> process(int n)
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, tone.data(), n);
        lume::test::AllocationGuard guard;
        plugin.processBlock(block, midi);
        return {guard.count(), guard.bytes()};
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> tone;
};

// From a single sample to the largest block hosts commonly use.
const std::vector<int> guardedBlockSizes = {1, 250, 512, 4096, 8192};
const int largestGuardedBlock = 8192;

// Hosts call processBlock on an audio thread of their own, not the thread
// that prepared the plug-in.
template <typename Function>
void onAudioThread(Function&& function)
{
    std::thread audio(std::forward<Function>(function));
    audio.join();
}

TEST_P(Host, ProcessBlockThroughTheHostDoesNotAllocate)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    AllocationProbe probe(*plugin, largestGuardedBlock);

    std::vector<std::string> failures;
    auto expectNone = [&failures](const char* when, int n, std::pair<size_t, size_t> allocated)
    {
        if (allocated.first > 0)
            failures.push_back(std::string(when) + ": block of " + std::to_string(n) + " allocated " +
                               std::to_string(allocated.first) + " times, " + std::to_string(allocated.second) +
                               " bytes");
    };

    onAudioThread(
        [&]
        {
            // Hosts and wrappers may set things up on the first calls; what
            // matters is the steady state at each block size.
            for (int n : guardedBlockSizes)
            {
                for (int warmUp = 0; warmUp < 2; ++warmUp)
                    probe.process(n);
                for (int round = 0; round < 3; ++round)
                    expectNone("steady state", n, probe.process(n));
            }
        });

    // A host may move processing to a new thread (after a device restart,
    // say). Its very first blocks must not allocate either, as they would if
    // thread-local storage in a dlopen'ed library were set up on first use.
    // Largest first: growing blocks are the next test's subject.
    onAudioThread(
        [&]
        {
            for (auto it = guardedBlockSizes.rbegin(); it != guardedBlockSizes.rend(); ++it)
                expectNone("first blocks on a new thread", *it, probe.process(*it));
        });

    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
}

TEST_P(Host, ProcessBlockThroughTheHostDoesNotAllocateWhenBlocksChangeSize)
{
    // Hosts split their cycles at loop points and automation, so consecutive
    // blocks differ in length.
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    AllocationProbe probe(*plugin, largestGuardedBlock);
    size_t count = 0, bytes = 0;
    onAudioThread(
        [&]
        {
            for (int n : guardedBlockSizes)
                probe.process(n);
            for (int round = 0; round < 3; ++round)
                for (int n : guardedBlockSizes)
                {
                    const auto [c, b] = probe.process(n);
                    count += c;
                    bytes += b;
                }
        });
    // JUCE 8.0.6's LV2 wrapper reallocated here on every growth until scripts/fetch-juce.sh
    // patched it (scripts/patches/juce-lv2-wrapper.patch).
    EXPECT_EQ(count, 0u) << bytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Formats, Host, testing::Values(Format::vst3, Format::lv2),
                         [](const testing::TestParamInfo<Format>& format)
                         { return std::string(lume::host::formatName(format.param)); });
} // namespace
