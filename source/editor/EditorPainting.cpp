/*
 * Draws the editor's own surface behind its child components: background, optional backdrop, logo,
 * title and latency, then section headings, group frames and the meter. The order matters, because
 * later steps paint over earlier ones. Sections and controls carry grid coordinates, and the paint
 * methods add fixed offsets to reach window coordinates. Painting reads state prepared by the
 * layout and the timer, and writes back shownLatency for the timer to compare.
 */
#include "editor/Editor.h"

#include "editor/Palette.h"
#include "editor/Readouts.h"

namespace lume
{
namespace
{
juce::Font font(float height, int style)
{
    return juce::Font(juce::FontOptions(height, style));
}

// Clamps negative sizes to zero, so a window smaller than the margins gives an empty area.
juce::Rectangle<float> area(float x, float y, float w, float h)
{
    return {x, y, juce::jmax(w, 0.0f), juce::jmax(h, 0.0f)};
}
} // namespace

void Editor::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // The logo stays inside this left strip, and the title starts 8 to the right of it.
    const float m = juce::jmin(w, 190.0f);

    g.fillAll(findColour(backgroundColourId));

    if (backdrop)
        backdrop(g, getLocalBounds());

    if (logo.isValid())
        g.drawImage(logo, area(12.0f, 12.0f, m - 24.0f, h - 24.0f), juce::RectanglePlacement::centred);

    const auto titleFont = font(22.0f, juce::Font::bold);
    g.setColour(findColour(accentColourId));
    g.setFont(titleFont);
    g.drawText(title, area(m + 8.0f, 0.0f, w - m - 8.0f, juce::jmin(h, 44.0f)), juce::Justification::centredLeft, true);
    const float tw = juce::GlyphArrangement::getStringWidth(titleFont, title);

    // Recorded here so that the timer can tell when the drawn text is out of date.
    shownLatency = processor.getLatencySamples();
    // The uint8 type selects the overload that takes 0 to 255 instead of 0 to 1; 0x73 is about 45%
    // opaque.
    g.setColour(findColour(textColourId).withAlpha(juce::uint8{0x73}));
    g.setFont(font(10.5f, juce::Font::bold));
    // The title starts at m + 8, so this start leaves a gap of 14 after its measured width.
    g.drawText(latencyText(shownLatency, processor.getSampleRate()),
               area(m + static_cast<float>(juce::roundToInt(tw)) + 22.0f, 15.0f, 150.0f, 14.0f),
               juce::Justification::centredLeft, true);

    paintSections(g);
    paintGroups(g);
    paintMeter(g);
}

void Editor::paintOverChildren(juce::Graphics&) {}

void Editor::paintSections(juce::Graphics& g)
{
    // The 104 has to match cellWidth in the layout code. Five columns give a rule 508 long.
    const int ruleWidth = columns * 104 - 12;
    for (const auto& section : sections)
    {
        const auto y = static_cast<float>(section.y);
        g.setColour(findColour(accentColourId));
        g.setFont(font(15.0f, juce::Font::bold));
        g.drawText(section.title.toUpperCase(), area(196.0f, y + 48.0f, static_cast<float>(ruleWidth), 24.0f),
                   juce::Justification::centredLeft, true);
        g.setColour(findColour(accentColourId).withAlpha(juce::uint8{0x59}));
        // Lies on the last pixel row of the heading's text area, which runs from 48 to 72 below
        // the section's y.
        g.fillRect(juce::Rectangle<int>(196, section.y + 71, ruleWidth, 1));
    }
}

