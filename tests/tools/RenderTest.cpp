/*
 * Checks render() from file to file by sending generated audio through a processor that does
 * nothing but delay it, so the right output is known sample for sample. renderThrough writes the
 * input as a WAV, renders it and reads the result back; the tests then compare that with the
 * input. The processor also records the block sizes and bus layout it was given, and publishes a
 * running count that takes the place of a detected note, which shows exactly when render() read
 * it.
 */
#include "Render.h"
#include "StubProcessor.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

using namespace lume::cli;

namespace
{
/** A plug-in that delays its input by a latency it reports, as the
    harmonizer will, and counts the samples it has seen, as a stand-in for an
    analysis published once per hop. */
class DelayingProcessor : public lume::test::StubProcessor
{
public:
    DelayingProcessor(int latencySamples, double tailSeconds, int hop)
        : lume::test::StubProcessor(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::stereo())
                                        .withOutput("Out", juce::AudioChannelSet::stereo())),
          delay(latencySamples), tail(tailSeconds), analysisHop(hop)
    {
    }

    // Stays at -1 until the first hop is complete. It is atomic because render() gets a pointer to
    // it and reads it between blocks.
    std::atomic<int> published{-1};
    int preparedBlock = 0;
    int largestBlock = 0;
    bool sawMonoLayout = false;

    void prepareToPlay(double, int block) override
    {
        preparedBlock = block;
        setLatencySamples(delay);
        // Starting with delay + 1 zeros makes the first `delay` outputs silent and lets
        // processBlock look back that far from the very first sample.
        lines.assign(2, std::vector<float>(static_cast<size_t>(delay) + 1, 0.0f));
        seen = 0;
    }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        largestBlock = std::max(largestBlock, buffer.getNumSamples());
        sawMonoLayout = getTotalNumInputChannels() == 1;
        // With a mono input only channel 0 carries signal, so it is copied to channel 1 before
        // both are delayed.
        if (sawMonoLayout)
            buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
        for (int c = 0; c < 2; ++c)
        {
            auto& line = lines[static_cast<size_t>(c)];
            auto* x = buffer.getWritePointer(c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                line.push_back(x[i]);
                // The newest sample is last, so stepping back `delay` places gives the input of
                // that many samples ago; with a delay of 0 it is the sample just pushed.
                x[i] = line[line.size() - 1 - static_cast<size_t>(delay)];
            }
            // Keeps the last delay + 1 samples as history for the next block. The line is never
            // shorter than that after prepareToPlay, so the range is valid even for an empty
            // buffer.
            line.erase(line.begin(), line.end() - (delay + 1));
        }
        // A block that spans several hops leaves only the last count visible: 4096 samples at a
        // hop of 480 go straight from -1 to 8. To see every value the caller has to end a block at
        // each hop.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (++seen % analysisHop == 0)
                published = static_cast<int>(seen / analysisHop);
    }

    bool isBusesLayoutSupported(const BusesLayout& l) const override
    {
        return l.getMainOutputChannelSet() == juce::AudioChannelSet::stereo() && l.getMainInputChannelSet().size() <= 2;
    }

    const juce::String getName() const override { return "Delaying"; }
    double getTailLengthSeconds() const override { return tail; }

private:
    int delay;
    double tail;
    int analysisHop;
    juce::int64 seen = 0;
    std::vector<std::vector<float>> lines;
};

struct Rendered
{
    lume::test::ReadAudio output;
    std::vector<NoteRow> notes;
    bool ok = false;
};

Rendered renderThrough(DelayingProcessor& processor, const lume::test::Audio& input, int block, bool trackNotes)
{
    lume::test::TempFolder folder;
    lume::test::writeAudio(folder / "in.wav", input, 32);
    auto reader = std::unique_ptr<juce::AudioFormatReader>(
        juce::WavAudioFormat().createReaderFor((folder / "in.wav").createInputStream().release(), true));

    Rendered result;
    {
        auto stream = (folder / "out.wav").createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            juce::WavAudioFormat().createWriterFor(stream.get(), input.sampleRate, 2, 32, {}, 0));
        // The writer owns the stream from here on, so the unique_ptr must let go or it would be
        // deleted twice.
        stream.release();
        RenderSettings settings;
        settings.blockSize = block;
        if (trackNotes)
        {
            settings.notes = &result.notes;
            settings.analysisHop = 480;
            settings.detectedNote = &processor.published;
        }
        // render() returns an optional that holds a value on failure, so an empty one means
        // success.
        result.ok = !render(processor, *reader, *writer, settings).has_value();
    }
    // The writer was destroyed with the scope above, which completes the WAV header; reading any
    // earlier could find an unfinished file. The result is in memory before the folder is deleted.
    result.output = lume::test::readAudio(folder / "out.wav");
    return result;
}
} // namespace

