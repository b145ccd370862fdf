/*
 * Pins down what a host sees of the parameters: their order, IDs, texts, choice lists and ranges,
 * and the constants that name them in code. Each test works on a processor of its own, so values
 * set in one cannot leak into another. Parameters are reached by index through getParameters(),
 * where order matters, or by ID through the tree, where it does not. The last test goes past the
 * parameter objects, writes the raw values the engine plays from and compares two rendered
 * outputs.
 */
#include "ProcessorHarness.h"
#include "processor/HarmonizerProcessor.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter, matched by position alone: row i is held against the host's parameter i,
// so swapping two rows fails even if their contents are right.
struct Expected
{
    const char* id;
    const char* name;
    // Text without the unit, which is checked apart as the label: "-6.0" here and "dB" there.
    const char* defaultText;
    const char* label;
};

// What a host shows for a fresh instance, in the order it lists parameters.
const Expected table[] = {
    {"bypass", "Bypass", "Active", ""}, {"on1", "Voice 1", "On", ""},          {"int1", "Interval 1", "+4", ""},
    {"deg1", "Harmony 1", "+3rd", ""},  {"lvl1", "Level 1", "-6.0", "dB"},     {"pan1", "Pan 1", "-50", "%"},
    {"on2", "Voice 2", "On", ""},       {"int2", "Interval 2", "+7", ""},      {"deg2", "Harmony 2", "+5th", ""},
    {"lvl2", "Level 2", "-6.0", "dB"},  {"pan2", "Pan 2", "50", "%"},          {"key", "Key", "C", ""},
    {"scale", "Scale", "Major", ""},    {"formant", "Formant", "Natural", ""}, {"humanize", "Humanize", "30", "%"},
    {"dry", "Dry", "On", ""},           {"out", "Output", "0.0", "dB"},
};
} // namespace

TEST(Parameters, HostSeesSeventeenInOrderWithDefaults)
{
    HarmonizerProcessor processor;
    const auto& params = processor.getParameters();
    // Fatal, because the loop indexes the table and the host's list together up to 16; with
    // another count, rows would be compared with the wrong partners.
    ASSERT_EQ(params.size(), 17);
    for (int i = 0; i < 17; ++i)
    {
        const auto& e = table[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(e.id);
        EXPECT_EQ(p->getParameterID(), e.id);
        // JUCE's Audio Unit wrapper orders parameters by version hint before anything else, so a
        // different hint on one of them would move it in such a host's list.
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getName(100), e.name);
        EXPECT_EQ(p->getCurrentValueAsText(), e.defaultText);
        // The current text alone would not show a wrong declared default, which is what a host
        // uses to reset a knob. Both getDefaultValue() and getText() work in the normalised 0 to 1
        // range.
        EXPECT_EQ(p->getText(p->getDefaultValue(), 100), e.defaultText);
        EXPECT_EQ(p->getLabel(), e.label);
        EXPECT_TRUE(p->isAutomatable());
    }
}

// A choice's plain value is its index and its automation value is that index over the last one, so
// order and length both carry meaning. "+3rd" is index 9 of 0 to 15, or 0.6 normalised; with a
// seventeenth entry at the end, 0.6 would give 9.6 and round to "+4th".
TEST(Parameters, ChoiceListsAreExact)
{
    HarmonizerProcessor processor;
    auto choices = [&](const char* id)
    { return dynamic_cast<juce::AudioParameterChoice*>(processor.tree.getParameter(id))->choices; };
    EXPECT_EQ(choices("deg1"), juce::StringArray({"-Octave", "-7th", "-6th", "-5th", "-4th", "-3rd", "-2nd", "Unison",
                                                  "+2nd", "+3rd", "+4th", "+5th", "+6th", "+7th", "+Octave", "+10th"}));
    EXPECT_EQ(choices("deg2"), choices("deg1"));
    EXPECT_EQ(choices("key"), juce::StringArray({"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"}));
    EXPECT_EQ(choices("scale"), juce::StringArray({"Chromatic", "Major", "Minor", "Harmonic Minor", "Dorian",
                                                   "Mixolydian", "Major Pentatonic", "Minor Pentatonic", "Blues"}));
    // Index 1 means bypassed here and "On" in the switches below, so the raw values can be read as
    // 0 or 1.
    EXPECT_EQ(choices("bypass"), juce::StringArray({"Active", "Bypass"}));
    EXPECT_EQ(choices("formant"), juce::StringArray({"Natural", "Shift"}));
    for (auto id : {"on1", "on2", "dry"})
        EXPECT_EQ(choices(id), juce::StringArray({"Off", "On"})) << id;
}

