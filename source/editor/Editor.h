#pragma once

#include "editor/Look.h"
#include "editor/ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lume
{
/** A generic plug-in editor built from a layout list of text entries and a parameter tree.

    Each entry becomes a section header, a header bypass button, an empty cell, a reset button or a control bound to
    its parameter (knob, vertical fader, combo box, toggle or three-state button), placed on a grid of 104-pixel
    columns that sizes the editor. The editor also paints a header with title and latency, an output meter fed by a
    function, and optionally a neon backdrop. It knows nothing of any particular plug-in.

    Entry grammar: "#Title" section; "!id" header bypass; "_" empty cell; "*Caption:id1,id2" reset button;
    otherwise an optional "[", an optional type character ("=" combo box, "~" toggle lit for the first choice or
    three-state button, "|" vertical fader, "?" dormant knob), the ID, an optional ">sideID" and an optional "]".

    Message thread only. It follows the parameters through links that, on any other thread, only mark a change for its
    timer, and reads the processor through the functions it is given.
*/
class Editor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** One grid cell that holds controls, in layout-list order. */
    struct Control
    {
        /** Left edge of the cell in grid coordinates (column × 104). */
        int x = 0;
        /** Top edge of the cell's row in grid coordinates. */
        int y = 0;
        /** Content height: 122, or 206 for a vertical fader. */
        int height = 122;
        /** Parameter ID without prefix and suffix characters; empty for a reset button. */
        juce::String paramID;
        /** True for a "?" knob until it is first clicked. */
        bool dormant = false;
        /** True when the entry lies inside a bracket group. */
        bool grouped = false;
        /** Side parameter of a ">" entry, else null; not owned. */
        juce::RangedAudioParameter* sideParam = nullptr;
        /** The parameter's name, above or beside the control. */
        juce::Label label;
        /** Knob or fader, for a parameter that is not a choice parameter. */
        std::unique_ptr<juce::Slider> slider;
        /** Combo box, for a choice parameter shown as a list. */
        std::unique_ptr<juce::ComboBox> combo;
        /** Toggle, three-state, reset or side button. */
        std::unique_ptr<juce::TextButton> button;
        /** Binds `button` to its parameter, or to the side parameter. */
        std::unique_ptr<ParameterLink> buttonLink;
        /** True for a ">" entry whose side parameter exists. */
        bool hasSideButton = false;
        /** Binds `slider`. */
        std::unique_ptr<SliderLink> sliderLink;
        /** Binds `combo`. */
        std::unique_ptr<ComboLink> comboLink;
    };

    /** A condition that enables or disables every control of one parameter ID. */
    struct EnableWhen
    {
        /** The parameter whose controls the rule governs. */
        juce::String paramID;
        /** True while those controls are to be enabled. */
        std::function<bool()> condition;
        /** Result last applied: 0 or 1, -1 before the first evaluation. */
        int lastState = -1;
    };

    /** A section header of the grid. */
    struct Section
    {
        /** The entry's text after "#". */
        juce::String title;
        /** Top of the 30-pixel header row, in grid coordinates. */
        int y = 0;
    };

    /** Builds every control from `layout` and sizes the editor; call on the message thread. The float and the two
        ints are unused and kept for signature compatibility. `meterSource` is polled every tick and must be set;
        `meterCaption` may be empty. */
    Editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state, juce::StringArray layout,
           juce::String title, juce::String meterLabel, std::function<float()> meterSource, float unusedFloat = 0.0f,
           std::function<juce::String()> meterCaption = {}, int unusedInt1 = 0, int unusedInt2 = 0);
    ~Editor() override;

    /** Restores the normal cursor over the editor's own area. */
    void mouseMove(const juce::MouseEvent&) override;
    /** Wakes a dormant knob, or switches off the side parameter of a dimmed side-button knob, under the click. */
    void mouseDown(const juce::MouseEvent&) override;
    /** Does nothing. */
    void mouseDrag(const juce::MouseEvent&) override;
    /** Does nothing. */
    void mouseUp(const juce::MouseEvent&) override;
    /** Background, backdrop, logo, header, section headers, group frames and the output meter. */
    void paint(juce::Graphics&) override;
    /** Draws nothing. */
    void paintOverChildren(juce::Graphics&) override;
    /** Places every component on the grid and computes the grid and meter rectangles. */
    void resized() override;
    /** One 33 ms tick: parameter changes made on other threads, latency readout, enable rules, meter ballistics and the
        meter repaint. */
    void timerCallback() override;

    /** Adds a rule that enables the controls of `paramID` while `condition` holds. Rules are never merged: two
        rules for one ID both run, in order of registration. Evaluated from the next timer tick on. */
    void setEnabledWhen(const juce::String& paramID, std::function<bool()> condition);

    /** Installs the neon backdrop painter and drops its cached image. The flag selects nothing yet. */
    void setNeonBackdrop(bool);

    /** Replaces the logo drawn in the left column; an invalid image draws no logo. */
    void setLogo(juce::Image image);

    /** Number of grid columns, 1 to 5. */
    int getColumns() const noexcept { return columns; }
    /** Section headers in layout order. */
    const std::vector<Section>& getSections() const noexcept { return sections; }
    /** Each bracket group's first and last index in `controls`. */
    const std::vector<std::pair<int, int>>& getGroups() const noexcept { return groups; }
    /** The grid's rectangle in editor coordinates. */
    juce::Rectangle<int> getGridArea() const noexcept { return gridArea; }
    /** The output meter's bar rectangle in editor coordinates. */
    juce::Rectangle<int> getMeterBounds() const noexcept { return meterBounds; }
    /** The smoothed meter reading, 0 to the meter's full scale of 60. */
    float getMeterValue() const noexcept { return meterValue; }
    /** The header bypass button, or null when the layout has no "!" entry. */
    juce::TextButton* getBypassButton() const noexcept { return bypassButton.get(); }
    /** True once a backdrop painter is installed. */
    bool hasBackdrop() const noexcept { return static_cast<bool>(backdrop); }
    /** The backdrop's cached rendering at twice the editor's resolution; invalid until first painted. */
    const juce::Image& getBackdropCache() const noexcept { return backdropCache; }

