#include "AudioFiles.h"

#include <cmath>

namespace lume::cli
{
Expected<std::unique_ptr<juce::AudioFormatReader>> openInput(const Path& input)
{
    if (auto problem = checkReadable(input, "input"))
        return *problem;

    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input.file));

    const auto prefix = "cannot read input " + quoted(input.typed) + ": ";
    if (reader == nullptr)
        return runtimeFailure(prefix + "not a WAV or AIFF file this tool can read");
    if (!(reader->sampleRate >= 1.0) || !std::isfinite(reader->sampleRate))
        return runtimeFailure(prefix + "invalid sample rate " + juce::String(reader->sampleRate));
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return runtimeFailure(prefix + "it has " + juce::String(reader->numChannels) +
                              " channels; only mono and stereo files are supported");
    if (reader->lengthInSamples < 0)
        return runtimeFailure(prefix + "invalid length");
    return reader;
}

Expected<std::unique_ptr<juce::AudioFormatWriter>> createOutputWriter(PendingFile& file, double sampleRate,
                                                                      bool floatSamples)
{
    auto stream = file.createStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, 2, floatSamples ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return runtimeFailure("cannot write output " + quoted(file.destination().typed) +
                              ": no WAV writer for this format");
    stream.release(); // the writer owns it now
    return writer;
}
} // namespace lume::cli
