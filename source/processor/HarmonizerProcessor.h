#pragma once

#include "processor/EngineKernels.h"
#include "processor/Humanizer.h"
#include "processor/LevelMatcher.h"
#include "processor/ParameterTable.h"
#include "processor/PitchTracker.h"
#include "processor/VoiceMixer.h"
#include "shifter/TwinStretch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

/** The Lume Harmonizer audio processor: tracks the sung note and adds two
    pitch-shifted harmony voices, in key or at fixed intervals.

    Real-time contract: prepareToPlay sizes every buffer; processBlock never
    allocates, locks, logs or touches files (unless a host exceeds the block
    size it announced). The editor reads only the published atomics below and
    the parameters' raw values.
*/
class HarmonizerProcessor : public juce::AudioProcessor
{
public:
    HarmonizerProcessor();
    ~HarmonizerProcessor() override;

    /** The seventeen parameters, in the order hosts list them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    /** Ascending pitch-class offsets of a scale, indexed like "scale"; an
        index outside 0..8 selects the last row. */
    static const std::vector<int>& scaleNotes(int scaleIndex);

    /** Semitones that turn a sung `note` into the harmony tone of `degree` in
        `key` (pitch class, 0 = C) and `scale`, measured from the note's
        nearest scale tone (a tie goes to the tone below). */
    static int harmonyShift(int note, int key, int scale, int degree);

    /** Display name of a signed interval of -24..24 semitones ("Up 5th"). */
    static juce::String intervalName(int semitones);

    /** The twelve key names "C" ... "B"; they double as note names. */
    static const juce::StringArray& keyNames();

    /** Choice texts of "scale" and of "deg1"/"deg2". */
    static juce::StringArray scaleNames();
    static juce::StringArray degreeNames();

    /** The harmonizer editor's layout list. */
    static juce::StringArray editorLayout();

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    /** The "bypass" parameter: hosts show it as their bypass switch instead of adding one. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==========================================================================
    /** The parameter tree; its type, and the root of the saved state, is
        "LumeHarmonizer". */
    juce::AudioProcessorValueTreeState tree;

    /** Published once per block for the editor: peak level of each voice
        after level and pan, dB with a 1.5 dB-per-block fall, floor -100. */
    std::array<std::atomic<float>, 2> voiceMeterDb;
    /** Published: semitone shift applied to each voice, before humanize. */
    std::array<std::atomic<float>, 2> voiceShift;
    /** Published: held input note as a MIDI note number, -1 = none. */
    std::atomic<int> detectedNote{-1};
    /** Published: input and output peak levels, dB with fall, floor -100. */
    std::atomic<float> inputMeterDb{-100.0f};
    std::atomic<float> outputMeterDb{-100.0f};

    /** The latency the processor reports: the shifters' window, in samples. */
    int latencySamples() const noexcept { return latency; }

    /** Makes humanize drift and the shifters' phase seeding reproducible (tests). */
    void setRandomSeeds(juce::int64 seed);

private:
    /** The layout list's entries, the last part of `intervalName`'s table of display strings. */
    static juce::StringArray layoutEntries();

    // Every parameter's raw value, indexed by lume::Param, looked up once.
    using Handles = std::array<std::atomic<float>*, lume::parameterCount>;

    /** Parameter values of one block, read once and made safe to use. */
    struct BlockSettings
    {
        bool bypass, keepFormants, dryOn;
        float humanize; // 0 ... 1
        int key, scale;
        std::array<bool, 2> on;
        std::array<int, 2> interval, degree;
        std::array<float, 2> levelDb, pan;
        float outDb;
    };

    static Handles lookUpHandles(juce::AudioProcessorValueTreeState& tree);
    std::atomic<float>& handle(lume::Param p) const noexcept { return *params[static_cast<size_t>(p)]; }
    void settleState();
    BlockSettings readSettings() const noexcept;
    void render(juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;
    /** Shifts samples [start, start + length) of the mono sum into both voices' buffers. */
    void renderVoices(const BlockSettings& settings, int start, int length) noexcept;
    /** Works out the voice's shift for this stretch (and publishes it); returns its pitch ratio,
        humanize drift included. */
    float voiceRatio(int voice, const BlockSettings& settings) noexcept;
    lume::VoiceMixer::Targets mixTargets(const BlockSettings& settings) const noexcept;
    void publishMeter(int index, float peak, std::atomic<float>& published) noexcept;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    Handles params;
    double sampleRate = 48000.0;
    // Both voices shift the same mono sum: one analysis serves the two.
    wyvel::stretch::TwinStretch voices;
    int latency = 0;

    juce::AudioBuffer<float> monoBuffer{1, 0};
    juce::AudioBuffer<float> voiceBuffer{2, 0};

    lume::Humanizer humanizer;
    // The dry delay, humanize delay lines, ramps and the mix itself.
    lume::VoiceMixer mixer;
    std::array<float, 4> meterHold{-100.0f, -100.0f, -100.0f, -100.0f};
    lume::PitchTracker tracker;
    std::array<float, 2> lastShift{};
    // The scale search behind a harmony shift is worked out again only when
    // the note, key, scale or degree it came from changes.
    struct ShiftMemo
    {
        int note = -1, key = -1, scale = -1, degree = -1;
        float shift = 0.0f;
    };
    std::array<ShiftMemo, 2> shiftMemo;
    lume::LevelMatcher matcher;
    /** The engine's loops, of the target the voices' table was compiled for. */
    const lume::engine::Table* engineLoops = lume::engine::present().front();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HarmonizerProcessor)
};