void Editor::paintGroups(juce::Graphics& g)
{
    for (const auto& [first, last] : groups)
    {
        // Guards the array accesses below against a range that does not fit the controls.
        if (first < 0 || last >= controls.size() || first > last)
            continue;
        const auto& c0 = *controls[first];
        const auto& c1 = *controls[last];

        // The frame takes its top and height from the first control and its right edge from the
        // last. A single control gives a width of 98, and three side by side give 208 + 98 = 306.
        const auto X = static_cast<float>(c0.x + 193);
        const auto Y = static_cast<float>(c0.y + 47);
        const auto W = static_cast<float>(c1.x - c0.x + 98);
        const auto H = static_cast<float>(c0.height + 10);
        const float R = X + W;
        const float B = Y + H;

        // True for a slider followed solely by buttons. Such a group gets a frame that is tall
        // around the slider and narrows to a band around the buttons.
        bool knobThenButtons = last > first && c0.slider != nullptr;
        for (int i = first + 1; knobThenButtons && i <= last; ++i)
            knobThenButtons = controls[i]->button != nullptr && controls[i]->slider == nullptr;

        juce::Path frame;
        if (knobThenButtons)
        {
            const auto x0 = static_cast<float>(c0.x);
            // The band is 72 tall, from 46 above mid to 26 below it. For a first control at y 0
            // with height 206, mid is 160 and the band runs from 114 to 186, inside a frame from
            // 47 to 263.
            const float mid = static_cast<float>(c0.y) + 66.0f + static_cast<float>(c0.height - 18) / 2.0f;
            const float ya = mid - 46.0f;
            const float yb = mid + 26.0f;
            const float xa = x0 + 286.0f;
            const float xb = x0 + 326.0f;
            const float xm = x0 + 306.0f;

            frame.startNewSubPath(X + 8.0f, Y);
            frame.lineTo(xa, Y);
            // Both control points share the x halfway between xa and xb, so the curve leaves and
            // arrives horizontally and joins the straight edges without a kink.
            frame.cubicTo(xm, Y, xm, ya, xb, ya);
            frame.lineTo(R - 8.0f, ya);
            frame.quadraticTo(R, ya, R, ya + 8.0f);
            frame.lineTo(R, yb - 8.0f);
            frame.quadraticTo(R, yb, R - 8.0f, yb);
            frame.lineTo(xb, yb);
            frame.cubicTo(xm, yb, xm, B, xa, B);
            frame.lineTo(X + 8.0f, B);
            frame.quadraticTo(X, B, X, B - 8.0f);
            frame.lineTo(X, Y + 8.0f);
            frame.quadraticTo(X, Y, X + 8.0f, Y);
            frame.closeSubPath();
        }
        else
        {
            frame.addRoundedRectangle(X, Y, W, H, 8.0f);
        }

        const auto accent = findColour(accentColourId);
        g.setColour(accent.withAlpha(juce::uint8{0x08}));
        g.fillPath(frame);
        g.setColour(accent.withAlpha(juce::uint8{0x2E}));
        g.strokePath(frame, juce::PathStrokeType(1.0f));
    }
}

void Editor::paintMeter(juce::Graphics& g)
{
    const auto bounds = meterBounds.toFloat();
    g.setColour(findColour(panelColourId));
    g.fillRoundedRectangle(bounds, 4.0f);

    // Limits just the bar. The readout below still gets the unclamped meterValue.
    const float n = juce::jlimit(0.0f, 1.0f, meterValue / meterRange);
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float bw = bounds.getWidth();
    const float bh = bounds.getHeight();
    const float barHeight = juce::jmax(n * bh, 0.0f);
    // A bar growing from the bottom needs its top moved down: with n = 0.25 and a height of 200 it
    // starts 150 down and is 50 tall. Otherwise it hangs from the top edge.
    const auto bar = meterFromBottom ? area(x, y + (1.0f - n) * bh, bw, barHeight) : area(x, y, bw, barHeight);
    if (!bar.isEmpty())
    {
        g.setColour(findColour(accentColourId));
        g.fillRoundedRectangle(bar, 4.0f);
    }

    auto caption = meterLabel;
    auto readout = meterReadout(meterValue, meterRange);
    if (meterCaption)
    {
        // The first line replaces the readout and the rest replaces the caption, so "-3 dB\nGain"
        // shows "-3 dB" above and "Gain" below. Without a line break the caption stays meterLabel,
        // which is why the break is tested first.
        const auto text = meterCaption();
        readout = text.upToFirstOccurrenceOf("\n", false, false);
        if (text.containsChar('\n'))
            caption = text.fromFirstOccurrenceOf("\n", false, false);
    }

    g.setColour(findColour(textColourId));
    g.setFont(font(12.0f, juce::Font::plain));
    g.drawText(caption, area(x - 24.0f, y + bh + 2.0f, bw + 48.0f, 16.0f), juce::Justification::centred, true);
    g.drawText(readout, area(x - 24.0f, y - 18.0f, bw + 48.0f, 16.0f), juce::Justification::centred, true);
}
} // namespace lume
