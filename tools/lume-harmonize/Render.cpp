/*
 * Pushes a whole audio file through a processor block by block and writes what comes out, less the
 * leading latency. The position counts samples fed to the processor: first the input, then silence
 * until latency and tail have come out. Blocks can be cut short so that they end exactly where a
 * pitch analysis is due, and the note is read right after that block. The rows collected this way
 * can then be turned into CSV text.
 */
#include "Render.h"

#include <algorithm>
#include <cmath>

namespace lume::cli
{
namespace
{
juce::int64 clampCount(juce::int64 value, juce::int64 high)
{
    return std::clamp<juce::int64>(value, 0, high);
}
} // namespace

Outcome render(juce::AudioProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
               const RenderSettings& settings)
{
    const int inputChannels = static_cast<int>(reader.numChannels);
    const double rate = reader.sampleRate;
    const juce::int64 inputLength = reader.lengthInSamples;
    // At least 1, since an empty block would keep the position from advancing.
    const int blockSize = std::max(1, settings.blockSize);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout(layout))
        return runtimeFailure("the plug-in does not accept a " + juce::String(inputChannels == 1 ? "mono" : "stereo") +
                              " input");

    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    // Read only now: the latency depends on the rate prepareToPlay was given.
    const juce::int64 latency = std::max(0, processor.getLatencySamples());
    const juce::int64 tail = std::llround(std::max(0.0, processor.getTailLengthSeconds()) * rate);
    // An input of 1000 samples with a latency of 64 and a tail of 100 takes 1164 samples of
    // processing, of which the last 1100 are written. When all three are zero the loop does not
    // run.
    const juce::int64 total = latency + inputLength + tail;

    // One buffer serves as input and output, so it has to hold the larger of the two channel
    // counts.
    const int channels = std::max({2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()});
    juce::AudioBuffer<float> storage(channels, blockSize);
    juce::MidiBuffer midi;

    const bool tracking = settings.notes != nullptr && settings.detectedNote != nullptr && settings.analysisHop > 0;
    juce::int64 nextAnalysis = settings.analysisHop;

    Outcome outcome;
    for (juce::int64 position = 0; position < total;)
    {
        juce::int64 count = std::min<juce::int64>(blockSize, total - position);
        // With a hop of 700 and blocks of 512, the blocks are 512, 188, 512, 188 and end at 700
        // and 1400. The count stays above zero because nextAnalysis moves on as soon as it is
        // reached.
        if (tracking && nextAnalysis <= inputLength)
            count = std::min(count, nextAnalysis - position);
        const int n = static_cast<int>(count);

        juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), channels, n);
        // The buffer still holds the previous block's output. Clearing it also supplies the
        // silence behind the input's last sample.
        block.clear();
        const auto fromInput = static_cast<int>(clampCount(inputLength - position, n));
        if (fromInput > 0 && !reader.read(block.getArrayOfWritePointers(), inputChannels, position, fromInput))
        {
            // Leaves the loop instead of returning, so that releaseResources below still runs.
            outcome = runtimeFailure("the input could not be read");
            break;
        }

        midi.clear();
        processor.processBlock(block, midi);

        // The first `latency` samples out are the plug-in's delay, not output.
        const auto skip = static_cast<int>(clampCount(latency - position, n));
        // For a latency of 700 and blocks of 512, skip is 512, then 188, then 0; a block that is
        // all latency is neither measured nor written. The peak is only ever raised here, so the
        // caller sets its starting value.
        if (settings.outputPeak != nullptr && skip < n)
            for (int c = 0; c < block.getNumChannels(); ++c)
                *settings.outputPeak = std::max(*settings.outputPeak, block.getMagnitude(c, skip, n - skip));
        if (skip < n && !writer.writeFromAudioSampleBuffer(block, skip, n - skip))
        {
            outcome = runtimeFailure("the output could not be written");
            break;
        }

        position += n;
        // Read after processBlock, so the row holds the state this block has left behind. Hops
        // that fall in the flushed silence give no row.
        if (tracking && position == nextAnalysis && nextAnalysis <= inputLength)
        {
            NoteRow row{static_cast<double>(position) / rate, settings.detectedNote->load()};
            if (settings.voiceShift != nullptr)
                row.shifts = {(*settings.voiceShift)[0].load(), (*settings.voiceShift)[1].load()};
            settings.notes->push_back(row);
            nextAnalysis += settings.analysisHop;
        }
        if (settings.progress)
            settings.progress(static_cast<double>(position) / static_cast<double>(total));
    }

    processor.releaseResources();
    return outcome;
}

// A row at 1.5 seconds with note 60 becomes "1.500000,60"; no held note is written as -1. The
// voices' shifts are not part of the CSV.
juce::String notesCsv(const std::vector<NoteRow>& rows)
{
    juce::String text("time_s,note\n");
    text.preallocateBytes(rows.size() * 16 + 16);
    for (const auto& row : rows)
        text << juce::String(row.seconds, 6) << "," << row.note << "\n";
    return text;
}
} // namespace lume::cli
