// Any bytes as the command-line tool's input file, read the way the tool reads it (WAV,
// AIFF, FLAC, Ogg Vorbis or MP3, told by the first bytes): either a one-line error, or a
// reader whose every sample can be read, with a length the file could hold (a header
// claiming more would have the tool render silence for hours). Uncompressed, that is a
// sample frame per byte at most; compressed, 8192 per byte (a FLAC frame of 65535 samples
// of silence takes a few bytes; an MP3 frame, more). The sanitizers catch crashes and
// reads out of bounds; libFuzzer's timeout catches hangs.

#include "AudioFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace
{
juce::File inputFile;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    inputFile = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("lume-audio-file-fuzz-" + juce::String(static_cast<int>(getpid())))
                    .getChildFile("input.wav");
    inputFile.getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return -1;
    if (!inputFile.replaceWithData(data, size))
        __builtin_trap();
    auto opened = lume::cli::openInput(lume::cli::Path::fromArgument(inputFile.getFullPathName()));
    if (!opened.ok())
    {
        const auto& message = opened.error().message;
        if (message.isEmpty() || message.containsAnyOf("\r\n"))
            __builtin_trap(); // not a one-line error
        return 0;
    }
    auto& reader = **opened;
    const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    if (reader.lengthInSamples > static_cast<juce::int64>(size) * (uncompressed ? 1 : 8192))
        __builtin_trap(); // more sample frames than the file could describe
    const int channels = static_cast<int>(reader.numChannels);
    juce::AudioBuffer<float> block(channels, 4096);
    for (juce::int64 position = 0; position < reader.lengthInSamples; position += block.getNumSamples())
    {
        const auto n =
            static_cast<int>(std::min<juce::int64>(block.getNumSamples(), reader.lengthInSamples - position));
        if (!reader.read(block.getArrayOfWritePointers(), channels, position, n))
            break; // the tool reports "the input could not be read"
    }
    return 0;
}
