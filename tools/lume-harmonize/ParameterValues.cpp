/*
 * Translates between the text a user types or reads and the values of the plug-in's parameters.
 * parseParameterValue and describeValues both pick a path by the parameter's concrete JUCE class,
 * and share the same formatting helpers, so error messages and the printed table show ranges
 * alike. Parsed values are in the parameter's own units; setParameter turns them into the
 * normalised 0..1 form. A typical caller finds the parameter by ID, parses the text, then sets the
 * value.
 */
#include "ParameterValues.h"

#include <charconv>
#include <cmath>

namespace lume::cli
{
namespace
{
// A plain decimal number, all of the text: no hex, no "inf" or "nan".
std::optional<double> parseNumber(juce::String text)
{
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are removed first.
    text = text.trim();
    if (text.startsWithChar('+'))
        text = text.substring(1);
    // Letters other than e and E stop here, which is what keeps out hex, "inf" and "nan".
    if (text.isEmpty() || !text.containsOnly("0123456789.-eE"))
        return std::nullopt;
    // The pointers given to from_chars point into this string, so it has to outlive the call.
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
    // Parsing must reach the end of the text: 1.2.3 stops after 1.2 and is refused. 1e999 is out
    // of range for a double and comes back as an error.
    if (error != std::errc() || end != utf8.data() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Accepts 2.0 as 2 and refuses 2.5. The size limit is tested before the cast, because converting a
// double that does not fit an int is undefined.
std::optional<int> wholeNumber(double value)
{
    if (std::abs(value) > 1.0e6 || value != std::round(value))
        return std::nullopt;
    return static_cast<int>(value);
}

juce::String named(const juce::RangedAudioParameter& parameter)
{
    return parameter.getParameterID() + " (" + parameter.getName(100) + ")";
}

// Callers pass the text as typed, before trimming or removing a unit, so users recognise their own
// input.
Failure badValue(const juce::RangedAudioParameter& parameter, const juce::String& text, const juce::String& rule)
{
    return usageError("bad value " + quoted(text) + " for " + named(parameter) + ": " + rule);
}

// Decimals the step needs: 0.1 -> 1, 1 -> 0.
int decimalsFor(float step)
{
    // Shifts the step left by one decimal until it is whole: 0.25 becomes 2.5, then 25, giving 2.
    // The tolerance absorbs float error, a step of 0 gives 0, and the count stops at 6.
    int decimals = 0;
    for (float s = step; decimals < 6 && s > 0.0f && std::abs(s - std::round(s)) > 1.0e-4f; s *= 10.0f)
        ++decimals;
    return decimals;
}

// A percent sign sits against the number, as in 50%, while other units get a space, as in -6.0 dB.
juce::String withLabel(const juce::String& number, const juce::String& label)
{
    return label.isEmpty() ? number : (label == "%" ? number + label : number + " " + label);
}

juce::String floatText(const juce::AudioParameterFloat& p, float value)
{
    return withLabel(juce::String(value, decimalsFor(p.range.interval)), p.getLabel());
}

juce::String intText(const juce::AudioParameterInt& p, int value)
{
    const juce::AudioProcessorParameter& base = p; // getText is private in AudioParameterInt
    // getText expects a normalised value, so the whole number is converted first. The parameter's
    // own text function then decides how it reads.
    return base.getText(p.convertTo0to1(static_cast<float>(value)), 100);
}

juce::String rangeRule(const juce::AudioParameterFloat& p)
{
    return "use a number from " + floatText(p, p.range.start) + " to " + floatText(p, p.range.end);
}

juce::String rangeRule(const juce::AudioParameterInt& p)
{
    return "use a whole number from " + intText(p, p.getRange().getStart()) + " to " +
           intText(p, p.getRange().getEnd());
}

// The index range counts from 0: three choices give 0..2.
juce::String choiceRule(const juce::AudioParameterChoice& p)
{
    return "use one of " + p.choices.joinIntoString(", ") + " (or an index 0.." + juce::String(p.choices.size() - 1) +
           ")";
}

// Names are tried before indices, so a choice whose name is a number wins: with the choices 2 and
// 4, typing 2 selects index 0.
Expected<float> parseChoice(const juce::AudioParameterChoice& p, const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int i = 0; i < p.choices.size(); ++i)
        if (p.choices[i].equalsIgnoreCase(trimmed))
            return static_cast<float>(i);
    if (const auto number = parseNumber(trimmed))
        if (const auto index = wholeNumber(*number); index && *index >= 0 && *index < p.choices.size())
            return static_cast<float>(*index);
    return badValue(p, text, choiceRule(p));
}

// Text that is no number and a number that is not whole both end as nullopt, so one test covers
// them. Both ends of the range are allowed.
Expected<float> parseInt(const juce::AudioParameterInt& p, const juce::String& text)
{
    const auto number = parseNumber(text);
    const auto value = number ? wholeNumber(*number) : std::nullopt;
    if (!value || *value < p.getRange().getStart() || *value > p.getRange().getEnd())
        return badValue(p, text, rangeRule(p));
    return static_cast<float>(*value);
}

Expected<float> parseFloat(const juce::AudioParameterFloat& p, const juce::String& text)
{
    auto number = text.trim();
    const auto label = p.getLabel();
    // The unit is optional and its case is ignored. "-6.0 dB" becomes "-6.0 ", and parseNumber
    // trims the space left behind.
    if (label.isNotEmpty() && number.endsWithIgnoreCase(label))
        number = number.dropLastCharacters(label.length());
    const auto value = parseNumber(number);
    if (!value || *value < p.range.start || *value > p.range.end)
        return badValue(p, text, rangeRule(p));
    return static_cast<float>(*value);
}
} // namespace

// The result is in the parameter's units, not normalised; for a choice it is the index as a float.
Expected<float> parseParameterValue(const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return parseChoice(*choice, text);
    if (auto* integer = dynamic_cast<const juce::AudioParameterInt*>(&parameter))
        return parseInt(*integer, text);
    if (auto* real = dynamic_cast<const juce::AudioParameterFloat*>(&parameter))
        return parseFloat(*real, text);
    // A parameter of another kind: accept any number its range holds.
    const auto& range = parameter.getNormalisableRange();
    const auto value = parseNumber(text);
    if (!value || *value < range.start || *value > range.end)
        return badValue(parameter, text,
                        "use a number from " + juce::String(range.start) + " to " + juce::String(range.end));
    return static_cast<float>(*value);
}

// IDs must match exactly, case included. The pointer returned belongs to the processor and must
// not be used after it is gone.
Expected<juce::RangedAudioParameter*> findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            if (ranged->getParameterID() == id)
                return ranged;
            // Gathered along the way so that a failed search can list the IDs that would have
            // worked.
            ids.add(ranged->getParameterID());
        }
    }
    return usageError("unknown parameter " + quoted(id) + ": use one of " + ids.joinIntoString(", ") +
                      " (see --list-params)");
}

