/*
 * Tests the harmonizer's window from outside: its size, its controls, what its screen paints, and
 * opening and closing it while audio runs. Each test builds a Window on the fixture's processor,
 * which picks the control panel and the drawn screen out of the editor a host would receive. State
 * goes in through parameters and through the meter, note and shift values the processor publishes.
 * Results are read from component bounds, from the panel's controls after a timer callback run by
 * hand, or from single pixels of a rendered image.
 */
#include "AudioThread.h"
#include "EditorTestSupport.h"
#include "ProcessorHarness.h"

#include "TableRows.h"
#include "editor/Palette.h"
#include "editor/ScaledEditor.h"
#include "editor/WindowSizeFile.h"

namespace lume::test
{
namespace
{
// Voice 2's colour, expected both on its knobs and in its column on the screen; voice 1 uses
// kCyan.
const juce::Colour voice2{0xFFC77DFFu};

/** The harmonizer's window as a host gets it, and its two pieces. */
struct Window
{
    std::unique_ptr<ScaledEditor> scaled;
    // These three own nothing: they point into the component tree under scaled and must not be
    // used once scaled is reset.
    juce::AudioProcessorEditor* content = nullptr;
    Editor* panel = nullptr;
    juce::Component* screen = nullptr;

    // Leaves all the pointers null if the processor's editor is not a ScaledEditor, so tests
    // assert on them before use. Among the content's children, the one that casts to Editor
    // becomes the panel and any other becomes the screen.
    explicit Window(HarmonizerProcessor& p)
    {
        scaled.reset(dynamic_cast<ScaledEditor*>(p.createEditor()));
        if (scaled == nullptr)
            return;
        content = scaled->getContent();
        for (auto* child : content->getChildren())
            if (auto* e = dynamic_cast<Editor*>(child))
                panel = e;
            else
                screen = child;
    }

    // Asks whichever widget the control has: slider first, then combo box, then button. An id
    // without a control reads as disabled. The panel must not be null.
    bool enabled(const juce::String& id) const
    {
        auto* c = controlFor(*panel, id);
        if (c == nullptr)
            return false;
        if (c->slider != nullptr)
            return c->slider->isEnabled();
        if (c->combo != nullptr)
            return c->combo->isEnabled();
        return c->button != nullptr && c->button->isEnabled();
    }
};

// Screen geometry for the 780-pixel-wide window: column s starts at x(s).
constexpr float columnWidth = (780.0f - 52.0f) / 49.0f;
constexpr float gridTop = 38.0f, gridHeight = 98.0f;
int columnCentre(int s)
{
    // The 49 columns run from -24 to +24 semitones between margins of 26 pixels, each about 14.86
    // wide and inset by one pixel on both sides. Shift 0 gives 26 + 24 * 14.857 + 1 + 6.43 = 390,
    // the middle of the window; shift 4 gives 449.
    return juce::roundToInt(26.0f + static_cast<float>(s + 24) * columnWidth + 1.0f + (columnWidth - 2.0f) / 2.0f);
}

// Colour of an empty grid column: the panel at about 75 % over the background, then a cream wash
// of 4 % for a black key or 9 % for a white one. Expected colours are stacked on top of this in
// painting order, since the order of translucent layers changes the result.
juce::Colour screenBase(bool blackKey)
{
    return kBg.overlaidWith(kPanel.withAlpha(juce::uint8{0xBF}))
        .overlaidWith(kCream.withAlpha(blackKey ? juce::uint8{0x0A} : juce::uint8{0x17}));
}

class HarmonizerEditor : public testing::Test
{
protected:
    // The stored window scale is deleted before and after each test, so that a size written by one
    // test cannot reach the next or stay behind.
    void SetUp() override { (void)uiScaleFile().deleteFile(); }
    void TearDown() override { (void)uiScaleFile().deleteFile(); }

    HarmonizerProcessor p;

