/*
 * Builds the editor's button controls. Apart from the reset button, each follows one pattern:
 * create the button, bind it through a ParameterLink whose callback draws the parameter's value on
 * the button, let a click write a new value through that same link, and finally ask the link for
 * an initial update. The display therefore follows the parameter and not the click. Callbacks and
 * click handlers hold raw pointers to the button and link, which works because the Control or the
 * editor owns both and the link is declared after its button, so it is destroyed first.
 */
#include "editor/Editor.h"

#include "editor/Palette.h"

#include <array>

namespace lume
{
namespace
{
const juce::Colour orange{0xFFFF9F43u};

// Second choice in capitals, or "BYPASS" for a parameter that is no choice parameter or has fewer
// than two choices.
juce::String sideOnText(const juce::RangedAudioParameter& side)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&side); choice && choice->choices.size() > 1)
        return choice->choices[1].toUpperCase();
    return "BYPASS";
}

void setTextIfChanged(juce::TextButton& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText(text);
        button.repaint();
    }
}

// Empty pieces are kept and spaces are not trimmed: "a,, b" gives "a", "" and " b". Text without a
// comma comes back as a single piece.
juce::StringArray splitAtCommas(const juce::String& text)
{
    juce::StringArray pieces;
    int start = 0;
    for (;;)
    {
        const int comma = text.indexOfChar(start, ',');
        if (comma < 0)
        {
            pieces.add(text.substring(start));
            return pieces;
        }
        pieces.add(text.substring(start, comma));
        start = comma + 1;
    }
}
} // namespace

// Flips about the middle of the normalised range: 0.5 and below goes to 1, anything above to 0.
// The link takes a value in the parameter's own range, hence the conversion.
void Editor::toggleParameter(ParameterLink& link, juce::RangedAudioParameter& parameter)
{
    const float target = parameter.getValue() > 0.5f ? 0.0f : 1.0f;
    link.setValueAsCompleteGesture(parameter.convertFrom0to1(target));
}

void Editor::addToggle(Control& c, juce::AudioParameterChoice& parameter, bool litForFirstChoice)
{
    c.button = std::make_unique<juce::TextButton>();
    addAndMakeVisible(*c.button);

    auto* button = c.button.get();
    auto* choice = &parameter;
    c.buttonLink = std::make_unique<ParameterLink>(
        parameter,
        [button, choice, litForFirstChoice](float value)
        {
            // The value here is the choice index itself, not the normalised value.
            const int index = value > 0.5f ? 1 : 0;
            setTextIfChanged(*button, index < choice->choices.size() ? choice->choices[index] : juce::String());
            button->repaint();
            // With litForFirstChoice the lamp is inverted: index 0 lights the button and index 1
            // darkens it. No notification is sent, because that would count as a click and write
            // to the parameter again.
            button->setToggleState((index == 1) != litForFirstChoice, juce::dontSendNotification);
        },
        nullptr);

    auto* link = c.buttonLink.get();
    button->onClick = [this, link, choice] { toggleParameter(*link, *choice); };
    link->sendInitialUpdate();
}

void Editor::addThreeState(Control& c, juce::AudioParameterChoice& parameter)
{
    // Next index for each current index. With an "Off" choice a click steps 0, 2, 1, 0; without
    // one it steps 0, 1, 2, 0.
    static constexpr std::array<int, 3> nextOff{2, 0, 1};
    static constexpr std::array<int, 3> nextSeq{1, 2, 0};

    c.button = std::make_unique<juce::TextButton>();
    addAndMakeVisible(*c.button);

    auto* button = c.button.get();
    auto* choice = &parameter;
    const bool hasOff = parameter.choices.contains("Off");
    c.buttonLink = std::make_unique<ParameterLink>(
        parameter,
        [button, choice, hasOff](float value)
        {
            const int index = juce::jlimit(0, 2, juce::roundToInt(value));
            const auto text = choice->choices[index];
            button->setColour(juce::TextButton::buttonOnColourId, index == 2 && hasOff ? orange : kCyan);
            setTextIfChanged(*button, text);
            button->setToggleState(text != "Off", juce::dontSendNotification);
            button->repaint();
        },
        nullptr);

    auto* link = c.buttonLink.get();
    juce::RangedAudioParameter* ranged = choice;
    button->onClick = [link, ranged, hasOff]
    {
        // Read from the parameter at click time, so a change by the host is taken into account.
        // The clamp keeps the table lookup in range.
        const int index = juce::jlimit(0, 2, juce::roundToInt(ranged->convertFrom0to1(ranged->getValue())));
        const auto next = static_cast<size_t>(index);
        link->setValueAsCompleteGesture(static_cast<float>(hasOff ? nextOff[next] : nextSeq[next]));
    };
    link->sendInitialUpdate();
}

