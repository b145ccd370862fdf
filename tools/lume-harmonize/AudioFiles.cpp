#include "AudioFiles.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lume::cli
{
namespace
{
// The channel count a WAV file's format chunk states, read before JUCE's reader sees the
// file: that reader names every channel of an extensible WAV as it opens it, and past 128
// channels it makes channel types its enumeration cannot hold (undefined behaviour). Files
// that are not WAV, or whose format chunk is not found, are left to JUCE.
std::optional<int> statedWavChannels(const juce::File& file)
{
    juce::FileInputStream in(file);
    char riff[12] = {};
    if (!in.openedOk() || in.read(riff, 12) != 12)
        return std::nullopt;
    const auto id = [](const char* at) { return juce::String(at, 4); };
    if ((id(riff) != "RIFF" && id(riff) != "RF64") || id(riff + 8) != "WAVE")
        return std::nullopt;
    for (int chunks = 0; chunks < 1000; ++chunks)
    {
        char head[8] = {};
        if (in.read(head, 8) != 8)
            return std::nullopt;
        const auto size = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt(head + 4));
        if (id(head) == "fmt ")
        {
            char format[4] = {};
            if (size < 4 || in.read(format, 4) != 4)
                return std::nullopt;
            return static_cast<int>(juce::ByteOrder::littleEndianShort(format + 2));
        }
        if (!in.setPosition(in.getPosition() + size + (size & 1)) || in.isExhausted())
            return std::nullopt;
    }
    return std::nullopt;
}

juce::String channelsRefused(int channels)
{
    return "it has " + juce::String(channels) + " channels; only mono and stereo files are supported";
}
} // namespace

Expected<std::unique_ptr<juce::AudioFormatReader>> openInput(const Path& input)
{
    if (auto problem = checkReadable(input, "input"))
        return *problem;

    const auto prefix = "cannot read input " + quoted(input.typed) + ": ";
    if (const auto channels = statedWavChannels(input.file); channels && (*channels < 1 || *channels > 2))
        return runtimeFailure(prefix + channelsRefused(*channels));

    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input.file));
    if (reader == nullptr)
        return runtimeFailure(prefix + "not a WAV or AIFF file this tool can read");
    if (!(reader->sampleRate >= 1.0) || !std::isfinite(reader->sampleRate))
        return runtimeFailure(prefix + "invalid sample rate " + juce::String(reader->sampleRate));
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return runtimeFailure(prefix + channelsRefused(static_cast<int>(reader->numChannels)));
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
