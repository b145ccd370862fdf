#include "processor/HarmonizerPalette.h"
#include "processor/HarmonizerProcessor.h"
#include "processor/HarmonyScreenText.h"

#include "editor/Editor.h"
#include "editor/ScaledEditor.h"

#include <cmath>

namespace
{
constexpr int screenHeight = 170;

juce::Font boldFont(float height)
{
    return juce::Font(juce::FontOptions(height, juce::Font::bold));
}

bool isOn(const std::atomic<float>* value)
{
    return value != nullptr && value->load() > 0.5f;
}

float rawValue(const std::atomic<float>* value)
{
    if (value == nullptr)
        return 0.0f;
    const float v = value->load();
    return std::isfinite(v) ? v : 0.0f;
}

int roundedValue(const std::atomic<float>* value)
{
    return static_cast<int>(std::lround(juce::jlimit(-1000.0f, 1000.0f, rawValue(value))));
}

/** The strip above the controls that shows where the sung note and the two
    voices sit on a two-octave grid around it. It only reads the processor's
    published values and the parameters, and keeps nothing between paints. */
class HzScreen : public juce::Component, public juce::Timer
{
public:
    explicit HzScreen(HarmonizerProcessor& processorToShow) : processor(processorToShow)
    {
        setOpaque(false);
        setInterceptsMouseClicks(false, false);
        lume::harmonizer::setColours(*this);
    }

    ~HzScreen() override { stopTimer(); }

    void timerCallback() override { repaint(); }

    void paint(juce::Graphics& g) override
    {
        auto& tree = processor.tree;
        auto raw = [&tree](const char* id) { return tree.getRawParameterValue(id); };

        const float w = static_cast<float>(getWidth());
        const float h = static_cast<float>(getHeight());
        const float iw = std::max(w - 52.0f, 0.0f);
        const float t = std::max(h - 72.0f, 0.0f);
        const float cw = iw / 49.0f;
        const float gridTop = 38.0f, gridBottom = gridTop + t;
        const juce::Rectangle<float> textRow(26.0f, 16.0f, iw, 18.0f);
        auto columnX = [cw](int s) { return 26.0f + static_cast<float>(s + 24) * cw + 1.0f; };
        auto bar = [&](int s, float db, juce::Colour colour)
        {
            const float barHeight = lume::screen::levelBarHeight(db, t);
            g.setColour(colour);
            g.fillRoundedRectangle(columnX(s), gridBottom - barHeight, cw - 2.0f, barHeight, 2.0f);
        };

        g.setColour(findColour(lume::panelColourId).withAlpha(juce::uint8{0xBF}));
        g.fillRoundedRectangle(10.0f, 6.0f, std::max(w - 20.0f, 0.0f), std::max(h - 12.0f, 0.0f), 10.0f);

        const auto cream = findColour(lume::textColourId);
        const auto cyan = findColour(lume::accentColourId);
        const auto input = findColour(lume::harmonizer::inputColourId);

        const int note = processor.detectedNote.load();
        const int scale = roundedValue(raw("scale"));
        const int key = roundedValue(raw("key"));
        const auto& scaleRow = HarmonizerProcessor::scaleNotes(juce::jlimit(0, 8, scale));
        for (int s = -24; s <= 24; ++s)
        {
            const int p = ((s % 12) + 12) % 12;
            const bool black = p == 1 || p == 3 || p == 6 || p == 8 || p == 10;
            g.setColour(cream.withAlpha(juce::uint8{black ? juce::uint8{0x0A} : juce::uint8{0x17}}));
            g.fillRoundedRectangle(columnX(s), gridTop, cw - 2.0f, t, 2.0f);

            if (scale >= 1 && note >= 0)
            {
                const int q = (((note + s - key) % 12) + 12) % 12;
                if (std::find(scaleRow.begin(), scaleRow.end(), q) != scaleRow.end())
                {
                    const float u = std::min(t, 6.0f);
                    g.setColour(cyan.withAlpha(juce::uint8{0x1A}));
                    g.fillRoundedRectangle(columnX(s), gridBottom - u, cw - 2.0f, u, 2.0f);
                }
            }

            if (p == 0)
            {
                g.setColour(cream.withAlpha(juce::uint8{0x73}));
                g.setFont(boldFont(10.0f));
                const auto label = s == 0 ? juce::String("IN") : (s > 0 ? "+" : "") + juce::String(s);
                g.drawText(label, juce::Rectangle<float>(columnX(s) - 10.0f, gridBottom + 2.0f, cw + 18.0f, 14.0f),
                           juce::Justification::centred, true);
            }
        }

        const float dim = isOn(raw("dry")) ? 1.0f : 0.35f;
        g.setColour(input.withAlpha(static_cast<juce::uint8>(juce::roundToInt(0.15f * dim * 255.0f))));
        g.fillRoundedRectangle(columnX(0) - 3.0f, gridTop, cw + 4.0f, t, 3.0f);
        bar(0, processor.inputMeterDb.load(),
            input.withAlpha(static_cast<juce::uint8>(juce::roundToInt(dim * 255.0f))));

        const bool scaleMode = rawValue(raw("scale")) > 0.5f;
        const char* onIds[2] = {"on1", "on2"};
        const char* panIds[2] = {"pan1", "pan2"};
        const char* degreeIds[2] = {"deg1", "deg2"};
        for (size_t v = 0; v < 2; ++v)
        {
            const auto colour = findColour(lume::harmonizer::voiceColourId(v));
            const bool on = isOn(raw(onIds[v]));
            const float shiftValue = processor.voiceShift[v].load();
            const int s =
                std::isfinite(shiftValue) ? static_cast<int>(std::lround(juce::jlimit(-48.0f, 48.0f, shiftValue))) : 0;
            if (on)
            {
                g.setColour(colour.withAlpha(juce::uint8{0x26}));
                g.fillRoundedRectangle(columnX(s) - 3.0f, gridTop, cw + 4.0f, t, 3.0f);
                bar(s, processor.voiceMeterDb[v].load(), colour);
            }

            const auto description = lume::screen::voiceDescription(scaleMode, roundedValue(raw(degreeIds[v])), s);
            const auto text = lume::screen::voiceText(static_cast<int>(v) + 1, on, description,
                                                      lume::screen::panText(rawValue(raw(panIds[v]))));
            g.setFont(boldFont(12.5f));
            g.setColour(on ? colour : cream.withAlpha(juce::uint8{0x4C}));
            g.drawText(text, textRow, v == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight,
                       true);
        }

        g.setFont(boldFont(11.0f));
        g.setColour(cream.withAlpha(juce::uint8{0x8C}));
        g.drawText(lume::screen::statusText(scale, key, note), textRow, juce::Justification::centred, true);

        if (isOn(raw("bypass")))
        {
            g.setFont(boldFont(12.0f));
            g.setColour(findColour(lume::litColourId));
            g.drawText("BYPASS", juce::Rectangle<float>(26.0f, gridTop, iw, 16.0f), juce::Justification::centred, true);
        }
    }

private:
    HarmonizerProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HzScreen)
};

