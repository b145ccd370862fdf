/*
 * Paints a decorative backdrop of glows and two bundles of curved strands, and hooks it into the
 * editor. setNeonBackdrop() installs a callback that Editor::paint() runs right after filling the
 * background. The callback reaches paintNeon(), which renders into a cached image when the size
 * has changed and otherwise just draws that image. Rendering goes from glows through a bottom fade
 * and the strands to a dark halo, each covering what came before. strandPoint() supplies the curve
 * for strands and ribbons alike, so their edges line up.
 */
#include "editor/NeonBackdrop.h"

#include "editor/Editor.h"
#include "editor/Palette.h"

#include <cmath>

namespace lume
{
namespace
{
/** The backdrop's three colours, read once per rendering. */
struct NeonColours
{
    juce::Colour cyan, magenta, background;
};

// Common factor for the glows and strands; changing it scales their opacity together.
constexpr float intensity = 0.55f;
constexpr float pi = juce::MathConstants<float>::pi;

// Alpha falls to 30% halfway out and to zero at the radius. The whole area can be filled because
// the gradient stays transparent beyond that.
void glowSpot(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha,
              juce::Rectangle<float> area)
{
    juce::ColourGradient glow(colour.withAlpha(alpha), centre, colour.withAlpha(0.0f), centre.translated(radius, 0.0f),
                              true);
    glow.addColour(0.5, colour.withAlpha(0.3f * alpha));
    g.setGradientFill(glow);
    g.fillRect(area);
}

juce::ColourGradient strandGradient(const StrandBundle& b, bool bright, const NeonColours& c)
{
    const float a = b.alpha;
    juce::ColourGradient gradient(c.cyan.withAlpha((bright ? 0.9f : 0.45f) * a), b.start,
                                  c.magenta.withAlpha((bright ? 1.0f : 0.6f) * a), b.end, false);
    gradient.addColour(0.45, c.magenta.interpolatedWith(c.cyan, 0.35f).withAlpha((bright ? 1.0f : 0.5f) * a));
    return gradient;
}

// Works on its own copy, so the caller can still stroke the core line with the full gradient. A
// stop with alpha 200 becomes 32.
juce::ColourGradient haloOf(juce::ColourGradient gradient)
{
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const auto colour = gradient.getColour(i);
        const int alpha = juce::jmin(255, juce::roundToInt(colour.getAlpha() * 0.16f));
        gradient.setColour(i, colour.withAlpha(static_cast<juce::uint8>(alpha)));
    }
    return gradient;
}

void drawBundle(juce::Graphics& g, const StrandBundle& b, const NeonColours& c)
{
    juce::ColourGradient ribbonFill(c.cyan.withAlpha(0.1f * b.alpha), b.start, c.magenta.withAlpha(0.16f * b.alpha),
                                    b.end, false);
    // Fills the space between strands 0 and 1, 2 and 3, and so on. With an odd count the last
    // strand has no partner and gets no ribbon.
    for (int i = 0; i + 1 < b.count; i += 2)
    {
        juce::Path ribbon;
        ribbon.startNewSubPath(strandPoint(b, i, 0.0f));
        for (int k = 1; k <= 120; ++k)
            ribbon.lineTo(strandPoint(b, i, static_cast<float>(k) / 120.0f));
        // Runs back along the neighbouring strand, so that the closed path encloses the strip
        // between the two.
        for (int k = 120; k >= 0; --k)
            ribbon.lineTo(strandPoint(b, i + 1, static_cast<float>(k) / 120.0f));
        ribbon.closeSubPath();
        g.setGradientFill(ribbonFill);
        g.fillPath(ribbon);
    }

    for (int j = 0; j < b.count; ++j)
    {
        juce::Path strand;
        strand.startNewSubPath(strandPoint(b, j, 0.0f));
        for (int k = 1; k <= 160; ++k)
            strand.lineTo(strandPoint(b, j, static_cast<float>(k) / 160.0f));

        const bool bright = j == 0 || j == 3;
        const auto gradient = strandGradient(b, bright, c);
        if (bright)
        {
            // The wide, faint stroke goes first, so the thin bright line lies on top of it.
            g.setGradientFill(haloOf(gradient));
            g.strokePath(strand, juce::PathStrokeType(5.0f));
        }
        g.setGradientFill(gradient);
        g.strokePath(strand, juce::PathStrokeType(bright ? 1.3f : 0.7f));
    }
}
} // namespace

