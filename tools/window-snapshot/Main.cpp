/*
 * Renders PNG pictures of the plugin window while it shows a live, held note. The recording is
 * loaded once, then played through a new processor for each pairing of two scales with two window
 * sizes. Playback stops as soon as the display values are worth showing, and the editor is opened
 * on that processor and drawn into an image without a host. A combination that fails is counted
 * and the loop goes on, so one failure does not cost the other pictures.
 */
#include "editor/Editor.h"
#include "editor/ScaledEditor.h"
#include "editor/WindowSizeFile.h"
#include "processor/HarmonizerProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using lume::Param;

// The name ends up in the picture's file name, while the scale text must match a parameter choice
// exactly.
struct Mode
{
    const char* name;
    const char* scale; // one of the scale parameter's choices
};

// Takes the value in the parameter's own units and normalises it, because hosts and JUCE exchange
// parameter values as 0..1.
void set(HarmonizerProcessor& p, Param id, float value)
{
    auto* param = lume::parameterOf(p.tree, id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

float choiceIndex(Param id, const char* text)
{
    // A text that is not among the choices gives -1.
    return static_cast<float>(lume::parameterInfo(id).choices.indexOf(text));
}

/** Plays `audio` through a fresh processor until a note has been held for a while and both voices sound, so the
    screen has something to show. Returns false when the recording never gets there. */
bool playUntilSinging(HarmonizerProcessor& p, const juce::AudioBuffer<float>& audio, double rate, double notBefore)
{
    constexpr int block = 512;
    // A fixed seed keeps the random parts the same from one run to the next.
    p.setRandomSeeds(1);
    p.setRateAndBufferSizeDetails(rate, block); // as a host does, so the header can show the latency in ms
    p.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    int heldBlocks = 0;
    // A last partial block is not played, so a recording shorter than 512 samples returns false at
    // once.
    for (int start = 0; start + block <= audio.getNumSamples(); start += block)
    {
        // The channel index is capped at the last one available, so a mono recording feeds both
        // sides.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, audio, std::min(c, audio.getNumChannels() - 1), start, block);
        p.processBlock(buffer, midi);
        // One block without a note resets the count, so the note must be held without a gap.
        heldBlocks = p.detectedNote.load() >= 0 ? heldBlocks + 1 : 0;
        const bool voicesSound = p.voiceMeterDb[0].load() > -30.0f && p.voiceMeterDb[1].load() > -30.0f;
        // More than 20 blocks means at least 21, or 10752 samples: about 0.22 s at 48 kHz. With
        // notBefore at 1.5 s, the first block that can qualify there starts at sample 72192.
        if (start >= static_cast<int>(notBefore * rate) && heldBlocks > 20 && voicesSound)
            return true;
    }
    return false;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    (void)file.deleteFile();
    // FileOutputStream appends to an existing file, so the old picture has to be gone before this
    // opens.
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: window-snapshot <audio file> <output folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile(argv[1]);
    const auto folder = cwd.getChildFile(argv[2]);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input));
    // The upper limit of 67108864 samples, about 23 minutes at 48 kHz, keeps the length within the
    // int that AudioBuffer takes.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 26))
    {
        std::cerr << "window-snapshot: cannot read audio from " << input.getFullPathName() << "\n";
        return 1;
    }
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    if (!folder.createDirectory())
    {
        std::cerr << "window-snapshot: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    // Never touch the user's own window-size file.
    const auto settings = juce::File::createTempFile("window-snapshot-settings");
    (void)settings.createDirectory();
    // Has to come before the first writeUiScale call in the loop below.
    lume::setUiScaleFolder(settings);

    int failures = 0;
    for (const Mode mode : {Mode{"major", "Major"}, Mode{"chromatic", "Chromatic"}})
        for (const int percent : {100, 75})
        {
            // Declared before the window, so the editor is destroyed first and never outlives its
            // processor.
            HarmonizerProcessor p;
            set(p, Param::scale, choiceIndex(Param::scale, mode.scale));
            set(p, Param::key, choiceIndex(Param::key, "C")); // the demo phrase is in C major
            set(p, lume::voiceParams[0].interval, 4.0f);
            set(p, lume::voiceParams[1].interval, -5.0f);
            if (!playUntilSinging(p, audio, reader->sampleRate, 1.5))
            {
                std::cerr << "window-snapshot: no held note with both voices sounding in the recording\n";
                ++failures;
                continue;
            }
            // Stored before the editor is created, so that it can open at this size: 75 becomes
            // 0.75.
            lume::writeUiScale(static_cast<float>(percent) / 100.0f);
            std::unique_ptr<juce::AudioProcessorEditor> window(p.createEditor());
            // A few panel ticks so that the enable rules and the meter have caught up with the audio.
            auto* content = dynamic_cast<lume::ScaledEditor&>(*window).getContent();
            // The ticks are called by hand because no message loop runs here to fire the timer.
            for (auto* child : content->getChildren())
                if (auto* panel = dynamic_cast<lume::Editor*>(child))
                    for (int tick = 0; tick < 4; ++tick)
                        panel->timerCallback();
            // The scale factor of 1 gives one image pixel per logical pixel, whatever the
            // display's own scaling.
            const auto image = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
            const auto file =
                folder.getChildFile("harmonizer-" + juce::String(mode.name) + "-" + juce::String(percent) + ".png");
            if (writePng(image, file))
                std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
                          << ", note " << p.detectedNote.load() << ")\n";
            else
            {
                std::cerr << "window-snapshot: could not write " << file.getFullPathName() << "\n";
                ++failures;
            }
        }
    // Drops the override before its temporary folder is deleted.
    lume::setUiScaleFolder({});
    (void)settings.deleteRecursively();
    // One missing picture is enough for a failing exit code, even if the others were written.
    return failures == 0 ? 0 : 1;
}
