#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace lume::test
{
/** A fresh folder under the system's temporary folder, removed with all it
    holds when the object goes. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& path() const noexcept { return folder; }
    juce::File operator/(const juce::String& name) const { return folder.getChildFile(name); }

    /** Every name in the folder, recursively and including hidden files,
        relative to it and sorted. */
    juce::StringArray listing() const;

private:
    juce::File folder;
};

struct ToolRun
{
    int status = -1;
    juce::String out, err;
};

/** Runs the built lume-harmonize in `workingFolder` with `arguments`;
    `fileSizeLimit` > 0 sets RLIMIT_FSIZE for it, to make writes fail. */
ToolRun runTool(const juce::File& workingFolder, const juce::StringArray& arguments, long fileSizeLimit = 0);

/** Audio as channels of floats. */
struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    int numChannels() const { return static_cast<int>(channels.size()); }
    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

/** Writes `audio` as WAV, AIFF, FLAC or Ogg Vorbis (by the extension) with the bit depth. */
void writeAudio(const juce::File& file, const Audio& audio, int bitsPerSample);

struct ReadAudio
{
    Audio audio;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String format;
};

/** Reads an audio file JUCE can; an empty result (no channels) when it cannot. */
ReadAudio readAudio(const juce::File& file);

/** A test signal that differs per channel and has no silence to hide in. */
Audio testAudio(int channels, double sampleRate, size_t length);
} // namespace lume::test
