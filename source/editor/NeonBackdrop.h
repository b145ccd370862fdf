#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace lume
{
/** A bundle of wavy light strands pinned to two points and spread most in the middle. */
struct StrandBundle
{
    /** Where every strand starts. */
    juce::Point<float> start;
    /** Where every strand ends. */
    juce::Point<float> end;
    /** Amplitude of the shared wave, in pixels. */
    float amplitude = 0.0f;
    /** Periods of the shared wave along the bundle. */
    float frequency = 0.0f;
    /** Phase of the shared wave, in radians. */
    float phase = 0.0f;
    /** Number of strands. */
    int count = 0;
    /** Distance between the outermost strands at the widest point. */
    float spread = 0.0f;
    /** Opacity of the whole bundle, 0..1. */
    float alpha = 0.0f;
};

/** Point of strand `strand` (0..count-1) at `t` (0..1); exactly the bundle's start at 0 and its end at 1. */
juce::Point<float> strandPoint(const StrandBundle& bundle, int strand, float t);

/** The two strand bundles of a backdrop of the given size, their opacity already scaled by the intensity. */
std::array<StrandBundle, 2> neonBundles(float width, float height);

/** Draws the whole neon backdrop (glows, floor fade, strands, logo halo) for an area of `width` × `height`
    at the origin of `g`, in the palette colours `look` holds. Slow: meant to be rendered once into an image and
    reused. */
void renderNeonBackdrop(juce::Graphics& g, float width, float height, const juce::LookAndFeel& look);
} // namespace lume
