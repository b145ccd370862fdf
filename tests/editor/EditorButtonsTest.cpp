/*
 * Builds editors from layout strings over a fake processor and checks how their buttons and
 * parameters drive each other: text, lit state, colours and logged parameter events. The marks in
 * an entry choose the kind of button, such as a leading "~", "*" or "!", or a ">" between two
 * parameters. Clicks are direct onClick calls, and the checks follow at once, with no message pump
 * or timer tick. Each log is attached after the editor is built, so it holds only what the test
 * does next.
 */
#include "EditorTestSupport.h"

#include "editor/Palette.h"

namespace lume::test
{
namespace
{
// The log expected from one click: a single value between begin and end. The value is the
// normalised one with three decimals, so choice 1 of 0 to 2 reads "value 0.500".
const std::vector<juce::String> oneGesture(float value)
{
    return {"begin", "value " + juce::String(value, 3), "end"};
}

juce::Colour onColour(const juce::TextButton& b)
{
    return b.findColour(juce::TextButton::buttonOnColourId);
}
} // namespace

// Both entries show the same parameter, which starts at 1. The "~" reverses only the light, not
// the text, so the two buttons read alike but are never lit together.
TEST(EditorButtons, TwoChoiceToggleShowsItsChoiceAndLightsForTheRightOne)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"on", "~on"});
    auto& plain = *e->controls[0]->button;
    auto& inverted = *e->controls[1]->button;

    EXPECT_EQ(plain.getButtonText(), "On");
    EXPECT_TRUE(plain.getToggleState());
    EXPECT_EQ(inverted.getButtonText(), "On");
    EXPECT_FALSE(inverted.getToggleState());

    p.set("on", 0.0f);
    EXPECT_EQ(plain.getButtonText(), "Off");
    EXPECT_FALSE(plain.getToggleState());
    EXPECT_EQ(inverted.getButtonText(), "Off");
    EXPECT_TRUE(inverted.getToggleState());
}

TEST(EditorButtons, ToggleClickIsOneGestureAndTheTextFollows)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"on"});
    auto& button = *e->controls[0]->button;
    GestureLog log(*p.state.getParameter("on"));

    // Calling onClick directly bypasses JUCE's own click handling, so the new text can come only
    // from the editor's code.
    button.onClick();
    EXPECT_EQ(log.events, oneGesture(0.0f));
    EXPECT_EQ(button.getButtonText(), "Off");

    log.events.clear();
    button.onClick();
    EXPECT_EQ(log.events, oneGesture(1.0f));
    EXPECT_EQ(button.getButtonText(), "On");
}

TEST(EditorButtons, ThreeStateWithOffCyclesThroughTheHighestFirstAndIsOrangeThere)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"~tri"});
    auto& button = *e->controls[0]->button;
    GestureLog log(*p.state.getParameter("tri"));

    EXPECT_EQ(button.getButtonText(), "Off");
    EXPECT_FALSE(button.getToggleState());

    struct Step
    {
        int index;
        const char* text;
        bool lit;
        juce::Colour colour;
    };
    // From Off the clicks go 2, 1, 0 and back to 2; the fourth step proves the wrap. The colour is
    // also checked while unlit: at Off it must be cyan again, not left orange.
    const std::vector<Step> steps{{2, "High", true, juce::Colour(0xFFFF9F43u)},
                                  {1, "Low", true, kCyan},
                                  {0, "Off", false, kCyan},
                                  {2, "High", true, juce::Colour(0xFFFF9F43u)}};
    for (const auto& step : steps)
    {
        log.events.clear();
        button.onClick();
        EXPECT_EQ(p.value("tri"), static_cast<float>(step.index));
        // The log holds normalised values while p.value() gives the choice index, so index 2 is
        // logged as 1.000 and index 1 as 0.500.
        EXPECT_EQ(log.events, oneGesture(static_cast<float>(step.index) / 2.0f)) << step.text;
        EXPECT_EQ(button.getButtonText(), step.text);
        EXPECT_EQ(button.getToggleState(), step.lit) << step.text;
        EXPECT_EQ(onColour(button), step.colour) << step.text;
    }
}

