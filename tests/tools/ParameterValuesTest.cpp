/*
 * Checks how text from the command line becomes parameter values of a real HarmonizerProcessor. An
 * ID is looked up with findParameter, its text is turned by parseParameterValue into a number in
 * the parameter's own units, and setParameter hands that number to the plug-in. The remaining
 * tests cover the errors for bad values and unknown IDs, and the printed table of parameters.
 */
#include "ParameterValues.h"

#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

using namespace lume::cli;

namespace
{
// GoogleTest builds a new fixture for each test, so values set in one test don't reach the next.
class ParameterValues : public testing::Test
{
protected:
    HarmonizerProcessor processor;

    // The reference points into the processor and is good only as long as the fixture. The check
    // is an EXPECT because a fatal ASSERT can't be used in a function that returns a value. Of the
    // two stars, one opens the result and the other follows the pointer in it.
    juce::RangedAudioParameter& parameter(const char* id)
    {
        auto found = findParameter(processor, id);
        EXPECT_TRUE(found.ok()) << id;
        return **found;
    }
};
} // namespace

TEST_F(ParameterValues, AcceptsItsOwnTextAndNumbersInItsUnits)
{
    struct Case
    {
        const char* id;
        const char* text;
        // In the parameter's units, or the index for a choice. The harmonies start with -Octave at
        // 0 and have Unison at 7, so "+3rd" is 9 and "+10th" is 15.
        float expected;
    };
    // Choices match by name, ignoring case and outer spaces, or by index. Numbers may carry their
    // unit, with or without a space, and may use an exponent: "-1.5e1" is -15. A whole-number
    // parameter takes "7.0" because nothing is lost.
    const Case cases[] = {
        {"scale", "Minor", 2},
        {"scale", "minor", 2},
        {"scale", " Harmonic Minor ", 3},
        {"scale", "2", 2},
        {"scale", "8", 8},
        {"scale", "Chromatic", 0},
        {"key", "E", 4},
        {"key", "Eb", 3},
        {"key", "c#", 1},
        {"key", "B", 11},
        {"deg1", "+3rd", 9},
        {"deg2", "-Octave", 0},
        {"deg1", "+10th", 15},
        {"deg1", "Unison", 7},
        {"on1", "On", 1},
        {"on2", "off", 0},
        {"on1", "0", 0},
        {"bypass", "Bypass", 1},
        {"formant", "Shift", 1},
        {"dry", "Off", 0},
        {"int1", "+3", 3},
        {"int1", "-24", -24},
        {"int2", "24", 24},
        {"int1", "0", 0},
        {"int2", "7.0", 7},
        {"lvl1", "-6.0 dB", -6},
        {"lvl1", "-6dB", -6},
        {"lvl1", "-6.3 db", -6.3f},
        {"lvl2", "+6", 6},
        {"lvl2", "-24", -24},
        {"pan1", "-100", -100},
        {"pan2", "50%", 50},
        {"pan2", "50 %", 50},
        {"humanize", "0", 0},
        {"humanize", "100 %", 100},
        {"out", "12.0 dB", 12},
        {"out", "-1.5e1", -15},
        {"out", ".5", 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + "=" + c.text);
        [&] // an ASSERT stops only this row
        {
            auto& p = parameter(c.id);
            auto value = parseParameterValue(p, c.text);
            ASSERT_TRUE(value.ok()) << c.id << "=" << c.text << ": " << value.error().message;
            EXPECT_NEAR(*value, c.expected, 1e-5f) << c.id << "=" << c.text;

            // And the host-side setter lands on it.
            setParameter(p, *value);
            // The parameter holds its value as 0 to 1, so it is converted back to units before
            // comparing. That round trip in float costs some precision, hence a tolerance ten
            // times wider than for the parsed value.
            EXPECT_NEAR(p.convertFrom0to1(p.getValue()), c.expected, 1e-4f) << c.id << "=" << c.text;
        }();
    }
}

