#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lume
{
/** The editor a host shows: it owns the plug-in's real editor and draws it at 100, 85 or 75 percent under a
    26-pixel bar whose button cycles the size. The choice is remembered in the window-size file (`uiScaleFile`).

    The content keeps its natural size and is drawn and hit-tested through a component transform, so it never
    knows it is scaled; when it resizes itself the window follows at the same scale. Message thread only.
*/
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    /** Takes ownership of `content` and sizes the window from it and the stored scale. */
    ScaledEditor(juce::AudioProcessor& processor, juce::AudioProcessorEditor* content);
    ~ScaledEditor() override;

    /** The background and the bar's bottom line. */
    void paint(juce::Graphics&) override;
    /** Places the size button at the bar's right end. */
    void resized() override;
    /** Follows a content editor that changed its own size. */
    void childBoundsChanged(juce::Component* child) override;

    /** Lays the content out at the current scale under the bar and resizes the window to fit. */
    void apply();

    /** The current scale: 1, 0.85 or 0.75. */
    float getScale() const noexcept { return scale; }
    /** The wrapped editor. */
    juce::AudioProcessorEditor* getContent() const noexcept { return content.get(); }
    /** The bar's button that shows and cycles the scale. */
    juce::TextButton& getSizeButton() noexcept { return sizeButton; }

private:
    std::unique_ptr<juce::AudioProcessorEditor> content;
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScaledEditor)
};
} // namespace lume