    // Plays the part of the audio thread by writing the values the screen draws from. A note of -1
    // means none detected, shifts are in semitones, and index 0 of the arrays is voice 1.
    void publish(int note, float inputDb, std::array<float, 2> shifts, std::array<float, 2> voiceDb)
    {
        p.detectedNote = note;
        p.inputMeterDb = inputDb;
        for (size_t v = 0; v < 2; ++v)
        {
            p.voiceShift[v] = shifts[v];
            p.voiceMeterDb[v] = voiceDb[v];
        }
    }
};
} // namespace

TEST_F(HarmonizerEditor, StacksTheScreenAboveThePanelAtEveryWindowSize)
{
    for (const int percent : {100, 85, 75})
    {
        // The scale has to be stored before the window is built, as the size is checked straight
        // after construction. At 85 % the outer size is 663 by 748 + 26 = 774: the 26 pixels are
        // not scaled, and the content inside keeps its 780 by 880 layout.
        writeUiScale(static_cast<float>(percent) / 100.0f);
        Window w(p);
        ASSERT_NE(w.scaled, nullptr);
        ASSERT_NE(w.panel, nullptr);
        ASSERT_NE(w.screen, nullptr);

        EXPECT_EQ(w.panel->getWidth(), 780);
        EXPECT_EQ(w.panel->getHeight(), 710);
        EXPECT_EQ(w.content->getWidth(), w.panel->getWidth());
        EXPECT_EQ(w.content->getHeight(), w.panel->getHeight() + 170);
        EXPECT_EQ(w.screen->getBounds(), juce::Rectangle<int>(0, 0, 780, 170));
        EXPECT_EQ(w.panel->getBounds(), juce::Rectangle<int>(0, 170, 780, 710));

        const float scale = static_cast<float>(percent) / 100.0f;
        EXPECT_EQ(w.scaled->getWidth(), juce::roundToInt(780.0f * scale)) << percent;
        EXPECT_EQ(w.scaled->getHeight(), juce::roundToInt(880.0f * scale) + 26) << percent;
    }
    writeUiScale(1.0f);
    EXPECT_EQ(Window(p).scaled->getBounds(), juce::Rectangle<int>(0, 0, 780, 906));
}

TEST_F(HarmonizerEditor, PanelCarriesTheHarmonizersLayoutTitleColoursAndMeter)
{
    Window w(p);
    ASSERT_NE(w.panel, nullptr);
    juce::StringArray sections;
    for (const auto& s : w.panel->getSections())
        sections.add(s.title);
    EXPECT_EQ(sections, juce::StringArray({"Key", "Voice 1", "Voice 2", "Output"}));
    EXPECT_EQ(w.panel->getColumns(), 5);
    EXPECT_NE(w.panel->getBypassButton(), nullptr);
    EXPECT_TRUE(w.panel->meterFromBottom);

    for (const char* id : {"int1", "lvl1", "pan1", "int2", "lvl2", "pan2"})
    {
        const auto expected = juce::String(id).endsWith("1") ? kCyan : voice2;
        auto* c = controlFor(*w.panel, id);
        ASSERT_NE(c, nullptr) << id;
        ASSERT_NE(c->slider, nullptr) << id;
        EXPECT_EQ(c->slider->findColour(juce::Slider::rotarySliderFillColourId), expected) << id;
        EXPECT_EQ(c->label.findColour(juce::Label::textColourId), expected) << id;
    }
    EXPECT_NE(controlFor(*w.panel, "humanize")->slider->findColour(juce::Slider::rotarySliderFillColourId), voice2);

    // The meter spans -60 ... 0 dB of the output: -80 dB is an empty bar, 0 dB a full one.
    p.outputMeterDb = -80.0f;
    // Calling the timer callback directly keeps the check independent of the message loop. The
    // fall to empty is given 60 ticks, while the rise to full must show after one.
    for (int tick = 0; tick < 60; ++tick)
        w.panel->timerCallback();
    EXPECT_FLOAT_EQ(w.panel->getMeterValue(), 0.0f);
    p.outputMeterDb = 0.0f;
    w.panel->timerCallback();
    EXPECT_FLOAT_EQ(w.panel->getMeterValue(), 60.0f);
}

TEST_F(HarmonizerEditor, EnableRulesFollowScaleModeAndVoiceSwitches)
{
    Window w(p);
    ASSERT_NE(w.panel, nullptr);
    // Expected enabled in each row: a voice's switch stays usable even while that voice is off.
    const juce::StringArray always{"scale", "formant", "humanize", "on1", "on2", "dry", "out"};

    struct Row
    {
        float scale, on1, on2;
        juce::StringArray enabled, disabled;
    };
    // Scale 0 is chromatic, where intervals apply but degrees and key do not; with a scale chosen
    // it is the reverse. A voice's own switch overrides both: in the third row voice 2 is off, so
    // deg2 is disabled although a scale is chosen.
    const Row rows[] = {
        {0, 1, 1, {"int1", "int2", "lvl1", "pan1", "lvl2", "pan2"}, {"deg1", "deg2", "key"}},
        {1, 1, 1, {"deg1", "deg2", "key", "lvl1", "pan1", "lvl2", "pan2"}, {"int1", "int2"}},
        {1, 1, 0, {"deg1", "key", "lvl1", "pan1"}, {"deg2", "int2", "lvl2", "pan2", "int1"}},
        {0, 0, 1, {"int2", "lvl2", "pan2"}, {"int1", "deg1", "lvl1", "pan1", "key", "deg1"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(lume::test::rowName(rows, row));
        set(p, {{"scale", row.scale}, {"on1", row.on1}, {"on2", row.on2}});
        // One tick by hand, so that the panel has taken in the new parameter values before its
        // controls are read.
        w.panel->timerCallback();
        const auto where =
            "scale " + juce::String(row.scale) + " on1 " + juce::String(row.on1) + " on2 " + juce::String(row.on2);
        for (const auto& id : row.enabled)
            EXPECT_TRUE(w.enabled(id)) << id << " with " << where;
        for (const auto& id : row.disabled)
            EXPECT_FALSE(w.enabled(id)) << id << " with " << where;
        for (const auto& id : always)
            EXPECT_TRUE(w.enabled(id)) << id << " with " << where;
    }
}

TEST_F(HarmonizerEditor, ScreenDrawsVoiceMarkersScaleMarksAndTheDimmedInput)
{
    Window w(p);
    ASSERT_NE(w.screen, nullptr);
    set(p, {{"scale", 1}, {"key", 0}, {"dry", 1}, {"on1", 1}, {"on2", 1}});
    // Note 60 is C4. Voice 1's -12 dB gives a bar of about 87 of the grid's 98 pixels, which
    // leaves the upper sampling row, 3 pixels below the grid's top, clear of the bar.
    publish(60, -80.0f, {4.0f, 7.0f}, {-12.0f, -100.0f});

    const int top = juce::roundToInt(gridTop) + 3;
    const int bottom = juce::roundToInt(gridTop + gridHeight);
    // Each call renders the whole content afresh, so a change made by set or publish must show in
    // the next pixel without a timer tick. The screen sits at the content's origin, so its
    // coordinates need no offset.
    auto pixel = [&w](int x, int y) { return render(*w.content).getPixelAt(x, y); };

    // Voice 1 at +4 (a white key) and voice 2 at +7, each tinted in its colour above its bar.
    expectColourNear(pixel(columnCentre(4), top), screenBase(false).overlaidWith(kCyan.withAlpha(juce::uint8{0x26})));
    expectColourNear(pixel(columnCentre(7), top), screenBase(false).overlaidWith(voice2.withAlpha(juce::uint8{0x26})));
    expectColourNear(pixel(columnCentre(4), bottom - 3), kCyan);
    // A voice 2 meter at -100 dB still shows the 15 % stub.
    expectColourNear(pixel(columnCentre(7), bottom - 3), voice2);

    // Input at -80 dB: a 15 % stub in the IN column (14.7 pixels), nothing above it.
    const auto inColumn = screenBase(false).overlaidWith(kCream.withAlpha(juce::uint8{38}));
    // The grid ends at y = 136 and the stub begins near y = 121, so y = 131 lies inside the bar
    // and y = 116 above it.
    expectColourNear(pixel(columnCentre(0), bottom - 5), kCream);
    expectColourNear(pixel(columnCentre(0), bottom - 20), inColumn);

    // Scale marks: D (+2) belongs to C major, C# (+1) does not.
    const auto whiteKey = screenBase(false);
    const auto marked = whiteKey.overlaidWith(kCyan.withAlpha(juce::uint8{0x1A}));
    expectColourNear(pixel(columnCentre(2), bottom - 2), marked);
    expectColourNear(pixel(columnCentre(1), bottom - 2), screenBase(true));

    // No note: no scale marks.
    publish(-1, -80.0f, {4.0f, 7.0f}, {-12.0f, -100.0f});
    expectColourNear(pixel(columnCentre(2), bottom - 2), whiteKey);

    // Dry off dims the input column and its bar.
    set(p, {{"dry", 0}});
    // The column's wash drops from about 15 % to 5 % (13 of 255), and the bar becomes a 35 % wash
    // over it (89 of 255) instead of full cream. The bar is expected even though no note is
    // detected at this point.
    expectColourNear(pixel(columnCentre(0), bottom - 20),
                     screenBase(false).overlaidWith(kCream.withAlpha(juce::uint8{13})));
    expectColourNear(pixel(columnCentre(0), bottom - 5), screenBase(false)
                                                             .overlaidWith(kCream.withAlpha(juce::uint8{13}))
                                                             .overlaidWith(kCream.withAlpha(juce::uint8{89})));

    // A voice switched off leaves no marker.
    set(p, {{"on1", 0}});
    expectColourNear(pixel(columnCentre(4), top), whiteKey);
    expectColourNear(pixel(columnCentre(4), bottom - 3), whiteKey);
}

TEST_F(HarmonizerEditor, ScreenShowsBypassOnlyWhileBypassed)
{
    Window w(p);
    ASSERT_NE(w.screen, nullptr);
    // Counts mid-blue pixels in the top 16 rows of the grid, over its full width. A colour range
    // and a count, instead of fixed points, leave room for the exact shape and the antialiased
    // edges of what is drawn.
    auto bluePixels = [&w]
    {
        const auto image = render(*w.content);
        int count = 0;
        for (int y = 38; y < 54; ++y)
            for (int x = 26; x < 754; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                count += c.getBlue() > 180 && c.getRed() < 120 && c.getGreen() > 90 && c.getGreen() < 170;
            }
        return count;
    };
    set(p, {{"bypass", 0}});
    EXPECT_EQ(bluePixels(), 0);
    set(p, {{"bypass", 1}});
    EXPECT_GT(bluePixels(), 30);
}

TEST_F(HarmonizerEditor, OpensAndClosesSafelyWhileAudioRuns)
{
    p.setRandomSeeds(7);
    // Preparation has to come before the audio thread is created, which then works on this same
    // processor.
    p.prepareToPlay(48000.0, 256);
    auto* scale = p.tree.getParameter("scale");
    auto* on2 = p.tree.getParameter("on2");
    AudioThread audio(p, 256,
                      [scale, on2](int n)
                      {
                          // The scale flips every 8 counts and voice 2 every 16, so all four
                          // combinations come round within 32 counts and the enable rules keep
                          // changing under an open window.
                          if (n % 8 == 0)
                          {
                              scale->setValueNotifyingHost((n / 8) % 2 == 0 ? 0.0f : 0.125f);
                              on2->setValueNotifyingHost((n / 16) % 2 == 0 ? 1.0f : 0.0f);
                          }
                      });

    for (int round = 0; round < 30; ++round)
    {
        auto window = Window(p);
        ASSERT_NE(window.scaled, nullptr);
        pumpMessages(round % 4 == 0 ? 80 : 10); // now and then long enough for several ticks of both timers
        if (round % 5 == 0)
            window.scaled->getSizeButton().onClick();
        window.scaled.reset();
        // Runs the message loop once more with the window gone, so that messages still queued from
        // its lifetime are handled after its destruction.
        pumpMessages(1);
    }
    // Without any processed block the rounds above would not have tested opening and closing
    // against running audio.
    EXPECT_GT(audio.blocksDone(), 0);
}
} // namespace lume::test