TEST(EditorButtons, ThreeStateWithoutOffCyclesInOrderAndStaysCyan)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"~seq"});
    auto& button = *e->controls[0]->button;
    EXPECT_EQ(button.getButtonText(), "Sine");
    EXPECT_TRUE(button.getToggleState());

    // With no "Off" among the choices the order is plain ascending with a wrap to 0, and the
    // button stays lit even at index 0.
    for (const auto& [index, text] : std::vector<std::pair<int, const char*>>{{1, "Saw"}, {2, "Pulse"}, {0, "Sine"}})
    {
        button.onClick();
        EXPECT_EQ(p.value("seq"), static_cast<float>(index));
        EXPECT_EQ(button.getButtonText(), text);
        EXPECT_TRUE(button.getToggleState());
        EXPECT_EQ(onColour(button), kCyan);
    }

    // The value is normalised, so 1.0 means index 2, not 1. The top choice stays cyan here, unlike
    // that of "~tri".
    p.set("seq", 1.0f); // host automation to the last choice
    EXPECT_EQ(button.getButtonText(), "Pulse");
    EXPECT_EQ(onColour(button), kCyan);
}

TEST(EditorButtons, SideButtonFollowsTheKnobAndItsSideParameter)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain>side"});
    auto& c = *e->controls[0];
    auto& button = *c.button;
    auto& knob = *c.slider;

    EXPECT_EQ(onColour(button), kBlue);
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOnId), juce::Colours::white);
    // While the side parameter is off, the button serves as the knob's value display and uses the
    // knob's own text conversion.
    EXPECT_EQ(button.getButtonText(), knob.getTextFromValue(0.0));
    EXPECT_FALSE(button.getToggleState());

    // The synchronous notification runs the listeners inside this call, so the text and the
    // parameter can be checked straight away.
    knob.setValue(6.0, juce::sendNotificationSync);
    EXPECT_EQ(button.getButtonText(), knob.getTextFromValue(6.0));
    EXPECT_FLOAT_EQ(p.value("gain"), 6.0f);

    p.set("side", 1.0f);
    EXPECT_EQ(button.getButtonText(), "BYPASS");
    EXPECT_TRUE(button.getToggleState());
    // Alpha is held in 8 bits: 0.35 is stored as about 89/255 = 0.349, hence the tolerance of one
    // step.
    EXPECT_NEAR(knob.getAlpha(), 0.35f, alphaStep);
    // Both start as true, so a false below must have been written by the call.
    bool self = true, children = true;
    knob.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    GestureLog log(*p.state.getParameter("side"));
    button.onClick();
    EXPECT_EQ(log.events, oneGesture(0.0f));
    // The knob kept its 6.0 while the side parameter was on, and its text returns with the click.
    EXPECT_EQ(button.getButtonText(), knob.getTextFromValue(6.0));
    EXPECT_NEAR(knob.getAlpha(), 1.0f, alphaStep);
    knob.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_TRUE(children);
}

// The on text is the side parameter's own wording in capitals. "gain>tri" shows that it is not the
// current choice: 1.0 puts "tri" at High, yet the button reads LOW, the text of choice 1.
TEST(EditorButtons, SideButtonOnTextComesFromTheSideParameter)
{
    struct Case
    {
        const char* entry;
        const char* onText;
        juce::Colour buttonOn;
        juce::Colour textOn;
    };
    const std::vector<Case> cases{
        {"gain>side", "BYPASS", kBlue, juce::Colours::white},
        {"gain>bypass", "BYPASS", kBlue, juce::Colours::white},
        {"gain>mute", "OFF", juce::Colour(0xFF3A4050u), kCream.withAlpha(juce::uint8{0xCC})},
        {"gain>tri", "LOW", kBlue, juce::Colours::white},
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case keeps the side parameter set by one entry from reaching
        // the next. It is declared before the editor, so it outlives it.
        FakeProcessor p;
        auto e = makeEditor(p, {c.entry});
        auto& control = *e->controls[0];
        control.sideParam->setValueNotifyingHost(1.0f);
        EXPECT_EQ(control.button->getButtonText(), c.onText) << c.entry;
        EXPECT_EQ(onColour(*control.button), c.buttonOn) << c.entry;
        EXPECT_EQ(control.button->findColour(juce::TextButton::textColourOnId), c.textOn) << c.entry;
    }
}