/** The harmonizer's window: the harmony screen above the control panel. */
class HzEditor : public juce::AudioProcessorEditor
{
public:
    HzEditor(HarmonizerProcessor& p, std::unique_ptr<lume::Editor> controlPanel)
        : juce::AudioProcessorEditor(p), panel(std::move(controlPanel)), screen(p)
    {
        lume::harmonizer::setColours(*this);
        screen.startTimer(33);
        addAndMakeVisible(*panel);
        addAndMakeVisible(screen);
        setSize(panel->getWidth(), panel->getHeight() + screenHeight);
    }

    ~HzEditor() override
    {
        // The screen's timer must stop before the panel it sits above goes.
        screen.stopTimer();
    }

    void paint(juce::Graphics& g) override { g.fillAll(findColour(lume::backgroundColourId)); }

    void resized() override
    {
        screen.setBounds(0, 0, getWidth(), screenHeight);
        panel->setBounds(0, screenHeight, panel->getWidth(), panel->getHeight());
    }

private:
    std::unique_ptr<lume::Editor> panel;
    HzScreen screen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HzEditor)
};

void recolour(lume::Editor& panel, std::initializer_list<const char*> ids, juce::Colour colour)
{
    for (const char* id : ids)
        for (auto* control : panel.controls)
            if (control->paramID == id && control->slider != nullptr)
            {
                control->slider->setColour(juce::Slider::rotarySliderFillColourId, colour);
                control->label.setColour(juce::Label::textColourId, colour);
                control->slider->repaint();
            }
}
} // namespace

juce::AudioProcessorEditor* HarmonizerProcessor::createEditor()
{
    auto panel = std::make_unique<lume::Editor>(
        *this, tree, editorLayout(), "Harmonizer", "Out",
        [this] { return std::max(0.0f, outputMeterDb.load() + 60.0f); }, 0.0f, std::function<juce::String()>{});
    panel->meterFromBottom = true;

    lume::harmonizer::setColours(panel->getLookAndFeel());
    recolour(*panel, {"int1", "lvl1", "pan1"}, panel->findColour(lume::harmonizer::voice1ColourId));
    recolour(*panel, {"int2", "lvl2", "pan2"}, panel->findColour(lume::harmonizer::voice2ColourId));

    auto* on1 = tree.getRawParameterValue("on1");
    auto* on2 = tree.getRawParameterValue("on2");
    auto* scale = tree.getRawParameterValue("scale");
    auto chromatic = [scale] { return rawValue(scale) < 0.5f; };
    panel->setEnabledWhen("int1", [=] { return isOn(on1) && chromatic(); });
    panel->setEnabledWhen("deg1", [=] { return isOn(on1) && !chromatic(); });
    panel->setEnabledWhen("deg2", [=] { return isOn(on2) && !chromatic(); });
    panel->setEnabledWhen("key", [=] { return !chromatic(); });
    panel->setEnabledWhen("lvl1", [=] { return isOn(on1); });
    panel->setEnabledWhen("pan1", [=] { return isOn(on1); });
    panel->setEnabledWhen("int2", [=] { return isOn(on2) && chromatic(); });
    panel->setEnabledWhen("lvl2", [=] { return isOn(on2); });
    panel->setEnabledWhen("pan2", [=] { return isOn(on2); });

    return new lume::ScaledEditor(*this, new HzEditor(*this, std::move(panel)));
}
