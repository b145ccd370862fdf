/*
 * Keeps the editor current from its timer: each tick polls the parameter links, applies the enable
 * rules, eases the meter value and requests repaints of the header strip and the meter.
 */
#include "editor/Editor.h"

namespace lume
{
void Editor::pollParameters()
{
    for (auto* c : controls)
    {
        if (c->sliderLink != nullptr)
            c->sliderLink->poll();
        if (c->comboLink != nullptr)
            c->comboLink->poll();
        if (c->buttonLink != nullptr)
            c->buttonLink->poll();
    }
    if (bypassLink != nullptr)
        bypassLink->poll();
}

void Editor::timerCallback()
{
    pollParameters();

    // paint() stores the latency it has drawn in shownLatency, so these requests stop once it has
    // run.
    if (processor.getLatencySamples() != shownLatency)
        repaint(0, 0, getWidth(), juce::jmin(getHeight(), 48));

    applyEnableRules();

    // Instant attack, then the distance to a lower reading shrinks by 0.8 per tick.
    const float reading = juce::jmax(meterSource ? meterSource() : 0.0f, 0.0f);
    // With a reading of 0, a value of 10 falls to 8, 6.4 and then 5.12.
    meterValue = reading > meterValue ? reading : 0.8f * meterValue + 0.2f * reading;

    // The margin covers the meter's texts, which reach 24 to each side and 18 above and below the
    // bar.
    repaint(meterBounds.expanded(30, 22));
}
} // namespace lume