TEST_F(ParameterValues, RejectsEverythingElseNamingTheChoicesOrTheRange)
{
    struct Case
    {
        const char* id;
        const char* text;
        const char* rule;
    };
    // Written out once in full because five rows expect it: nine names, so the last index is 8 and
    // "9" is the first one refused.
    const char* const scales = "use one of Chromatic, Major, Minor, Harmonic Minor, Dorian, Mixolydian, Major "
                               "Pentatonic, Minor Pentatonic, Blues (or an index 0..8)";
    // Nothing is clamped or rounded: "25" doesn't become 24, nor "1.5" an index. A unit has to be
    // the parameter's own, so "-6 %" fails for a level. "nan", "inf" and "0x10" are spellings that
    // C's strtod accepts, and "1e999" overflows a double; all four must be refused here.
    const Case cases[] = {
        {"scale", "Lydian", scales},
        {"scale", "9", scales},
        {"scale", "-1", scales},
        {"scale", "1.5", scales},
        {"scale", "", scales},
        {"key", "H", "use one of C, C#, D, Eb, E, F, F#, G, Ab, A, Bb, B (or an index 0..11)"},
        {"deg1", "3rd", "use one of -Octave, -7th"},
        {"on1", "yes", "use one of Off, On (or an index 0..1)"},
        {"int1", "25", "use a whole number from -24 to +24"},
        {"int1", "-25", "use a whole number from -24 to +24"},
        {"int1", "3.5", "use a whole number from -24 to +24"},
        {"int2", "three", "use a whole number from -24 to +24"},
        {"int2", "+4 st", "use a whole number"},
        {"lvl1", "7", "use a number from -24.0 dB to 6.0 dB"},
        {"lvl1", "-24.1", "use a number from -24.0 dB to 6.0 dB"},
        {"lvl1", "-6 %", "use a number from -24.0 dB to 6.0 dB"},
        {"lvl1", "dB", "use a number"},
        {"out", "nan", "use a number from -24.0 dB to 12.0 dB"},
        {"out", "inf", "use a number"},
        {"out", "1e999", "use a number"},
        {"humanize", "0x10", "use a number from 0% to 100%"},
        {"humanize", "5 dB", "use a number from 0% to 100%"},
        {"pan1", "101", "use a number from -100% to 100%"},
        {"pan1", "--5", "use a number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + "=" + c.text);
        [&] // an ASSERT stops only this row
        {
            auto& p = parameter(c.id);
            auto value = parseParameterValue(p, c.text);
            ASSERT_FALSE(value.ok()) << c.id << "=" << c.text;
            EXPECT_EQ(value.error().status, 2);
            // The message opens with the text as typed, the ID and the display name, as in "bad
            // value 'H' for key (Key): ". The 100 is the maximum length asked of getName.
            const auto prefix = juce::String("bad value '") + c.text + "' for " + c.id + " (" + p.getName(100) + "): ";
            EXPECT_TRUE(value.error().message.startsWith(prefix)) << value.error().message;
            EXPECT_TRUE(value.error().message.contains(c.rule)) << value.error().message;
        }();
    }
}

// IDs are matched exactly, unlike the names of choices: "Scale" is unknown although "scale"
// exists. The lookup is called directly because the fixture's helper expects it to succeed.
TEST_F(ParameterValues, UnknownIdsListTheValidOnes)
{
    for (const char* id : {"pitch", "Scale", "on3", ""})
    {
        auto found = findParameter(processor, id);
        ASSERT_FALSE(found.ok()) << id;
        EXPECT_EQ(found.error().status, 2);
        EXPECT_TRUE(found.error().message.startsWith(juce::String("unknown parameter '") + id + "'"));
        EXPECT_TRUE(found.error().message.contains("bypass, on1, int1, deg1, lvl1, pan1, on2, int2, deg2, lvl2, "
                                                   "pan2, key, scale, formant, humanize, dry, out"))
            << found.error().message;
    }
}

TEST_F(ParameterValues, TheListShowsEveryParameterInOrderWithDefaultAndValues)
{
    // Trimmed first so that a line break at the end can't add an empty line to the count.
    const auto lines = juce::StringArray::fromLines(parameterTable(processor).trimEnd());
    // One heading and 17 parameters. Fatal, because the loop below reads up to lines[17].
    ASSERT_EQ(lines.size(), 18);
    EXPECT_TRUE(lines[0].startsWith("ID"));

    struct Row
    {
        const char* id;
        const char* name;
        const char* fallback;
        // Matched as a part of the line, so a long list may be given by its beginning, as for deg2
        // and scale.
        const char* values;
    };
    // The order counts: row i is compared with line i + 1, so a parameter added or moved in the
    // plug-in needs the same change here, in the two counts and in the ID list above.
    const Row expected[] = {
        {"bypass", "Bypass", "Active", "Active, Bypass"},
        {"on1", "Voice 1", "On", "Off, On"},
        {"int1", "Interval 1", "+4", "-24 .. +24"},
        {"deg1", "Harmony 1", "+3rd",
         "-Octave, -7th, -6th, -5th, -4th, -3rd, -2nd, Unison, +2nd, +3rd, +4th, "
         "+5th, +6th, +7th, +Octave, +10th"},
        {"lvl1", "Level 1", "-6.0 dB", "-24.0 dB .. 6.0 dB, step 0.1"},
        {"pan1", "Pan 1", "-50%", "-100% .. 100%, step 1"},
        {"on2", "Voice 2", "On", "Off, On"},
        {"int2", "Interval 2", "+7", "-24 .. +24"},
        {"deg2", "Harmony 2", "+5th", "-Octave"},
        {"lvl2", "Level 2", "-6.0 dB", "-24.0 dB .. 6.0 dB, step 0.1"},
        {"pan2", "Pan 2", "50%", "-100% .. 100%, step 1"},
        {"key", "Key", "C", "C, C#, D, Eb, E, F, F#, G, Ab, A, Bb, B"},
        {"scale", "Scale", "Major", "Chromatic, Major, Minor"},
        {"formant", "Formant", "Natural", "Natural, Shift"},
        {"humanize", "Humanize", "30%", "0% .. 100%, step 1"},
        {"dry", "Dry", "On", "Off, On"},
        {"out", "Output", "0.0 dB", "-24.0 dB .. 12.0 dB, step 0.1"},
    };
    for (int i = 0; i < 17; ++i)
    {
        const auto& line = lines[i + 1];
        const auto& row = expected[i];
        EXPECT_TRUE(line.startsWith(juce::String(row.id) + " ")) << line;
        // Two spaces on each side tie the text to a whole column. For on1 the default "On" can't
        // be satisfied by the "On" in "Off, On", which has only one space before it.
        EXPECT_TRUE(line.contains(juce::String("  ") + row.name + "  ")) << line;
        EXPECT_TRUE(line.contains(juce::String("  ") + row.fallback + "  ")) << line;
        EXPECT_TRUE(line.contains(row.values)) << line;
    }
}
