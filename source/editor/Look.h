#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lume
{
/** The editor framework's look-and-feel: a dark panel palette with cyan accents, lit knobs inside a value arc,
    softly shaded buttons and flat combo boxes with a thin chevron.

    Buttons carrying the component property "lumeFlat" get a flat background, and those carrying "lumePower" a
    power symbol before their text; only the presence of the key counts.
*/
class Look : public juce::LookAndFeel_V4
{
public:
    /** Sets the framework's colour table on top of JUCE's dark scheme. */
    Look();
    ~Look() override;

    /** Flat style for "lumeFlat" buttons, otherwise a shaded body with drop shadow, top highlight and outline. */
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** JUCE's text, or for "lumePower" buttons a power icon followed by the text. */
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    /** A flat rounded box with a thin outline and a chevron near its right edge. */
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;

    /** A shadowed dark disc with a lit cap and pointer, inside a track arc and a value arc. The value arc uses the
        slider's own rotary fill colour when one is set on it, else cyan. */
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                          float rotaryEndAngle, juce::Slider&) override;
};
} // namespace lume
