/*
 * Implements the editor's look: the constructor maps the palette onto JUCE's colour IDs, and the
 * draw methods paint buttons, combo boxes and rotary knobs with them. The methods keep no state
 * between calls; what they draw follows from the component's size, toggle state, colours and
 * properties. Shapes are layered from back to front, so the order of the drawing calls is part of
 * the result. Small helpers clamp sizes, set alpha and stroke arcs for the methods that follow.
 */
#include "editor/Look.h"

#include "editor/Palette.h"

namespace lume
{
namespace
{
// Negative sizes become zero, since the insets used below can exceed the size of a very small
// component.
juce::Rectangle<float> rect(float x, float y, float w, float h)
{
    return {x, y, juce::jmax(w, 0.0f), juce::jmax(h, 0.0f)};
}

bool hasProperty(const juce::Component& c, const char* key)
{
    return c.getProperties().contains(juce::Identifier(key));
}

// The cast selects JUCE's 0 to 255 overload; a plain int would be ambiguous with the float one.
// Pass values from 0 to 255, as larger ones wrap.
juce::Colour byteAlpha(juce::Colour c, int alpha)
{
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

// Angles are in radians, clockwise from twelve o'clock, as JUCE's addCentredArc() defines them.
void strokeArc(juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness,
               juce::PathStrokeType::JointStyle joint, juce::PathStrokeType::EndCapStyle cap)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(thickness, joint, cap));
}

void fillCircle(juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace

Look::Look()
{
    // Has to come first, because the findColour() calls below read the IDs it registers.
    setPaletteColours(*this);
    const auto background = findColour(backgroundColourId);
    const auto panel = findColour(panelColourId);
    const auto accent = findColour(accentColourId);
    const auto text = findColour(textColourId);
    setColour(juce::Slider::textBoxTextColourId, text);
    // Alpha 0 makes the outline of slider value boxes invisible.
    setColour(juce::Slider::textBoxOutlineColourId, byteAlpha(findColour(shadowColourId), 0));
    setColour(juce::Label::textColourId, text);
    setColour(juce::ComboBox::backgroundColourId, panel);
    setColour(juce::ComboBox::textColourId, text);
    setColour(juce::ComboBox::outlineColourId, byteAlpha(accent, 0x80));
    setColour(juce::ComboBox::arrowColourId, accent);
    setColour(juce::PopupMenu::backgroundColourId, panel);
    setColour(juce::PopupMenu::textColourId, text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, byteAlpha(accent, 0x4C));
    setColour(juce::TextButton::buttonColourId, panel);
    setColour(juce::TextButton::buttonOnColourId, accent);
    setColour(juce::TextButton::textColourOffId, text);
    // A button that is on is filled with the accent colour, so its text switches to the background
    // colour for contrast.
    setColour(juce::TextButton::textColourOnId, background);
    setColour(juce::ComboBox::buttonColourId, panel);
}

Look::~Look() = default;

void Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                bool highlighted, bool down)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const bool on = button.getToggleState();
    auto base = backgroundColour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);

    if (hasProperty(button, "lumeFlat"))
    {
        const auto r = rect(0.75f, 0.75f, w - 1.5f, h - 1.5f);
        // The flat style has no pressed geometry, so brightness alone shows the state, with
        // pressing twice as strong as hovering.
        if (highlighted || down)
            base = base.brighter(down ? 0.12f : 0.06f);
        g.setColour(base);
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(on ? byteAlpha(findColour(shineColourId), 0x59) : byteAlpha(findColour(textColourId), 0x52));
        g.drawRoundedRectangle(r, 6.0f, 0.7f);
        return;
    }

    // The body is 2 shorter than the button, which leaves room for the shadow below it and for the
    // half-pixel drop when pressed.
    const float W = w - 1.0f;
    const float H = h - 2.0f;
    const auto r = rect(0.5f, down ? 1.0f : 0.5f, W, H);
    // Half the height is the upper limit, so a low button gets round ends instead of overlapping
    // corners.
    const float corner = juce::jmin(H / 2.0f, 6.0f);

    if (highlighted && !down)
        base = base.brighter(0.08f);

    if (!down)
    {
        // Drawn before the body and 1 lower, so just its bottom edge stays visible. A pressed
        // button has none, which makes it look pushed in.
        g.setColour(byteAlpha(findColour(shadowColourId), 0x61));
        g.fillRoundedRectangle(rect(0.5f, 1.5f, W, H), corner);
    }

    auto top = on ? base.brighter(0.14f) : base.brighter(0.13f);
    auto bottom = on ? base.darker(0.14f) : base.darker(0.2f);
    // Swapping the ends puts the dark side on top, so the pressed face reads as sunken.
    if (down)
        std::swap(top, bottom);
    g.setGradientFill(juce::ColourGradient::vertical(top, r.getY(), bottom, r.getBottom()));
    g.fillRoundedRectangle(r, corner);

    if (!down)
    {
        // The clip keeps only the top of the rounded outline as a highlight. The saved state ends
        // with this block, so the outline drawn afterwards is not clipped.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(juce::Rectangle<int>(0, 0, juce::roundToInt(W), juce::roundToInt(juce::jmax(corner, 2.0f))));
        g.setColour(byteAlpha(findColour(shineColourId), on ? 0x38 : 0x12));
        g.drawRoundedRectangle(rect(1.1f, 1.1f, W - 1.2f, H - 1.2f), corner, 1.0f);
    }

    if (!on)
    {
        // Looked up through the button, so a colour set on that button takes precedence over the
        // look's.
        g.setColour(button.findColour(juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle(r, corner, 1.0f);
    }
}

void Look::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (!hasProperty(button, "lumePower"))
    {
        juce::LookAndFeel_V2::drawButtonText(g, button, highlighted, down);
        return;
    }

    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const bool on = button.getToggleState();
    // The symbol shrinks with low buttons: a height of 20 gives 10, while 23 and above give 13.
    const float s = juce::jmin(h - 10.0f, 13.0f);
    const float radius = s / 2.0f;
    const float cx = 9.0f + radius;
    const float cy = h / 2.0f + 0.5f;

    g.setColour(findColour(on ? shineColourId : accentColourId));
    // The arc leaves out 0.62 radians on both sides of the top, and the vertical stroke drawn next
    // stands in that gap.
    strokeArc(g, cx, cy, radius, 0.62f, juce::MathConstants<float>::twoPi - 0.62f, 1.6f, juce::PathStrokeType::curved,
              juce::PathStrokeType::rounded);
    g.drawLine(cx, cy - radius - 1.5f, cx, cy - 0.5f, 1.6f);

    g.setColour(button.findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    // The symbol ends at 9 + s, so the text area starts 3 after it and stops 5 short of the right
    // edge.
    g.drawText(button.getButtonText(), rect(s + 12.0f, 0.0f, juce::jmax(w - s - 12.0f, 0.0f) - 5.0f, h),
               juce::Justification::centred, true);
}

void Look::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const auto r = rect(0.75f, 0.75f, w - 1.5f, h - 1.5f);

    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle(r, 5.0f, 0.7f);

    juce::Path chevron;
    // The chevron is placed from the right edge, 8 wide and 4 high, and ignores the button area
    // that JUCE passes in.
    chevron.startNewSubPath(w - 19.0f, h / 2.0f - 2.0f);
    chevron.lineTo(w - 15.0f, h / 2.0f + 2.0f);
    chevron.lineTo(w - 11.0f, h / 2.0f - 2.0f);
    g.setColour(byteAlpha(box.findColour(juce::ComboBox::arrowColourId), box.isEnabled() ? 0xE6 : 0x33));
    g.strokePath(chevron, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void Look::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto area = rect(static_cast<float>(x + 6), static_cast<float>(y + 6), static_cast<float>(width - 12),
                           static_cast<float>(height - 12));
    // The smaller side rules, so the knob stays round in an oblong area. In 76 by 76 the size is
    // 64, which gives a disc radius R of 21 and an arc radius A of 29.
    const float size = juce::jmin(area.getWidth(), area.getHeight());
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const float R = juce::jmax((size - 22.0f) / 2.0f, 0.0f);
    const float A = juce::jmax(size / 2.0f - 3.0f, 0.0f);
    const auto black = findColour(shadowColourId);

    // At least 8 even when R is 0, so the division for the gradient stop below is valid.
    const float shadowRadius = R + 8.0f;
    juce::ColourGradient shadow(byteAlpha(black, 0x99), cx, cy + 3.5f, byteAlpha(black, 0), cx + shadowRadius,
                                cy + 3.5f, true);
    // Keeps the shadow fairly dark up to just inside the disc's edge and lets it fade out beyond.
    // With R = 21 the stop lies at 19.32 / 29, about 0.67.
    shadow.addColour(0.92 * R / shadowRadius, byteAlpha(black, 0x73));
    g.setGradientFill(shadow);
    fillCircle(g, cx, cy + 3.5f, shadowRadius);

    g.setColour(findColour(panelColourId).brighter(0.25f));
    strokeArc(g, cx, cy, A, rotaryStartAngle, rotaryEndAngle, 5.0f, juce::PathStrokeType::curved,
              juce::PathStrokeType::rounded);

    // Maps the 0 to 1 position onto the arc. From 1.2 pi to 2.8 pi, a position of 0.5 gives 2 pi,
    // which points straight up.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // Asks whether the slider itself has the colour set. A plain findColour() would fall back to
    // the look's own entry, and the accent would not be used.
    g.setColour(slider.isColourSpecified(juce::Slider::rotarySliderFillColourId)
                    ? slider.findColour(juce::Slider::rotarySliderFillColourId)
                    : findColour(accentColourId));
    strokeArc(g, cx, cy, A, rotaryStartAngle, angle, 5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setGradientFill(juce::ColourGradient(findColour(knobTopColourId), cx, cy - R, findColour(knobBottomColourId), cx,
                                           cy + R, false));
    fillCircle(g, cx, cy, R);

    // Leaves a visible ring of the disc around the cap, at least 2 wide. For R = 21 the inset is
    // 2.31 and the cap radius C is 18.69.
    const float inset = juce::jmax(0.11f * R, 2.0f);
    const float C = juce::jmax(2.0f * R - 2.0f * inset, 0.0f) / 2.0f;
    // The radial gradient is centred up and to the left of the middle, so the cap seems lit from
    // there.
    juce::ColourGradient cap(findColour(capLightColourId), cx - 0.4f * C, cy - 0.55f * C,
                             findColour(backgroundColourId), cx + 0.5f * C, cy + 1.05f * C, true);
    cap.addColour(0.55, findColour(capMiddleColourId));
    g.setGradientFill(cap);
    fillCircle(g, cx, cy, C);

    const float pi = juce::MathConstants<float>::pi;
    g.setColour(byteAlpha(findColour(shineColourId), 0x29));
    // A light arc centred on the top and a dark one centred on the bottom give the cap a raised
    // rim.
    strokeArc(g, cx, cy, C - 0.8f, -1.25f, 1.25f, 1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour(byteAlpha(black, 0x59));
    strokeArc(g, cx, cy, C - 0.8f, pi - 1.1f, pi + 1.1f, 1.2f, juce::PathStrokeType::mitered,
              juce::PathStrokeType::butt);

    // The pointer is built around the origin pointing up, then rotated, then moved to the knob's
    // centre. Translating first would swing it around the component's corner.
    const auto frame = juce::AffineTransform::rotation(angle).translated(cx, cy);
    const float L = C / 2.0f;
    juce::Path pointerShadow;
    // Extends past the pointer by 1.1 on each side and 1 at each end, and is filled first so that
    // it shows as a dark edge.
    pointerShadow.addRoundedRectangle(-2.6f, 2.0f - C, 5.2f, juce::jmax(L + 2.0f, 0.0f), 2.6f);
    g.setColour(byteAlpha(black, 0x73));
    g.fillPath(pointerShadow, frame);
    juce::Path pointer;
    pointer.addRoundedRectangle(-1.5f, 3.0f - C, 3.0f, L, 1.5f);
    g.setColour(findColour(textColourId));
    g.fillPath(pointer, frame);
}
} // namespace lume
