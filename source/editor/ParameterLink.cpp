/*
 * Carries values between one parameter and a slider or combo box. Parameter changes arrive in
 * parameterValueChanged, which either delivers at once or leaves a flag for poll; both paths end
 * in deliver, which turns the parameter's 0..1 value into its own units for the callback. Control
 * changes go the other way through the gesture functions, which skip a value the parameter already
 * holds. SliderLink and ComboLink raise ignoreCallbacks while they write to their control, so a
 * delivered value is not sent back as a user's edit.
 */
#include "editor/ParameterLink.h"

namespace lume
{
ParameterLink::ParameterLink(juce::RangedAudioParameter& p, std::function<void(float)> callback,
                             juce::UndoManager* undo)
    : parameter(p), onChange(std::move(callback)), undoManager(undo)
{
    parameter.addListener(this);
}

ParameterLink::~ParameterLink()
{
    parameter.removeListener(this);
}

void ParameterLink::sendInitialUpdate()
{
    deliver();
}

void ParameterLink::poll()
{
    // The flag is cleared before the value is read: a change that lands during delivery sets it
    // again and the next poll picks it up.
    if (changedElsewhere.exchange(false, std::memory_order_acquire))
        deliver();
}

void ParameterLink::deliver()
{
    if (onChange)
        onChange(parameter.convertFrom0to1(parameter.getValue()));
}

void ParameterLink::parameterValueChanged(int, float)
{
    // Runs on whichever thread set the parameter: on any other than the message thread, touch nothing but the flag.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The delivery below reads the current value, so an older mark from another thread would
        // only repeat it.
        changedElsewhere.store(false, std::memory_order_relaxed);
        deliver();
    }
    else
    {
        changedElsewhere.store(true, std::memory_order_release);
    }
}

void ParameterLink::beginGesture()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void ParameterLink::setValueAsPartOfGesture(float value)
{
    const float normalised = parameter.convertTo0to1(value);
    if (!juce::approximatelyEqual(parameter.getValue(), normalised))
        parameter.setValueNotifyingHost(normalised);
}

void ParameterLink::endGesture()
{
    parameter.endChangeGesture();
}

void ParameterLink::setValueAsCompleteGesture(float value)
{
    const float normalised = parameter.convertTo0to1(value);
    // Leaving before the gesture begins keeps an unchanged choice from opening an undo transaction
    // or sending the host an empty gesture.
    if (juce::approximatelyEqual(parameter.getValue(), normalised))
        return;
    beginGesture();
    parameter.setValueNotifyingHost(normalised);
    endGesture();
}

namespace
{
// The slider works in the parameter's own units over its range, snapping as the parameter snaps.
juce::NormalisableRange<double> sliderRangeOf(const juce::RangedAudioParameter& parameter)
{
    const auto range = parameter.getNormalisableRange();
    // JUCE passes the slider's current ends to each conversion, so they are put into a copy of the
    // parameter's range, which keeps its skew, interval and any conversion functions of its own.
    auto within = [range](double start, double end)
    {
        auto moved = range;
        moved.start = static_cast<float>(start);
        moved.end = static_cast<float>(end);
        return moved;
    };
    juce::NormalisableRange<double> result{
        static_cast<double>(range.start), static_cast<double>(range.end),
        [within](double start, double end, double proportion)
        { return static_cast<double>(within(start, end).convertFrom0to1(static_cast<float>(proportion))); },
        [within](double start, double end, double value)
        { return static_cast<double>(within(start, end).convertTo0to1(static_cast<float>(value))); },
        [within](double start, double end, double value)
        { return static_cast<double>(within(start, end).snapToLegalValue(static_cast<float>(value))); }};
    // The constructor that takes functions leaves these at their defaults; the slider reads the
    // interval to choose its number of decimals.
    result.interval = range.interval;
    result.skew = range.skew;
    result.symmetricSkew = range.symmetricSkew;
    return result;
}
} // namespace

SliderLink::SliderLink(juce::RangedAudioParameter& parameter, juce::Slider& s, juce::UndoManager* undo)
    : slider(s), link(
                     parameter,
                     [this](float value)
                     {
                         // The notification must be synchronous: an asynchronous one would arrive
                         // after the flag is restored and count as an edit.
                         const juce::ScopedValueSetter<bool> quiet(ignoreCallbacks, true);
                         slider.setValue(value, juce::sendNotificationSync);
                     },
                     undo)
{
    slider.valueFromTextFunction = [&parameter](const juce::String& text)
    { return static_cast<double>(parameter.convertFrom0to1(parameter.getValueForText(text))); };
    slider.textFromValueFunction = [&parameter](double value)
    { return parameter.getText(parameter.convertTo0to1(static_cast<float>(value)), 0); };
    slider.setDoubleClickReturnValue(true, parameter.convertFrom0to1(parameter.getDefaultValue()));
    // The range has to be in place before the first value arrives, or the slider would limit that
    // value to its old range.
    slider.setNormalisableRange(sliderRangeOf(parameter));

    link.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener(this);
}

SliderLink::~SliderLink()
{
    slider.removeListener(this);
}

void SliderLink::sliderValueChanged(juce::Slider*)
{
    if (!ignoreCallbacks)
        link.setValueAsPartOfGesture(static_cast<float>(slider.getValue()));
}

ComboLink::ComboLink(juce::RangedAudioParameter& p, juce::ComboBox& c, juce::UndoManager* undo)
    : combo(c), parameter(p),
      link(
          p,
          [this](float value)
          {
              const int items = combo.getNumItems();
              // Spreads 0..1 evenly over the items: with five, 0.75 gives index 3. The items must
              // therefore be in the box before the link is built.
              const int index = juce::roundToInt(parameter.convertTo0to1(value) * static_cast<float>(items - 1));
              if (index == combo.getSelectedItemIndex())
                  return;
              const juce::ScopedValueSetter<bool> quiet(ignoreCallbacks, true);
              combo.setSelectedItemIndex(index, juce::sendNotificationSync);
          },
          undo)
{
    link.sendInitialUpdate();
    combo.addListener(this);
}

ComboLink::~ComboLink()
{
    combo.removeListener(this);
}

void ComboLink::comboBoxChanged(juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const int items = combo.getNumItems();
    // The inverse of the mapping above: index 3 of five gives 3 / 4 = 0.75. A single item would
    // divide by zero, so it maps to 0.
    const float proportion =
        items > 1 ? static_cast<float>(combo.getSelectedItemIndex()) / static_cast<float>(items - 1) : 0.0f;
    link.setValueAsCompleteGesture(parameter.convertFrom0to1(proportion));
}
} // namespace lume
