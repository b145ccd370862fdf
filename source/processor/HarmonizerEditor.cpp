#include "processor/HarmonizerPalette.h"
#include "processor/HarmonizerProcessor.h"
#include "processor/HarmonyScreenText.h"

#include "editor/Editor.h"
#include "editor/ScaledEditor.h"

#include <array>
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

/** Where everything on the harmony screen lies, for a screen of a given size: a rounded panel holding a text row
    above a grid of 49 semitone columns (two octaves either side of the sung note) with octave labels below it. */
struct ScreenGeometry
{
    static constexpr int semitonesEachSide = 24;
    static constexpr float columns = 2 * semitonesEachSide + 1;

    static constexpr float panelX = 10.0f, panelY = 6.0f, panelCorner = 10.0f;
    static constexpr float panelMarginX = 20.0f, panelMarginY = 12.0f; // the panel is this much narrower and lower
    static constexpr float innerX = 26.0f, innerMarginX = 52.0f;       // the text row and grid: inside the panel
    static constexpr float textY = 16.0f, textHeight = 18.0f;
    static constexpr float gridTop = 38.0f, gridMarginY = 72.0f; // room above for text, below for the labels
    static constexpr float columnInset = 1.0f, columnGap = 2.0f, columnCorner = 2.0f;
    static constexpr float markerOverhang = 3.0f, markerExtraWidth = 4.0f, markerCorner = 3.0f;
    static constexpr float scaleMarkHeight = 6.0f;
    static constexpr float labelOverhang = 10.0f, labelExtraWidth = 18.0f, labelGap = 2.0f, labelHeight = 14.0f;
    static constexpr float bypassHeight = 16.0f;

    ScreenGeometry(float w, float h)
        : width(w), height(h), innerWidth(std::max(w - innerMarginX, 0.0f)),
          gridHeight(std::max(h - gridMarginY, 0.0f)), columnWidth(innerWidth / columns),
          gridBottom(gridTop + gridHeight)
    {
    }

    juce::Rectangle<float> panel() const
    {
        return {panelX, panelY, std::max(width - panelMarginX, 0.0f), std::max(height - panelMarginY, 0.0f)};
    }

    juce::Rectangle<float> textRow() const { return {innerX, textY, innerWidth, textHeight}; }

    /** Left edge of the column of semitone offset `s` (-24 to 24). */
    float columnX(int s) const
    {
        return innerX + static_cast<float>(s + semitonesEachSide) * columnWidth + columnInset;
    }

    juce::Rectangle<float> column(int s) const { return {columnX(s), gridTop, columnWidth - columnGap, gridHeight}; }

    /** A strip `stripHeight` high standing on the grid's bottom edge in column `s`. */
    juce::Rectangle<float> strip(int s, float stripHeight) const
    {
        return {columnX(s), gridBottom - stripHeight, columnWidth - columnGap, stripHeight};
    }

    juce::Rectangle<float> scaleMark(int s) const { return strip(s, std::min(gridHeight, scaleMarkHeight)); }

    /** The highlight of a sounding column: the column and a little beyond on either side. */
    juce::Rectangle<float> marker(int s) const
    {
        return {columnX(s) - markerOverhang, gridTop, columnWidth + markerExtraWidth, gridHeight};
    }

    juce::Rectangle<float> octaveLabel(int s) const
    {
        return {columnX(s) - labelOverhang, gridBottom + labelGap, columnWidth + labelExtraWidth, labelHeight};
    }

    juce::Rectangle<float> bypassRow() const { return {innerX, gridTop, innerWidth, bypassHeight}; }

    const float width, height, innerWidth, gridHeight, columnWidth, gridBottom;
};

/** What one paint of the screen shows, read once from the processor's published values and its parameters. */
struct ScreenReadings
{
    struct Voice
    {
        bool on = false;
        int shift = 0; // semitones, rounded
        float meterDb = 0.0f;
        int degree = 0;
        float pan = 0.0f;
    };

