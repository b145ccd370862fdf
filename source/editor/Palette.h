#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lume
{
// Every colour the framework draws is defined here, once. Drawing code reads them from the look-and-feel (or the
// component) under the colour IDs below, which setPaletteColours maps to these values; nothing else writes a colour
// value.

/** Window background. */
inline const juce::Colour kBg{0xFF10131Cu};

/** Panels, buttons, combo boxes and the meter trough. */
inline const juce::Colour kPanel{0xFF181D2Au};

/** Accent: titles, value arcs, the meter bar. */
inline const juce::Colour kCyan{0xFF19F0D8u};

/** Text and knob pointers. */
inline const juce::Colour kCream{0xFFF7ECD2u};

/** Lit header and side buttons. */
inline const juce::Colour kBlue{0xFF3D8BFFu};

/** Second accent, for a second group of knobs beside the cyan ones. */
inline const juce::Colour kViolet{0xFFC77DFFu};

/** The third state of a three-state button whose choices include "Off". */
inline const juce::Colour kOrange{0xFFFF9F43u};

/** The neon backdrop's second hue, beside cyan. */
inline const juce::Colour kMagenta{0xFFB45CFFu};

/** The trough of a vertical fader. */
inline const juce::Colour kFaderTrough{0xFF3A3F4Du};

/** A lit side button whose "on" text is "OFF": lit, but not bright. */
inline const juce::Colour kMutedButton{0xFF3A4050u};

/** A knob's body: a vertical gradient from its top to its bottom. */
inline const juce::Colour kKnobTop{0xFF4A546Cu};
inline const juce::Colour kKnobBottom{0xFF07090Du};

/** A knob's cap: a radial gradient from its light spot through its middle to its rim (kBg). */
inline const juce::Colour kCapLight{0xFF353D52u};
inline const juce::Colour kCapMiddle{0xFF1C2130u};

/** Shadows, at the alpha each one states. */
inline const juce::Colour kShadow{0xFF000000u};

/** Highlights and lit text, at the alpha each one states. */
inline const juce::Colour kShine{0xFFFFFFFFu};

/** The colour IDs under which the palette is read, one per colour above (JUCE's colour-ID scheme, in a range of
    their own). */
enum ColourIds : int
{
    backgroundColourId = 0x4C750000,
    panelColourId,
    accentColourId,
    textColourId,
    litColourId,
    secondAccentColourId,
    thirdStateColourId,
    neonColourId,
    faderTroughColourId,
    mutedButtonColourId,
    knobTopColourId,
    knobBottomColourId,
    capLightColourId,
    capMiddleColourId,
    shadowColourId,
    shineColourId,
    paletteColourIdEnd
};

/** Sets every palette colour under its ID, on a look-and-feel or on a component (whose own colours it then reads
    first). */
template <typename Target>
void setPaletteColours(Target& target)
{
    const std::pair<int, juce::Colour> entries[] = {
        {backgroundColourId, kBg},
        {panelColourId, kPanel},
        {accentColourId, kCyan},
        {textColourId, kCream},
        {litColourId, kBlue},
        {secondAccentColourId, kViolet},
        {thirdStateColourId, kOrange},
        {neonColourId, kMagenta},
        {faderTroughColourId, kFaderTrough},
        {mutedButtonColourId, kMutedButton},
        {knobTopColourId, kKnobTop},
        {knobBottomColourId, kKnobBottom},
        {capLightColourId, kCapLight},
        {capMiddleColourId, kCapMiddle},
        {shadowColourId, kShadow},
        {shineColourId, kShine},
    };
    static_assert(std::size(entries) == paletteColourIdEnd - backgroundColourId, "one entry per colour ID");
    for (const auto& [id, colour] : entries)
        target.setColour(id, colour);
}
} // namespace lume
