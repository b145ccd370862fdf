#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lume
{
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
} // namespace lume