    int note = -1, scale = 0, key = 0;
    bool scaleMode = false, dry = false, bypassed = false;
    float inputMeterDb = 0.0f;
    std::array<Voice, 2> voices;
};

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
        const ScreenGeometry geometry(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
        const auto shown = read();
        paintPanel(g, geometry);
        paintKeyboard(g, geometry, shown);
        paintInput(g, geometry, shown);
        for (size_t v = 0; v < shown.voices.size(); ++v)
            paintVoice(g, geometry, shown, v);
        paintStatus(g, geometry, shown);
        if (shown.bypassed)
            paintBypass(g, geometry);
    }

private:
    ScreenReadings read() const
    {
        using lume::Param;
        auto raw = [this](Param p) { return lume::rawValue(processor.tree, p); };
        ScreenReadings r;
        r.note = processor.detectedNote.load();
        r.scale = roundedValue(raw(Param::scale));
        r.key = roundedValue(raw(Param::key));
        r.scaleMode = rawValue(raw(Param::scale)) > 0.5f;
        r.dry = isOn(raw(Param::dry));
        r.bypassed = isOn(raw(Param::bypass));
        r.inputMeterDb = processor.inputMeterDb.load();
        for (size_t v = 0; v < r.voices.size(); ++v)
        {
            auto& voice = r.voices[v];
            const auto& params = lume::voiceParams[v];
            voice.on = isOn(raw(params.on));
            const float shift = processor.voiceShift[v].load();
            voice.shift = std::isfinite(shift) ? static_cast<int>(std::lround(juce::jlimit(-48.0f, 48.0f, shift))) : 0;
            voice.meterDb = processor.voiceMeterDb[v].load();
            voice.degree = roundedValue(raw(params.degree));
            voice.pan = rawValue(raw(params.pan));
        }
        return r;
    }

    /** A level bar in column `s`, as tall as the level `db` reaches on the grid. */
    static void paintBar(juce::Graphics& g, const ScreenGeometry& geometry, int s, float db, juce::Colour colour)
    {
        g.setColour(colour);
        g.fillRoundedRectangle(geometry.strip(s, lume::screen::levelBarHeight(db, geometry.gridHeight)),
                               ScreenGeometry::columnCorner);
    }

    void paintPanel(juce::Graphics& g, const ScreenGeometry& geometry) const
    {
        g.setColour(findColour(lume::panelColourId).withAlpha(juce::uint8{0xBF}));
        g.fillRoundedRectangle(geometry.panel(), ScreenGeometry::panelCorner);
    }

    /** The columns in a keyboard's pattern counted from the sung note, the key's scale notes marked along the bottom
        and the octaves labelled below. */
    void paintKeyboard(juce::Graphics& g, const ScreenGeometry& geometry, const ScreenReadings& shown) const
    {
        const auto cream = findColour(lume::textColourId);
        const auto cyan = findColour(lume::accentColourId);
        const auto& scaleRow = HarmonizerProcessor::scaleNotes(juce::jlimit(0, 8, shown.scale));
        for (int s = -ScreenGeometry::semitonesEachSide; s <= ScreenGeometry::semitonesEachSide; ++s)
        {
            const int p = ((s % 12) + 12) % 12;
            const bool black = p == 1 || p == 3 || p == 6 || p == 8 || p == 10;
            g.setColour(cream.withAlpha(juce::uint8{black ? juce::uint8{0x0A} : juce::uint8{0x17}}));
            g.fillRoundedRectangle(geometry.column(s), ScreenGeometry::columnCorner);

            if (shown.scale >= 1 && shown.note >= 0)
            {
                const int q = (((shown.note + s - shown.key) % 12) + 12) % 12;
                if (std::find(scaleRow.begin(), scaleRow.end(), q) != scaleRow.end())
                {
                    g.setColour(cyan.withAlpha(juce::uint8{0x1A}));
                    g.fillRoundedRectangle(geometry.scaleMark(s), ScreenGeometry::columnCorner);
                }
            }

            if (p == 0)
            {
                g.setColour(cream.withAlpha(juce::uint8{0x73}));
                g.setFont(boldFont(10.0f));
                const auto label = s == 0 ? juce::String("IN") : (s > 0 ? "+" : "") + juce::String(s);
                g.drawText(label, geometry.octaveLabel(s), juce::Justification::centred, true);
            }
        }
    }

    /** The sung note's column and its level, dimmer while the dry signal is off. */
    void paintInput(juce::Graphics& g, const ScreenGeometry& geometry, const ScreenReadings& shown) const
    {
        const auto input = findColour(lume::harmonizer::inputColourId);
        const float dim = shown.dry ? 1.0f : 0.35f;
        g.setColour(input.withAlpha(static_cast<juce::uint8>(juce::roundToInt(0.15f * dim * 255.0f))));
        g.fillRoundedRectangle(geometry.marker(0), ScreenGeometry::markerCorner);
        paintBar(g, geometry, 0, shown.inputMeterDb,
                 input.withAlpha(static_cast<juce::uint8>(juce::roundToInt(dim * 255.0f))));
    }

    /** Voice `v`'s column and level where it sings, and its line of text at its end of the text row. */
    void paintVoice(juce::Graphics& g, const ScreenGeometry& geometry, const ScreenReadings& shown, size_t v) const
    {
        const auto colour = findColour(lume::harmonizer::voiceColourId(v));
        const auto& voice = shown.voices[v];
        if (voice.on)
        {
            g.setColour(colour.withAlpha(juce::uint8{0x26}));
            g.fillRoundedRectangle(geometry.marker(voice.shift), ScreenGeometry::markerCorner);
            paintBar(g, geometry, voice.shift, voice.meterDb, colour);
        }

        const auto description = lume::screen::voiceDescription(shown.scaleMode, voice.degree, voice.shift);
        const auto text =
            lume::screen::voiceText(static_cast<int>(v) + 1, voice.on, description, lume::screen::panText(voice.pan));
        g.setFont(boldFont(12.5f));
        g.setColour(voice.on ? colour : findColour(lume::textColourId).withAlpha(juce::uint8{0x4C}));
        g.drawText(text, geometry.textRow(),
                   v == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
    }

    /** Key, scale and sung note, in the middle of the text row. */
    void paintStatus(juce::Graphics& g, const ScreenGeometry& geometry, const ScreenReadings& shown) const
    {
        g.setFont(boldFont(11.0f));
        g.setColour(findColour(lume::textColourId).withAlpha(juce::uint8{0x8C}));
        g.drawText(lume::screen::statusText(shown.scale, shown.key, shown.note), geometry.textRow(),
                   juce::Justification::centred, true);
    }

    void paintBypass(juce::Graphics& g, const ScreenGeometry& geometry) const
    {
        g.setFont(boldFont(12.0f));
        g.setColour(findColour(lume::litColourId));
        g.drawText("BYPASS", geometry.bypassRow(), juce::Justification::centred, true);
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

/** Gives the voice's knobs its colour. */
void recolour(lume::Editor& panel, const lume::VoiceParams& voice, juce::Colour colour)
{
    for (const auto p : {voice.interval, voice.level, voice.pan})
        for (auto* control : panel.controls)
            if (control->paramID == lume::parameterId(p) && control->slider != nullptr)
            {
                control->slider->setColour(juce::Slider::rotarySliderFillColourId, colour);
                control->label.setColour(juce::Label::textColourId, colour);
                control->slider->repaint();
            }
}
} // namespace

juce::StringArray HarmonizerProcessor::editorLayout()
{
    // The header's bypass button, then four sections in a grid of five columns; the entries
    // are the display string table's last part.
    return layoutEntries();
}

juce::AudioProcessorEditor* HarmonizerProcessor::createEditor()
{
    auto panel = std::make_unique<lume::Editor>(
        *this, tree, editorLayout(), "Harmonizer", "Out",
        [this] { return std::max(0.0f, outputMeterDb.load() + 60.0f); }, 0.0f, std::function<juce::String()>{});
    panel->meterFromBottom = true;

    lume::harmonizer::setColours(panel->getLookAndFeel());
    recolour(*panel, lume::voiceParams[0], panel->findColour(lume::harmonizer::voice1ColourId));
    recolour(*panel, lume::voiceParams[1], panel->findColour(lume::harmonizer::voice2ColourId));

    auto* on1 = lume::rawValue(tree, lume::voiceParams[0].on);
    auto* on2 = lume::rawValue(tree, lume::voiceParams[1].on);
    auto* scale = lume::rawValue(tree, lume::Param::scale);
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