TEST(Render, OutputLinesUpWithTheInputWhateverTheLatencyAndBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr size_t length = 5000;
    for (int channels : {1, 2})
    {
        const auto input = lume::test::testAudio(channels, rate, length);
        // 3361 is longer than the three smaller blocks and shorter than the largest, so the
        // latency is skipped both over many blocks and within one.
        for (int latency : {0, 1, 100, 3361})
            for (int block : {1, 7, 512, 4096})
            {
                SCOPED_TRACE(testing::Message() << channels << " ch, latency " << latency << ", block " << block);
                DelayingProcessor processor(latency, 0.2, 480);
                const auto r = renderThrough(processor, input, block, false);
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(processor.preparedBlock, block);
                EXPECT_LE(processor.largestBlock, block);
                EXPECT_EQ(processor.sawMonoLayout, channels == 1);

                const auto& out = r.output.audio;
                ASSERT_EQ(out.numChannels(), 2);
                ASSERT_EQ(out.length(), length + 9600); // the 0.2 s tail flushed
                for (int c = 0; c < 2; ++c)
                {
                    const auto& expected = input.channels[static_cast<size_t>(channels == 1 ? 0 : c)];
                    const auto& got = out.channels[static_cast<size_t>(c)];
                    size_t mismatches = 0;
                    // Exact comparison is possible because the files hold 32-bit floats and the
                    // processor only moves samples. Counting the mismatches gives one failure per
                    // channel instead of thousands.
                    for (size_t i = 0; i < length; ++i)
                        mismatches += got[i] != expected[i];
                    for (size_t i = length; i < got.size(); ++i)
                        mismatches += got[i] != 0.0f;
                    EXPECT_EQ(mismatches, 0u) << "channel " << c;
                }
            }
    }
}

TEST(Render, NoteRowsAreTakenRightAfterEachAnalysisWithinTheInput)
{
    // 9700 / 480 gives 20 whole hops. The processor goes on counting while latency and tail are
    // flushed, but those counts must not become rows.
    constexpr size_t length = 4800 * 2 + 100; // 20 analyses and a bit
    const auto input = lume::test::testAudio(1, 48000.0, length);
    for (int block : {1, 100, 480, 512, 4096, 65536})
    {
        DelayingProcessor processor(1000, 0.2, 480);
        const auto r = renderThrough(processor, input, block, true);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.notes.size(), 20u) << "block " << block;
        for (size_t k = 0; k < r.notes.size(); ++k)
        {
            // Row k belongs to input sample (k + 1) * 480, so the times are 0.01 s apart and are
            // not shifted by the latency of 1000 samples.
            EXPECT_DOUBLE_EQ(r.notes[k].seconds, 0.01 * static_cast<double>(k + 1)) << "block " << block;
            EXPECT_EQ(r.notes[k].note, static_cast<int>(k + 1)) << "block " << block << ", row " << k;
        }
        // Splitting blocks at the analyses must not change the audio.
        const auto& out = r.output.audio.channels[0];
        EXPECT_TRUE(std::equal(input.channels[0].begin(), input.channels[0].end(), out.begin())) << "block " << block;
    }
}

TEST(Render, NotesCsvHasAHeaderAndOneLinePerRow)
{
    EXPECT_EQ(notesCsv({}), "time_s,note\n");
    EXPECT_EQ(notesCsv({{0.01, -1}, {0.02, 57}, {1.0 / 3.0, 60}}),
              "time_s,note\n0.010000,-1\n0.020000,57\n0.333333,60\n");
}
