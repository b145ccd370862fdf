/*
 * Places the editor's components, handles clicks that land on inactive knobs, and applies the
 * enable rules. Layout works from each Control's grid position, shifted by the left column and the
 * header. Clicks reach mouseDown for a knob when its slider has stopped intercepting them, and
 * enable rules touch components only when their result changes.
 */
#include "editor/Editor.h"

namespace lume
{
void Editor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int left = juce::jmin(w, 190);
    const int top = juce::jmin(h, 48);
    const int restW = w - left;
    const int restH = h - top;

    gridArea = {190, 48, columns * 104, h - 56};

    // The meter takes a 70-pixel strip at the right edge; 24 pixels of margin on both sides leave
    // a bar 22 wide. The lower limits of 0 prevent negative sizes in a very small window.
    const int slot = juce::jmin(restW, 70);
    meterBounds = {left + restW - slot + 24, top + 18, juce::jmax(slot - 48, 0), juce::jmax(restH - 44, 0)};

    // Ends at columns * 104 + 182, which is 8 pixels inside the grid's right edge.
    if (bypassButton != nullptr)
        bypassButton->setBounds(columns * 104 + 84, 11, 98, 24);

    for (auto* c : controls)
    {
        const int X = left + c->x;
        const int Y = top + c->y;
        const int H = c->height;
        const int labelH = juce::jmin(H, 18);
        c->label.setBounds(X, Y, 104, labelH);
        const int Y2 = Y + labelH;
        const int H2 = H - labelH;

        if (c->hasSideButton)
        {
            // For a 122-pixel cell, 18 go to the label and 20 to the button, leaving the slider
            // 84.
            const int bh = juce::jmin(H2, 20);
            const int H3 = H2 - bh;
            c->button->setBounds(X + 14, Y2 + H3 - (20 - bh) / 2, 76, 20);
            if (c->slider != nullptr)
                c->slider->setBounds(X, Y2, 104, H3);
        }
        else
        {
            if (c->slider != nullptr)
                c->slider->setBounds(X, Y2, 104, H2);
            if (c->button != nullptr)
            {
                const int by = Y2 + (H2 - 28) / 2;
                if (c->grouped)
                    c->button->setBounds(X + 10, by, 84, 28);
                else
                    c->button->setBounds(X + 6, by, 92, 28);
                // Moves the label down from the top of the cell to sit just above the centred
                // button. In a 122-pixel cell the label ends at Y2 + 34 and the button starts at
                // Y2 + 38.
                if (c->slider == nullptr || c->grouped)
                    c->label.setBounds(X, Y2 + (H2 - 18) / 2 - 27, 104, 18);
            }
        }

        if (c->combo != nullptr)
        {
            c->combo->setBounds(X + 6, Y2 + (H2 - 26) / 2, 92, 26);
            c->label.setBounds(X, Y2 + H2 / 2 - 36, 104, 18);
        }
    }
}

void Editor::mouseMove(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void Editor::mouseDown(const juce::MouseEvent& event)
{
    // Converted to editor coordinates, the same ones the slider bounds use.
    const auto position = event.getEventRelativeTo(this).getPosition();
    for (auto* c : controls)
    {
        if (c->slider == nullptr || !c->slider->getBounds().contains(position))
            continue;

        // Checked before the side parameter, and it returns, so the click that wakes a knob
        // changes no parameter.
        if (c->dormant)
        {
            c->dormant = false;
            c->slider->setAlpha(1.0f);
            c->label.setAlpha(1.0f);
            c->slider->setInterceptsMouseClicks(true, true);
            return;
        }
        if (c->sideParam != nullptr && c->sideParam->getValue() > 0.5f && c->buttonLink != nullptr)
        {
            c->buttonLink->setValueAsCompleteGesture(c->sideParam->convertFrom0to1(0.0f));
            return;
        }
    }
}

void Editor::mouseDrag(const juce::MouseEvent&) {}

void Editor::mouseUp(const juce::MouseEvent&) {}

void Editor::setEnabledWhen(const juce::String& paramID, std::function<bool()> condition)
{
    // -1 equals neither possible result, so the first evaluation is always applied.
    enableRules.push_back({paramID, std::move(condition), -1});
}

void Editor::applyEnableRules()
{
    for (auto& rule : enableRules)
    {
        const int result = rule.condition() ? 1 : 0;
        // Acting only on a change leaves any transparency set elsewhere alone between changes. If
        // two rules govern one ID, the one applied last decides.
        if (result == rule.lastState)
            continue;
        rule.lastState = result;

        const bool enabled = result == 1;
        const float alpha = enabled ? 1.0f : 0.3f;
        for (auto* c : controls)
        {
            if (c->paramID != rule.paramID)
                continue;
            // A control has only some of these, so null entries are skipped. A side button is
            // included and is therefore disabled together with its knob.
            for (juce::Component* component :
                 {static_cast<juce::Component*>(c->slider.get()), static_cast<juce::Component*>(c->combo.get()),
                  static_cast<juce::Component*>(c->button.get())})
            {
                if (component != nullptr)
                {
                    component->setEnabled(enabled);
                    component->setAlpha(alpha);
                }
            }
            c->label.setAlpha(enabled ? 1.0f : 0.45f);
        }
    }
}
} // namespace lume