// Gives the point at t on one strand: the straight line from start to end, pushed sideways by a
// fan and a wave. t runs from 0 to 1.
juce::Point<float> strandPoint(const StrandBundle& b, int strand, float t)
{
    const auto d = b.end - b.start;
    // The lower limit of 1 avoids dividing by zero when start and end coincide.
    const float length = juce::jmax(d.getDistanceFromOrigin(), 1.0f);
    const juce::Point<float> normal{-d.y / length, d.x / length};

    // Position across the bundle from 0 to 1: six strands give 0, 0.2 and so on up to 1. A lone
    // strand sits in the middle, which also avoids dividing by zero.
    const float u = b.count > 1 ? static_cast<float>(strand) / static_cast<float>(b.count - 1) : 0.5f;
    const float o = (u - 0.5f) * b.spread;
    // This envelope is 0 at both ends and 1 in the middle, so the strands of a bundle meet at
    // start and end. The sine is kept from going negative because a fractional power of a negative
    // number is NaN.
    const float e = t <= 0.0f || t >= 1.0f ? 0.0f : std::pow(juce::jmax(std::sin(pi * t), 0.0f), 1.3f);
    // The first term spreads the strands by their place in the bundle; the second is a wave whose
    // phase shifts slightly from strand to strand.
    const float offset = o * e * (1.0f + 0.35f * std::sin(5.0f * t + 2.0f * u)) +
                         b.amplitude * e * std::sin(2.0f * pi * b.frequency * t + b.phase + 0.9f * u);

    // Written as a blend of the two ends so that t = 0 and t = 1 land on them without rounding.
    return b.start * (1.0f - t) + b.end * t + normal * offset;
}

std::array<StrandBundle, 2> neonBundles(float width, float height)
{
    const float R = width;
    const float B = height;
    // The first bundle starts 50 left of the window and the second ends 40 past its right edge, so
    // those meeting points are out of sight.
    return {StrandBundle{{-50.0f, B - 90.0f}, {186.0f, B - 14.0f}, 10.0f, 0.62f, 2.5f, 6, 34.0f, 0.85f * intensity},
            StrandBundle{{R - 330.0f, 34.0f}, {R + 40.0f, 2.0f}, 11.0f, 1.0f, 0.3f, 6, 16.0f, 0.8f * intensity}};
}

void renderNeonBackdrop(juce::Graphics& g, float width, float height, const juce::LookAndFeel& look)
{
    const NeonColours c{look.findColour(accentColourId), look.findColour(neonColourId),
                        look.findColour(backgroundColourId)};
    const float R = width;
    const float B = height;
    const juce::Rectangle<float> area{0.0f, 0.0f, width, height};

    glowSpot(g, {-40.0f, B - 125.0f}, 200.0f, c.cyan, 0.18f * intensity, area);
    glowSpot(g, {30.0f, B - 35.0f}, 230.0f, c.magenta, 0.32f * intensity, area);
    glowSpot(g, {R - 90.0f, -40.0f}, 250.0f, c.magenta, 0.24f * intensity, area);
    glowSpot(g, {R - 300.0f, -60.0f}, 200.0f, c.cyan, 0.08f * intensity, area);

    // Fades the glows into the background along the bottom 44 pixels. The strands are drawn later
    // and are not dimmed by it.
    g.setGradientFill(
        juce::ColourGradient(c.background.withAlpha(0.0f), 0.0f, B - 44.0f, c.background, 0.0f, B - 2.0f, false));
    g.fillRect(juce::Rectangle<float>(0.0f, B - 44.0f, width, 44.0f));

    for (const auto& bundle : neonBundles(width, height))
        drawBundle(g, bundle, c);

    // Dims what lies behind the logo, whose strip of up to 190 is centred at x = 95. The halo
    // reaches 135 from there and has to come last to cover the strands too.
    juce::ColourGradient halo(c.background.withAlpha(juce::uint8{0xEB}), 95.0f, height / 2.0f,
                              c.background.withAlpha(0.0f), 230.0f, height / 2.0f, true);
    halo.addColour(0.62, c.background.withAlpha(juce::uint8{0xCC}));
    g.setGradientFill(halo);
    g.fillRect(area);
}

void Editor::setNeonBackdrop(bool)
{
    // Dropping the image forces a new rendering at the next paint, even if the size is unchanged.
    backdropCache = juce::Image();
    backdrop = [this](juce::Graphics& g, juce::Rectangle<int> area) { paintNeon(g, area); };
    repaint();
}

void Editor::paintNeon(juce::Graphics& g, juce::Rectangle<int> area)
{
    const int w = area.getWidth();
    const int h = area.getHeight();
    if (w <= 0 || h <= 0)
        return;

    // The colours are read while rendering, so a colour change alone does not refresh the image;
    // setNeonBackdrop() does.
    if (!backdropCache.isValid() || backdropCache.getWidth() != 2 * w || backdropCache.getHeight() != 2 * h)
    {
        // Twice the size keeps the lines sharp on high-density displays: an area of 780 by 308
        // uses 1560 by 616 pixels. The scale transform below lets the renderer keep working in
        // window units.
        backdropCache = juce::Image(juce::Image::ARGB, 2 * w, 2 * h, true);
        juce::Graphics cacheGraphics(backdropCache);
        cacheGraphics.addTransform(juce::AffineTransform::scale(2.0f));
        renderNeonBackdrop(cacheGraphics, static_cast<float>(w), static_cast<float>(h), getLookAndFeel());
    }

    g.drawImage(backdropCache, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}
} // namespace lume