TEST(Parameters, RangesStepsAndIntervalTexts)
{
    HarmonizerProcessor processor;
    struct Range
    {
        const char* id;
        float start, end, interval;
    };
    // Both ends, the step and the shape are checked, since each of them changes which plain value
    // a stored normalised one gives.
    const Range ranges[] = {{"int1", -24, 24, 1},
                            {"lvl1", -24, 6, 0.1f},
                            {"pan2", -100, 100, 1},
                            {"humanize", 0, 100, 1},
                            {"out", -24, 12, 0.1f}};
    for (const auto& r : ranges)
    {
        SCOPED_TRACE(r.id);
        const auto& range = processor.tree.getParameter(r.id)->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, r.start) << r.id;
        EXPECT_FLOAT_EQ(range.end, r.end) << r.id;
        EXPECT_FLOAT_EQ(range.interval, r.interval) << r.id;
        // A skew of 1 with no symmetric skew makes the mapping linear: halfway along lvl1 is -24 +
        // 0.5 * 30 = -9 dB.
        EXPECT_FLOAT_EQ(range.skew, 1.0f) << r.id;
        EXPECT_FALSE(range.symmetricSkew) << r.id;
    }

    auto* interval = processor.tree.getParameter("int1");
    // Covers zero, which takes no sign, both ends, and a negative value inside the range; only
    // positive values get a "+".
    const std::pair<float, const char*> texts[] = {{0.0f, "0"}, {-24.0f, "-24"}, {24.0f, "+24"}, {-5.0f, "-5"}};
    for (auto [value, text] : texts)
    {
        SCOPED_TRACE(testing::Message() << value);
        // getText() expects a normalised value, so -5 goes in as (-5 + 24) / 48, about 0.396.
        EXPECT_EQ(interval->getText(interval->convertTo0to1(value), 100), text);
        // The way back, as when a user types into a host's field: the parser has to accept the
        // leading "+" that the display writes.
        EXPECT_FLOAT_EQ(interval->convertFrom0to1(interval->getValueForText(text)), value) << text;
    }
}

TEST(Parameters, MinimumLevelIsNotSilence)
{
    // -24 dB is the knob's end stop, not "off": only -100 dB would silence a voice.
    HarmonizerProcessor processor;
    auto* level = processor.tree.getParameter("lvl1");
    // The argument is normalised, so 0 is the bottom of the range and not 0 dB, which would be 24
    // / 30 = 0.8.
    level->setValueNotifyingHost(0.0f);
    EXPECT_FLOAT_EQ(*processor.tree.getRawParameterValue("lvl1"), -24.0f);
    EXPECT_EQ(level->getCurrentValueAsText(), "-24.0");
}

TEST(Parameters, NamedConstantsReachTheParametersTheyName)
{
    // The engine, the window and the tools name parameters by these constants: each must be the host's parameter
    // of that ID at that place in the list.
    using lume::Param;
    const std::pair<Param, const char*> names[] = {
        {Param::bypass, "bypass"}, {Param::on1, "on1"},         {Param::int1, "int1"},         {Param::deg1, "deg1"},
        {Param::lvl1, "lvl1"},     {Param::pan1, "pan1"},       {Param::on2, "on2"},           {Param::int2, "int2"},
        {Param::deg2, "deg2"},     {Param::lvl2, "lvl2"},       {Param::pan2, "pan2"},         {Param::key, "key"},
        {Param::scale, "scale"},   {Param::formant, "formant"}, {Param::humanize, "humanize"}, {Param::dry, "dry"},
        {Param::out, "out"}};
    // Makes a new parameter fail here until it gets a row of its own.
    ASSERT_EQ(std::size(names), static_cast<size_t>(lume::parameterCount));
    HarmonizerProcessor processor;
    for (const auto& [p, id] : names)
    {
        SCOPED_TRACE(id);
        EXPECT_STREQ(lume::parameterId(p), id);
        EXPECT_EQ(
            dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[static_cast<int>(p)])->getParameterID(),
            id);
        // Compares addresses, not values: both lookups must reach the same atomic. Comparing
        // values would let on1 pass for on2, as both start at 1.
        EXPECT_EQ(lume::rawValue(processor.tree, p), processor.tree.getRawParameterValue(id));
    }
    for (int v = 0; v < 2; ++v)
    {
        // Entry 0 belongs to voice 1, whose IDs end in "1", hence the v + 1 in the suffix.
        const auto& voice = lume::voiceParams[static_cast<size_t>(v)];
        const juce::String n(v + 1);
        EXPECT_EQ(lume::parameterId(voice.on), "on" + n);
        EXPECT_EQ(lume::parameterId(voice.interval), "int" + n);
        EXPECT_EQ(lume::parameterId(voice.degree), "deg" + n);
        EXPECT_EQ(lume::parameterId(voice.level), "lvl" + n);
        EXPECT_EQ(lume::parameterId(voice.pan), "pan" + n);
    }
}

TEST(Parameters, AValueThatIsNotANumberPlaysAsTheDefault)
{
    // A host may write NaN into a parameter through automation; the engine then plays that parameter's default,
    // sample for sample. (The reference sets the raw values themselves: a float's default read back through its
    // normalised range can be a rounding away, humanize's 30 % as 30.0000019.)
    const auto input = lume::test::vowel(220.0, 48000.0, 48000);
    // Each run gets a fresh processor, so both start from the same state and only the raw values
    // differ. The values go in after preparation and before the first block.
    auto playWithEveryRawValue = [&](auto rawValueOf)
    {
        lume::test::Prepared prepared;
        // Storing straight into the atomics skips the parameter objects, so nothing clamps or
        // snaps a NaN on its way to the engine.
        for (int i = 0; i < lume::parameterCount; ++i)
            *lume::rawValue(prepared.processor.tree, static_cast<lume::Param>(i)) =
                rawValueOf(static_cast<lume::Param>(i));
        return lume::test::render(prepared.processor, input);
    };
    const auto defaults = playWithEveryRawValue([](lume::Param p) { return lume::parameterInfo(p).defaultValue; });
    const auto broken = playWithEveryRawValue([](lume::Param) { return std::numeric_limits<float>::quiet_NaN(); });
    // Exact equality, with no tolerance. NaN is unequal even to itself, so one that got through to
    // the output would fail here too.
    EXPECT_EQ(broken.left, defaults.left);
    EXPECT_EQ(broken.right, defaults.right);
}
