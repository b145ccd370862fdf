// Renders a panel that uses every control kind of the lume editor, with and without the neon backdrop, at 100 %
// and 75 %, to PNG files, so the look can be checked by eye without a host.

#include "editor/Editor.h"
#include "editor/Palette.h"
#include "editor/ScaledEditor.h"
#include "editor/WindowSizeFile.h"

#include "StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
class DemoProcessor : public lume::test::StubProcessor
{
public:
    DemoProcessor()
        : lume::test::StubProcessor(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::stereo())
                                        .withOutput("Out", juce::AudioChannelSet::stereo())),
          state(*this, nullptr, "Demo", layout())
    {
        setRateAndBufferSizeDetails(44100.0, 512);
        setLatencySamples(3087);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using Choice = juce::AudioParameterChoice;
        using Float = juce::AudioParameterFloat;
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add(
            std::make_unique<Choice>(juce::ParameterID{"bypass", 1}, "Bypass", juce::StringArray{"Off", "Bypass"}, 0));
        l.add(std::make_unique<Choice>(juce::ParameterID{"on", 1}, "Voice", juce::StringArray{"Off", "On"}, 1));
        l.add(std::make_unique<Choice>(juce::ParameterID{"off", 1}, "Other", juce::StringArray{"Off", "On"}, 0));
        l.add(std::make_unique<Choice>(juce::ParameterID{"link", 1}, "Link", juce::StringArray{"Linked", "Free"}, 0));
        l.add(
            std::make_unique<Choice>(juce::ParameterID{"tri", 1}, "Mode", juce::StringArray{"Off", "Soft", "Hard"}, 2));
        l.add(std::make_unique<Choice>(juce::ParameterID{"seq", 1}, "Shape", juce::StringArray{"Sine", "Saw", "Pulse"},
                                       1));
        l.add(std::make_unique<Choice>(juce::ParameterID{"key", 1}, "Key",
                                       juce::StringArray{"C", "C#", "D", "Eb", "E", "F"}, 4));
        l.add(std::make_unique<Choice>(juce::ParameterID{"side", 1}, "Side", juce::StringArray{"Active", "Bypass"}, 1));
        l.add(std::make_unique<Choice>(juce::ParameterID{"mute", 1}, "Mute", juce::StringArray{"On", "Off"}, 0));
        const auto decibels = [](float v, int) { return juce::String(v, 1) + " dB"; };
        const auto percent = [](float v, int) { return juce::String(juce::roundToInt(v)) + " %"; };
        const auto fraction = [](float v, int) { return juce::String(juce::roundToInt(v * 100.0f)) + " %"; };
        const auto pan = [](float v, int)
        {
            const int p = juce::roundToInt(v * 100.0f);
            return p == 0 ? juce::String("C") : (p < 0 ? "L" : "R") + juce::String(std::abs(p));
        };
        const auto attributes = [](auto toText)
        { return juce::AudioParameterFloatAttributes().withStringFromValueFunction(toText); };
        l.add(std::make_unique<Float>(juce::ParameterID{"gain", 1}, "Gain",
                                      juce::NormalisableRange<float>(-24.0f, 24.0f), 6.0f, attributes(decibels)));
        l.add(std::make_unique<Float>(juce::ParameterID{"mix", 1}, "Mix", juce::NormalisableRange<float>(0.0f, 1.0f),
                                      0.7f, attributes(fraction)));
        l.add(std::make_unique<Float>(juce::ParameterID{"pan", 1}, "Pan", juce::NormalisableRange<float>(-1.0f, 1.0f),
                                      -0.4f, attributes(pan)));
        l.add(std::make_unique<Float>(juce::ParameterID{"level", 1}, "Level",
                                      juce::NormalisableRange<float>(-60.0f, 6.0f), -6.0f, attributes(decibels)));
        l.add(std::make_unique<Float>(juce::ParameterID{"drift", 1}, "Drift",
                                      juce::NormalisableRange<float>(0.0f, 100.0f), 35.0f, attributes(percent)));
        l.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{"steps", 1}, "Steps", -12, 12, 4));
        return l;
    }

    const juce::String getName() const override { return "Demo"; }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    juce::AudioProcessorValueTreeState state;
};

// Every kind, one row per theme: combo boxes (forced on a two-choice parameter, natural on a longer list) and knobs;
// toggles lit for the second and for the first choice, three-state buttons with and without "Off" and a knob greyed
// by an enable rule; a bracket group of a knob and two buttons (the tab frame), a group of one (the plain frame) and
// an empty cell; a vertical fader, a dormant knob, side-button knobs with both "on" texts and a reset button.
const juce::StringArray demoLayout{"!bypass", "#Source", "=key",      "=link",    "seq",
                                   "gain",    "steps",   "#Voice 1",  "on",       "~tri",
                                   "~seq",    "~link",   "pan",       "#Grouped", "[drift",
                                   "off",     "~link]",  "[mix]",     "_",        "#Dynamics",
                                   "|level",  "?mix",    "gain>side", "mix>mute", "*Reset:gain,mix,pan,level",
                                   "#Output", "on",      "level"};

void renderOne(DemoProcessor& p, const juce::File& folder, bool neon, int percent)
{
    (void)folder.getChildFile("settings").createDirectory();
    lume::setUiScaleFolder(folder.getChildFile("settings"));
    (void)lume::uiScaleFile().replaceWithText(juce::String(percent));

    auto* panel = new lume::Editor(p, p.state, demoLayout, "Editor Demo", "Out", [] { return 42.0f; });
    panel->meterFromBottom = true;
    if (neon)
        panel->setNeonBackdrop(false);
    auto* off = p.state.getRawParameterValue("off");
    panel->setEnabledWhen("pan", [off] { return off->load() > 0.5f; });
    // A knob in the second accent, as a product colours a second group of knobs.
    const auto secondAccent = panel->findColour(lume::secondAccentColourId);
    for (auto* c : panel->controls)
    {
        if (c->paramID == "drift" && c->slider != nullptr)
        {
            c->slider->setColour(juce::Slider::rotarySliderFillColourId, secondAccent);
            c->label.setColour(juce::Label::textColourId, secondAccent);
        }
    }
    for (int tick = 0; tick < 3; ++tick)
        panel->timerCallback();

    lume::ScaledEditor window(p, panel);
    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile("editor-demo-" + juce::String(neon ? "neon" : "plain") + "-" +
                                          juce::String(percent) + ".png");
    (void)file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (out.openedOk() && png.writeImageToStream(image, out))
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    else
        std::cerr << "could not write " << file.getFullPathName() << "\n";
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argc > 1 ? argv[1] : "editor-demo");
    (void)folder.createDirectory();

    DemoProcessor p;
    for (bool neon : {false, true})
        for (int percent : {100, 75})
            renderOne(p, folder, neon, percent);
    lume::setUiScaleFolder({});
    return 0;
}
