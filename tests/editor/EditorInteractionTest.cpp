/*
 * Checks an editor that is built from a list of short strings: the pixel places of its parts, what
 * a click does on a passive knob, and how enable rules switch controls on and off. The tests
 * create a FakeProcessor, hand it to makeEditor together with a list, and then call mouseDown and
 * timerCallback directly instead of waiting for real events. Results are read back from the
 * editor's controls and from the processor's parameters. The processor is declared before the
 * editor, so it outlives the controls that point at its parameters.
 */
#include "EditorTestSupport.h"

namespace lume::test
{
namespace
{
// Leading characters choose what an entry becomes: "!" the header button, "#" a section, "=" a
// combo box, "~" a toggle. Brackets mark a group and ">" adds a second parameter to a knob.
// "steps" occurs once, so a lookup by that ID has a single match.
const juce::StringArray panel{"!bypass", "#Key",  "=list", "=seq",   "=on",  "gain",       "#Voice", "on",
                              "=list",   "steps", "gain",  "amount", "#Out", "[gain>side", "on",     "~tri]"};
} // namespace

TEST(EditorInteraction, ResizedPlacesGridMeterAndHeaderButton)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"!bypass", "#Key",  "=list", "=seq",   "=on",     "gain",     "#Voice 1",
                            "on",      "=list", "steps", "gain",   "amount",  "#Voice 2", "on",
                            "=list",   "steps", "gain",  "amount", "#Output", "on",       "gain"});
    // Five columns of 104 make the grid 520 wide; 48 above it, 654 of rows and 8 below make 710.
    ASSERT_EQ(e->getBounds(), juce::Rectangle<int>(0, 0, 780, 710));
    EXPECT_EQ(e->getMeterBounds(), juce::Rectangle<int>(734, 66, 22, 618));
    EXPECT_EQ(e->getGridArea(), juce::Rectangle<int>(190, 48, 520, 654));
    EXPECT_EQ(e->getBypassButton()->getBounds(), juce::Rectangle<int>(604, 11, 98, 24));
}

TEST(EditorInteraction, CellsHoldTheirComponentsAtFixedPlaces)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain", "on", "=list", "gain>side", "[|amount", "on]", "[~on]"});
    // Seven cells: five columns, the fader's row 210 high.
    auto& knob = *e->controls[0];
    // Bounds are the grid's corner (190, 48) plus the cell's offset. The label takes 18 pixels and
    // the knob the next 104.
    EXPECT_EQ(knob.label.getBounds(), juce::Rectangle<int>(190, 48, 104, 18));
    EXPECT_EQ(knob.slider->getBounds(), juce::Rectangle<int>(190, 66, 104, 104));

    auto& toggle = *e->controls[1];
    // Toggle and combo box differ in height, 28 against 26, but both centre on y 118, the middle
    // of a knob that spans 66 to 170.
    EXPECT_EQ(toggle.button->getBounds(), juce::Rectangle<int>(300, 104, 92, 28));
    EXPECT_EQ(toggle.label.getBounds(), juce::Rectangle<int>(294, 82, 104, 18));

    auto& combo = *e->controls[2];
    EXPECT_EQ(combo.combo->getBounds(), juce::Rectangle<int>(404, 105, 92, 26));
    EXPECT_EQ(combo.label.getBounds(), juce::Rectangle<int>(398, 82, 104, 18));

    auto& side = *e->controls[3];
    // The side button's 20 pixels come out of the knob's 104, leaving 84, so the cell does not
    // grow.
    EXPECT_EQ(side.slider->getBounds(), juce::Rectangle<int>(502, 66, 104, 84));
    EXPECT_EQ(side.button->getBounds(), juce::Rectangle<int>(516, 150, 76, 20));

    auto& fader = *e->controls[4];
    EXPECT_EQ(fader.slider->getBounds(), juce::Rectangle<int>(606, 66, 104, 188));

    auto& groupedToggle = *e->controls[5];
    // The sixth entry wraps to column 0. Being in a group narrows its button from 92 to 84, an
    // inset of 10 instead of 6 on each side.
    EXPECT_EQ(groupedToggle.y, 210);
    EXPECT_EQ(groupedToggle.button->getBounds(), juce::Rectangle<int>(200, 314, 84, 28));
    EXPECT_EQ(groupedToggle.label.getBounds(), juce::Rectangle<int>(190, 292, 104, 18));

    auto& groupedSingle = *e->controls[6];
    EXPECT_EQ(groupedSingle.button->getBounds(), juce::Rectangle<int>(304, 314, 84, 28));
}

TEST(EditorInteraction, ClickOnDormantKnobWakesItWithoutChangingItsValue)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"?gain", "gain"});
    // getComponentAt finds nothing in an invisible component, so the editor has to be visible
    // first.
    e->setVisible(true);
    auto& c = *e->controls[0];
    const auto centre = c.slider->getBounds().getCentre();

    // The dormant knob lets the click through to the editor.
    EXPECT_EQ(e->getComponentAt(centre), e.get());
    e->mouseDown(pressAt(*e, centre.toFloat()));

    EXPECT_FALSE(c.dormant);
    EXPECT_NEAR(c.slider->getAlpha(), 1.0f, alphaStep);
    EXPECT_NEAR(c.label.getAlpha(), 1.0f, alphaStep);
    EXPECT_FLOAT_EQ(p.value("gain"), 0.0f);
    auto* hit = e->getComponentAt(centre);
    EXPECT_TRUE(hit == c.slider.get() || c.slider->isParentOf(hit));

    // A second click reaching the editor (there is none in practice) changes nothing.
    e->mouseDown(pressAt(*e, centre.toFloat()));
    EXPECT_FALSE(c.dormant);
    EXPECT_FLOAT_EQ(p.value("gain"), 0.0f);
}

