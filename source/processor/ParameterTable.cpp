/*
 * Describes every parameter in one table, built once and then shared by reference. Small helpers
 * fill in the fields that follow from a parameter's kind, and build lists the rows. The rows must
 * keep the order of Param, because lookups index the table by it.
 */
#include "processor/ParameterTable.h"

#include "processor/HarmonizerProcessor.h"

namespace lume
{
namespace
{
using Kind = ParameterInfo::Kind;

ParameterInfo choice(const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
{
    // The range ends at the last item's index, so sixteen degrees give 0 to 15. Readers that clamp
    // to low and high therefore stay inside the list.
    return {id, name, Kind::choice, 0.0f, static_cast<float>(items.size() - 1), 1.0f, static_cast<float>(defaultIndex),
            "", items};
}

ParameterInfo integer(const char* id, const char* name, int low, int high, int defaultValue)
{
    return {id,
            name,
            Kind::integer,
            static_cast<float>(low),
            static_cast<float>(high),
            1.0f,
            static_cast<float>(defaultValue),
            "",
            {}};
}

ParameterInfo real(const char* id, const char* name, float low, float high, float step, float defaultValue,
                   const char* label)
{
    return {id, name, Kind::real, low, high, step, defaultValue, label, {}};
}

std::array<ParameterInfo, parameterCount> build()
{
    const juce::StringArray offOn{"Off", "On"};
    // Index 9 in this list is "+3rd" and 11 is "+5th", matching the interval defaults of 4 and 7
    // semitones. Inserting a degree name would move both defaults. A row left out below still
    // compiles and leaves a last entry with a null id.
    const auto degrees = HarmonizerProcessor::degreeNames();
    // The defaults voice a major third and a fifth above, one to each side.
    return {
        choice("bypass", "Bypass", {"Active", "Bypass"}, 0),
        choice("on1", "Voice 1", offOn, 1),
        integer("int1", "Interval 1", -24, 24, 4),
        choice("deg1", "Harmony 1", degrees, 9),
        real("lvl1", "Level 1", -24.0f, 6.0f, 0.1f, -6.0f, "dB"),
        real("pan1", "Pan 1", -100.0f, 100.0f, 1.0f, -50.0f, "%"),
        choice("on2", "Voice 2", offOn, 1),
        integer("int2", "Interval 2", -24, 24, 7),
        choice("deg2", "Harmony 2", degrees, 11),
        real("lvl2", "Level 2", -24.0f, 6.0f, 0.1f, -6.0f, "dB"),
        real("pan2", "Pan 2", -100.0f, 100.0f, 1.0f, 50.0f, "%"),
        choice("key", "Key", HarmonizerProcessor::keyNames(), 0),
        choice("scale", "Scale", HarmonizerProcessor::scaleNames(), 1),
        choice("formant", "Formant", {"Natural", "Shift"}, 0),
        real("humanize", "Humanize", 0.0f, 100.0f, 1.0f, 30.0f, "%"),
        choice("dry", "Dry", offOn, 1),
        real("out", "Output", -24.0f, 12.0f, 0.1f, 0.0f, "dB"),
    };
}
} // namespace

const std::array<ParameterInfo, parameterCount>& parameterTable()
{
    // Building allocates strings; later calls only return the reference, which stays valid until
    // the program ends.
    static const auto table = build();
    return table;
}
} // namespace lume
