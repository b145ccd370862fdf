#include "AudioFiles.h"

#include <algorithm>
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
    // A header that promises more frames than the file can hold (a recording
    // cut short, or a damaged header) would otherwise render as silence.
    const auto bytesPerFrame =
        std::max<juce::int64>(1, static_cast<juce::int64>(reader->numChannels) * reader->bitsPerSample / 8);
    if (reader->lengthInSamples > input.file.getSize() / bytesPerFrame)
        return runtimeFailure(prefix + "its header claims " + juce::String(reader->lengthInSamples) +
                              " sample frames, more than the file holds (cut short or damaged)");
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
