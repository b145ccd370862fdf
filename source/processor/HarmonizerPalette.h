#pragma once

#include "editor/Palette.h"

#include <cstddef>

/** The harmonizer's colours: the roles it draws (the sung input, each voice) and which of the framework's palette
    colours each role takes. The framework holds every colour value; what a voice is, only the harmonizer knows. The
    harmony screen, the voice knobs and the command-line tool's plot read these IDs, so all three agree. */
namespace lume::harmonizer
{
enum ColourIds : int
{
    inputColourId = 0x487A0000,
    voice1ColourId,
    voice2ColourId,
};

/** Sets the framework's palette and the harmonizer's roles on a look-and-feel or a component. */
template <typename Target>
void setColours(Target& target)
{
    setPaletteColours(target);
    target.setColour(inputColourId, kCream);
    target.setColour(voice1ColourId, kCyan);
    target.setColour(voice2ColourId, kViolet);
}

/** Voice `v`'s colour ID, 0 for voice 1. */
constexpr int voiceColourId(std::size_t v)
{
    return v == 0 ? voice1ColourId : voice2ColourId;
}
} // namespace lume::harmonizer