TEST(EditorButtons, ResetButtonRestoresDefaultsInListOrder)
{
    FakeProcessor p;
    // The list is deliberately untidy: a space after "amount", a repeated "gain", empty items and
    // an unknown name. The known names must still be reset and the rest ignored.
    auto e = makeEditor(p, {"*Reset: gain,amount ,gain,,nope,", "*Clear"});
    auto& reset = *e->controls[0];
    EXPECT_EQ(reset.button->getButtonText(), "Reset");
    // A reset button is bound to no parameter, so it has no ID, no visible label and no link.
    EXPECT_TRUE(reset.paramID.isEmpty());
    EXPECT_EQ(reset.label.getParentComponent(), nullptr);
    EXPECT_EQ(reset.buttonLink, nullptr);
    EXPECT_EQ(e->controls[1]->button->getButtonText(), "Clear");

    p.set("gain", 0.9f);
    p.set("amount", 1.0f);
    GestureLog log(*p.state.getParameter("gain"));
    reset.button->onClick();

    EXPECT_FLOAT_EQ(p.value("gain"), 0.0f);
    EXPECT_FLOAT_EQ(p.value("amount"), 0.25f);
    // "gain" is listed twice and so gets two full gestures, even though the second changes
    // nothing. Its default of 0.0 is 0.500 when normalised.
    const std::vector<juce::String> twice{"begin", "value 0.500", "end", "begin", "value 0.500", "end"};
    EXPECT_EQ(log.events, twice);

    e->controls[1]->button->onClick(); // no list: nothing to reset, nothing fails
}

TEST(EditorButtons, HeaderBypassReflectsAutomationWithoutSendingItBack)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"!bypass", "gain"});
    auto& bypass = *e->getBypassButton();
    EXPECT_FALSE(bypass.getToggleState());
    EXPECT_EQ(onColour(bypass), kBlue);

    GestureLog log(*p.state.getParameter("bypass"));
    p.set("bypass", 1.0f);
    EXPECT_TRUE(bypass.getToggleState());
    // The lone value is the automation itself. A button that answered it would add a begin and end
    // or a second value.
    EXPECT_EQ(log.events, std::vector<juce::String>{"value 1.000"});

    log.events.clear();
    bypass.onClick();
    EXPECT_EQ(log.events, oneGesture(0.0f));
    EXPECT_FALSE(bypass.getToggleState());
}

TEST(EditorButtons, LaterBypassEntryReplacesTheEarlierOne)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"!bypass", "!on"});
    auto* bypass = e->getBypassButton();
    ASSERT_NE(bypass, nullptr);
    EXPECT_TRUE(bypass->getToggleState()); // follows "on", which stands at 1

    int buttons = 0;
    // Counts the children carrying the power icon's property. Two would mean the replaced button
    // was still on the panel.
    for (auto* child : e->getChildren())
        buttons += child->getProperties().contains("lumePower") ? 1 : 0;
    EXPECT_EQ(buttons, 1);

    // Moves each parameter in turn: the button must follow "on" down, then stay unlit when
    // "bypass" rises.
    p.set("on", 0.0f);
    EXPECT_FALSE(bypass->getToggleState());
    p.set("bypass", 1.0f); // the replaced link no longer follows it
    EXPECT_FALSE(bypass->getToggleState());
}
} // namespace lume::test