void setParameter(juce::RangedAudioParameter& parameter, float value)
{
    // The begin and end calls bracket the change as a single gesture, and must stay paired around
    // it.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
    parameter.endChangeGesture();
}

// Takes the same branches as parseParameterValue; a new kind of parameter needs a case in both.
juce::String describeValues(const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return choice->choices.joinIntoString(", ");
    if (auto* integer = dynamic_cast<const juce::AudioParameterInt*>(&parameter))
        return intText(*integer, integer->getRange().getStart()) + " .. " +
               intText(*integer, integer->getRange().getEnd());
    if (auto* real = dynamic_cast<const juce::AudioParameterFloat*>(&parameter))
        return floatText(*real, real->range.start) + " .. " + floatText(*real, real->range.end) + ", step " +
               juce::String(real->range.interval, decimalsFor(real->range.interval));
    const auto& range = parameter.getNormalisableRange();
    return juce::String(range.start) + " .. " + juce::String(range.end);
}

juce::String defaultText(const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue is normalised. Floats are converted back and sent through floatText to get
    // the unit and the step's decimals; other kinds use their own text.
    const float normalised = parameter.getDefaultValue();
    if (auto* real = dynamic_cast<const juce::AudioParameterFloat*>(&parameter))
        return floatText(*real, real->convertFrom0to1(normalised));
    return parameter.getText(normalised, 100);
}

juce::String parameterTable(juce::AudioProcessor& processor)
{
    struct Row
    {
        juce::String id, name, fallback, values;
    };
    // The headings are an ordinary first row, so they count towards the column widths and get the
    // same padding.
    std::vector<Row> rows{{"ID", "NAME", "DEFAULT", "VALUES"}};
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            rows.push_back(
                {ranged->getParameterID(), ranged->getName(100), defaultText(*ranged), describeValues(*ranged)});

    // Widths need all rows before the first can be written, hence two passes. Two spaces part the
    // columns, so a longest ID of 5 characters makes a column of 7; the last column is not padded.
    int idWidth = 0, nameWidth = 0, defaultWidth = 0;
    for (const auto& row : rows)
    {
        idWidth = std::max(idWidth, row.id.length());
        nameWidth = std::max(nameWidth, row.name.length());
        defaultWidth = std::max(defaultWidth, row.fallback.length());
    }
    juce::String table;
    for (const auto& row : rows)
        table << row.id.paddedRight(' ', idWidth + 2) << row.name.paddedRight(' ', nameWidth + 2)
              << row.fallback.paddedRight(' ', defaultWidth + 2) << row.values << "\n";
    return table;
}
} // namespace lume::cli