TEST(EditorInteraction, ClickOnDimmedSideKnobSwitchesItsSideParameterOff)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain>side"});
    e->setVisible(true);
    auto& c = *e->controls[0];
    p.set("side", 1.0f);
    const auto centre = c.slider->getBounds().getCentre();
    EXPECT_EQ(e->getComponentAt(centre), e.get());

    GestureLog log(*p.state.getParameter("side"));
    e->mouseDown(pressAt(*e, centre.toFloat()));
    // Begin and end must wrap the change, so that a host sees the click as one complete edit.
    EXPECT_EQ(log.events, (std::vector<juce::String>{"begin", "value 0.000", "end"}));
    EXPECT_NEAR(c.slider->getAlpha(), 1.0f, alphaStep);
    auto* hit = e->getComponentAt(centre);
    EXPECT_TRUE(hit == c.slider.get() || c.slider->isParentOf(hit));
}

TEST(EditorInteraction, ClickOnEmptyAreaDoesNothing)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"?gain", "gain>side"});
    p.set("side", 1.0f);
    e->mouseDown(pressAt(*e, {20.0f, 20.0f}));
    e->mouseDrag(pressAt(*e, {20.0f, 20.0f}));
    e->mouseUp(pressAt(*e, {20.0f, 20.0f}));
    EXPECT_TRUE(e->controls[0]->dormant);
    EXPECT_FLOAT_EQ(p.value("side"), 1.0f);
}

TEST(EditorInteraction, EnableRulesApplyOnTheFirstTickAndThenOnlyOnChange)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain", "on", "=on", "amount"});
    bool voiceOn = true;
    int evaluations = 0;
    e->setEnabledWhen("gain", [] { return true; });
    // Both the toggle and the combo box have the ID "on", yet the rule runs once per tick, not
    // once per control.
    e->setEnabledWhen("on", [&] { return ++evaluations, voiceOn; });

    auto& knob = *e->controls[0]->slider;
    // An alpha set by hand reveals whether a tick touched the knob: this 0.5 is overwritten, the
    // later 0.7 survives.
    knob.setAlpha(0.5f);
    EXPECT_EQ(evaluations, 0); // registering does not evaluate
    e->timerCallback();
    EXPECT_EQ(evaluations, 1);
    EXPECT_NEAR(knob.getAlpha(), 1.0f, alphaStep); // first tick applies even an always-true rule

    knob.setAlpha(0.7f);
    e->timerCallback();
    EXPECT_NEAR(knob.getAlpha(), 0.7f, alphaStep); // unchanged result touches nothing
    EXPECT_EQ(evaluations, 2);

    voiceOn = false;
    e->timerCallback();
    for (int i : {1, 2})
    {
        auto& c = *e->controls[i];
        juce::Component* part = c.button != nullptr ? static_cast<juce::Component*>(c.button.get()) : c.combo.get();
        EXPECT_FALSE(part->isEnabled()) << i;
        // JUCE stores alpha in a single byte, so 0.3 does not come back exactly and needs a
        // tolerance.
        EXPECT_NEAR(part->getAlpha(), 0.3f, alphaStep) << i;
        EXPECT_NEAR(c.label.getAlpha(), 0.45f, alphaStep) << i;
        EXPECT_TRUE(c.label.isEnabled()) << i;
    }
    EXPECT_TRUE(e->controls[3]->slider->isEnabled());

    voiceOn = true;
    e->timerCallback();
    EXPECT_TRUE(e->controls[1]->button->isEnabled());
    EXPECT_NEAR(e->controls[1]->button->getAlpha(), 1.0f, alphaStep);
    EXPECT_NEAR(e->controls[2]->label.getAlpha(), 1.0f, alphaStep);
}

TEST(EditorInteraction, TwoRulesOnOneIdRunInOrderAndTheLaterDecides)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain"});
    bool first = true;
    bool second = false;
    e->setEnabledWhen("gain", [&] { return first; });
    e->setEnabledWhen("gain", [&] { return second; });
    auto& knob = *e->controls[0]->slider;

    e->timerCallback();
    EXPECT_FALSE(knob.isEnabled());

    first = false;
    second = true;
    // Both results changed, so the knob is disabled and then enabled. Rules are not combined: a
    // false first rule does not hold it off.
    e->timerCallback();
    EXPECT_TRUE(knob.isEnabled());

    first = true; // only the first changes: it applies, and re-enables what is already enabled
    e->timerCallback();
    EXPECT_TRUE(knob.isEnabled());

    second = false;
    e->timerCallback();
    EXPECT_FALSE(knob.isEnabled());
    EXPECT_NEAR(knob.getAlpha(), 0.3f, alphaStep);
}

TEST(EditorInteraction, EnableRulesReadLiveParameterValues)
{
    FakeProcessor p;
    auto e = makeEditor(p, panel);
    auto* on = p.state.getRawParameterValue("on");
    e->setEnabledWhen("steps", [on] { return on->load() > 0.5f; });

    e->timerCallback();
    EXPECT_TRUE(controlFor(*e, "steps")->slider->isEnabled());
    p.set("on", 0.0f);
    e->timerCallback();
    EXPECT_FALSE(controlFor(*e, "steps")->slider->isEnabled());
    EXPECT_TRUE(buttonFor(*e, "on")->isEnabled());
}
} // namespace lume::test