private:
    std::function<void(juce::Graphics&, juce::Rectangle<int>)> backdrop;
    juce::Image backdropCache;
    Look look;
    juce::AudioProcessorValueTreeState& state;

public:
    /** One record per grid entry that creates controls, in layout-list order. A plug-in may recolour their
        sliders and labels after construction. */
    juce::OwnedArray<Control> controls;

private:
    std::unique_ptr<juce::TextButton> bypassButton;
    std::unique_ptr<ParameterLink> bypassLink;
    juce::Rectangle<int> gridArea;
    juce::Image logo;
    juce::String title;
    juce::String meterLabel;
    std::function<float()> meterSource;
    std::function<juce::String()> meterCaption;
    juce::Rectangle<int> meterBounds;
    std::vector<EnableWhen> enableRules;
    int columns = 1;
    std::vector<Section> sections;
    std::vector<std::pair<int, int>> groups;
    float meterRange = 60.0f;
    float meterValue = 0.0f;

public:
    /** When true the output meter's bar grows up from the bottom edge, else down from the top. */
    bool meterFromBottom = false;

private:
    int shownLatency = -1;

    int buildGrid(const juce::StringArray& layout);
    void addControlEntry(const juce::String& entry, int x, int y, bool& groupOpen, bool& isFader);
    void addSlider(Control&, juce::RangedAudioParameter&, juce::juce_wchar type, bool sideKnob);
    void addCombo(Control&, juce::RangedAudioParameter&);

    void addToggle(Control&, juce::AudioParameterChoice&, bool litForFirstChoice);
    void addThreeState(Control&, juce::AudioParameterChoice&);
    void addSideButton(Control&, juce::RangedAudioParameter& side);
    void updateSideButton(Control&);
    void toggleParameter(ParameterLink&, juce::RangedAudioParameter&);
    void pollParameters();
    void addResetButton(const juce::String& entry, int x, int y);
    void addBypassButton(juce::RangedAudioParameter&);

    void applyEnableRules();
    void paintSections(juce::Graphics&);
    void paintGroups(juce::Graphics&);
    void paintMeter(juce::Graphics&);
    void paintNeon(juce::Graphics&, juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};
} // namespace lume