// The slider must already exist, since its callback is set here and the first update reads it.
void Editor::addSideButton(Control& c, juce::RangedAudioParameter& side)
{
    c.button = std::make_unique<juce::TextButton>();
    c.button->setColour(juce::TextButton::buttonOnColourId, kBlue);
    c.button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    c.hasSideButton = true;
    addAndMakeVisible(*c.button);
    c.sideParam = &side;

    // A side parameter whose second choice is "Off" lights up when something is switched off, so
    // its lit state is dark grey with faded text instead of blue.
    if (sideOnText(side) == "OFF")
    {
        c.button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFF3A4050u));
        c.button->setColour(juce::TextButton::textColourOnId, kCream.withAlpha(juce::uint8{0xCC}));
    }

    auto* control = &c;
    c.buttonLink = std::make_unique<ParameterLink>(
        side, [this, control](float) { updateSideButton(*control); }, nullptr);
    // While the side parameter is off, the button shows the knob's value as text, so it must also
    // be refreshed whenever the knob moves.
    c.slider->onValueChange = [this, control] { updateSideButton(*control); };

    auto* link = c.buttonLink.get();
    c.button->onClick = [this, link, &side] { toggleParameter(*link, side); };
    link->sendInitialUpdate();
}

void Editor::updateSideButton(Control& c)
{
    const bool on = c.sideParam->getValue() > 0.5f;
    const auto text = on ? sideOnText(*c.sideParam) : c.slider->getTextFromValue(c.slider->getValue());
    // When the side parameter is on, the dimmed slider lets clicks fall through to the editor,
    // whose mouseDown switches the side parameter off again.
    c.slider->setInterceptsMouseClicks(!on, !on);
    c.slider->setAlpha(on ? 0.35f : 1.0f);
    c.button->setToggleState(on, juce::dontSendNotification);
    setTextIfChanged(*c.button, text);
}

void Editor::addResetButton(const juce::String& entry, int x, int y)
{
    auto& c = *controls.add(std::make_unique<Control>());
    c.x = x;
    c.y = y;

    // "*Reset:a, b" gives the caption "Reset" and the IDs "a" and " b", trimmed when clicked.
    // Without a colon the whole body is the caption.
    const auto body = entry.substring(1);
    const int colon = body.indexOfChar(':');
    const auto caption = colon < 0 ? body : body.substring(0, colon);
    const auto ids = splitAtCommas(colon < 0 ? juce::String() : body.substring(colon + 1));

    c.button = std::make_unique<juce::TextButton>(caption);
    addAndMakeVisible(*c.button);
    c.button->onClick = [this, ids]
    {
        for (const auto& id : ids)
        {
            // IDs are looked up on each click, and one the state does not know is skipped.
            if (auto* parameter = state.getParameter(id.trim()))
            {
                // The gesture pair lets the host record each reset as one complete edit. Both the
                // default and the value set are normalised, so no conversion is needed.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost(parameter->getDefaultValue());
                parameter->endChangeGesture();
            }
        }
    };
}

void Editor::addBypassButton(juce::RangedAudioParameter& parameter)
{
    // The old link goes first, because its callback points at the button that the next line
    // destroys.
    bypassLink.reset();
    bypassButton = std::make_unique<juce::TextButton>("BYPASS");
    bypassButton->getProperties().set("lumeFlat", true);
    bypassButton->getProperties().set("lumePower", true);
    bypassButton->setColour(juce::TextButton::buttonOnColourId, kBlue);
    bypassButton->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible(*bypassButton);

    auto* button = bypassButton.get();
    bypassLink = std::make_unique<ParameterLink>(
        parameter, [button](float value) { button->setToggleState(value > 0.5f, juce::dontSendNotification); },
        nullptr);

    auto* link = bypassLink.get();
    button->onClick = [this, link, &parameter] { toggleParameter(*link, parameter); };
    link->sendInitialUpdate();
}
} // namespace lume
