/*
 * Shows one editor at a chosen scale below a bar with a size button. The constructor, a click on
 * the button and a content resize all lead to apply, which transforms the content, updates the
 * button's text and sizes the window. The scale is read from the file once, at construction, and
 * written on each click.
 */
#include "editor/ScaledEditor.h"

#include "editor/Palette.h"
#include "editor/WindowSizeFile.h"

namespace lume
{
namespace
{
constexpr int barHeight = 26;

// The limits lie between the steps, so the cycle 1, 0.85, 0.75, 1 needs no exact float comparison.
float nextScale(float scale)
{
    if (scale > 0.9f)
        return 0.85f;
    if (scale > 0.8f)
        return 0.75f;
    return 1.0f;
}
} // namespace

ScaledEditor::ScaledEditor(juce::AudioProcessor& processorToUse, juce::AudioProcessorEditor* contentToOwn)
    : juce::AudioProcessorEditor(processorToUse), content(contentToOwn)
{
    if (content != nullptr)
        addAndMakeVisible(*content);

    setPaletteColours(*this);
    sizeButton.setColour(juce::TextButton::buttonColourId, findColour(panelColourId));
    sizeButton.setColour(juce::TextButton::textColourOffId, findColour(textColourId).withAlpha(juce::uint8{0xB2}));
    sizeButton.setTooltip("Window size");
    sizeButton.onClick = [this]
    {
        scale = nextScale(scale);
        writeUiScale(scale);
        apply();
    };
    addAndMakeVisible(sizeButton);

    scale = readUiScale();
    apply();
    // setSize calls resized only when the size changes; this call places the button in either
    // case.
    resized();
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::apply()
{
    // Moving or transforming the content calls childBoundsChanged, which would enter apply again
    // without this flag.
    applying = true;

    const int contentWidth = content != nullptr ? content->getWidth() : 0;
    const int contentHeight = content != nullptr ? content->getHeight() : 0;
    if (content != nullptr)
    {
        content->setBounds(0, 0, contentWidth, contentHeight);
        // Scaling comes before the shift, so the bar keeps its 26 pixels at every scale.
        content->setTransform(juce::AffineTransform::scale(scale).translated(0.0f, static_cast<float>(barHeight)));
    }

    const auto text = juce::String(juce::roundToInt(scale * 100.0f)) + "%";
    if (sizeButton.getButtonText() != text)
    {
        sizeButton.setButtonText(text);
        sizeButton.repaint();
    }

    // Content of 800 by 600 at 0.85 gives a window of 680 by 536.
    setSize(juce::roundToInt(static_cast<float>(contentWidth) * scale),
            juce::roundToInt(static_cast<float>(contentHeight) * scale) + barHeight);
    sizeButton.toFront(false);

    applying = false;
}

void ScaledEditor::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));
    g.setColour(findColour(textColourId).withAlpha(juce::uint8{0x0F}));
    g.fillRect(0, 25, getWidth(), 1);
}

void ScaledEditor::resized()
{
    sizeButton.setBounds(getWidth() - 50, 4, 44, 18);
}

void ScaledEditor::childBoundsChanged(juce::Component* child)
{
    if (child == content.get() && !applying)
        apply();
}
} // namespace lume
