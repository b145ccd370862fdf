#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace lume
{
/** Binds one parameter to a control of the editor, in both directions.

    A host may set a parameter on its audio thread. JUCE's parameter attachments then post a message to the message
    thread, which takes the message queue's lock and may grow the queue: the audio thread would lock and allocate
    whenever the window is open. A link instead only marks itself changed there (one atomic store) and the editor's
    timer delivers the value with `poll()`; a change made on the message thread is delivered at once, so the control
    follows its own clicks and a restored state without waiting for a tick.

    The control's side calls the gesture functions, which set the parameter on the message thread as a host expects
    (begin, values, end; one undo transaction per gesture when an undo manager is given). */
class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    /** `onChange` receives the parameter's value in its own units, on the message thread. */
    ParameterLink(juce::RangedAudioParameter&, std::function<void(float)> onChange, juce::UndoManager* = nullptr);
    ~ParameterLink() override;

    /** Delivers the current value now, changed or not. */
    void sendInitialUpdate();
    /** Delivers the value if it changed on another thread since the last delivery. Message thread only. */
    void poll();

    void beginGesture();
    void setValueAsPartOfGesture(float value);
    void endGesture();
    void setValueAsCompleteGesture(float value);

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool) override {}
    void deliver();

    juce::RangedAudioParameter& parameter;
    std::function<void(float)> onChange;
    juce::UndoManager* undoManager;
    std::atomic<bool> changedElsewhere{false};
};

/** A slider bound to a parameter: its range, text conversions and double-click default come from the parameter. */
class SliderLink : private juce::Slider::Listener
{
public:
    SliderLink(juce::RangedAudioParameter&, juce::Slider&, juce::UndoManager* = nullptr);
    ~SliderLink() override;

    void poll() { link.poll(); }

private:
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded(juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    bool ignoreCallbacks = false;
    ParameterLink link;
};

/** A combo box bound to a parameter whose steps are its items, first to last. */
class ComboLink : private juce::ComboBox::Listener
{
public:
    ComboLink(juce::RangedAudioParameter&, juce::ComboBox&, juce::UndoManager* = nullptr);
    ~ComboLink() override;

    void poll() { link.poll(); }

private:
    void comboBoxChanged(juce::ComboBox*) override;

    juce::ComboBox& combo;
    juce::RangedAudioParameter& parameter;
    bool ignoreCallbacks = false;
    ParameterLink link;
};
} // namespace lume
