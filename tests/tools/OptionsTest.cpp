/*
 * Hands argument lists to parseOptions and reads back either the filled-in options or the error.
 * The first two tests take command lines that have to be accepted and check the parsed fields, the
 * defaults and whether audio is to be rendered. The last walks a table of command lines that have
 * to be refused and checks the status and wording of each message.
 */
#include "Options.h"

#include <gtest/gtest.h>

using lume::cli::Options;
using lume::cli::parseOptions;

namespace
{
// Holds the arguments without a program name, so the first element is already the first thing the
// user typed. An empty list gives an empty array, which the table of mistakes uses as its first
// row.
juce::StringArray args(std::initializer_list<const char*> list)
{
    juce::StringArray a;
    for (const char* s : list)
        a.add(s);
    return a;
}
} // namespace

// A value may be the next argument or follow the first '='. "--set=key=E" is therefore split
// twice: first into --set and "key=E", then into the ID "key" and the value "E".
TEST(Options, ReadsEveryOptionInBothSpellings)
{
    auto o = parseOptions(
        args({"in.wav", "--set", "scale=Minor", "--set=key=E", "--set", "lvl1=-6.0 dB", "out.wav", "--block", "64",
              "--float", "--notes-csv=n.csv", "--save-preset", "s.preset", "--preset", "p.preset"}));
    ASSERT_TRUE(o.ok()) << o.error().message;
    EXPECT_EQ(o->input, "in.wav");
    EXPECT_EQ(o->output, "out.wav");
    // Fatal, because the lines below index three elements. The settings keep the order of the
    // command line.
    ASSERT_EQ(o->settings.size(), 3u);
    EXPECT_EQ(o->settings[0].id, "scale");
    EXPECT_EQ(o->settings[0].value, "Minor");
    EXPECT_EQ(o->settings[1].id, "key");
    EXPECT_EQ(o->settings[1].value, "E");
    EXPECT_EQ(o->settings[2].value, "-6.0 dB"); // a value starting with '-' is still a value
    EXPECT_EQ(o->blockSize, 64);
    EXPECT_TRUE(o->floatOutput);
    EXPECT_EQ(o->notesCsv, "n.csv");
    EXPECT_EQ(o->savePreset, "s.preset");
    EXPECT_EQ(o->preset, "p.preset");

    // "AUTO" and ".PNG" show that the keyword and the extension are matched without regard to
    // case, while the file name itself is kept as typed.
    auto more = parseOptions(args({"in.wav", "out.wav", "--key=AUTO", "--stems", "parts", "--plot=h.PNG"}));
    ASSERT_TRUE(more.ok()) << more.error().message;
    EXPECT_TRUE(more->autoKey);
    EXPECT_EQ(more->stemsFolder, "parts");
    EXPECT_EQ(more->plot, "h.PNG");

    // Detecting the key takes an input alone: no OUT is asked for, and the result doesn't count as
    // rendering.
    auto detect = parseOptions(args({"--detect-key", "in.wav"}));
    ASSERT_TRUE(detect.ok()) << detect.error().message;
    EXPECT_TRUE(detect->detectKey);
    EXPECT_EQ(detect->input, "in.wav");
    EXPECT_FALSE(detect->rendersAudio());
}

TEST(Options, DefaultsAndTheFormsWithoutAudio)
{
    auto plain = parseOptions(args({"in.wav", "out.WAV"}));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->blockSize, 512);
    EXPECT_FALSE(plain->floatOutput);
    EXPECT_TRUE(plain->rendersAudio());

    // Saving a preset is work enough without IN and OUT. The same --set without --save-preset is
    // refused in the table below.
    auto presetOnly = parseOptions(args({"--set", "scale=Minor", "--save-preset", "my.preset"}));
    ASSERT_TRUE(presetOnly.ok()) << presetOnly.error().message;
    EXPECT_FALSE(presetOnly->rendersAudio());

    // After a bare "--" nothing is an option any more, so names that begin with dashes can be
    // given.
    auto dashed = parseOptions(args({"--", "-in.wav", "--out.wav"}));
    ASSERT_TRUE(dashed.ok()) << dashed.error().message;
    EXPECT_EQ(dashed->input, "-in.wav");
    EXPECT_EQ(dashed->output, "--out.wav");

    EXPECT_TRUE(parseOptions(args({"--list-params"}))->listParams);
    EXPECT_TRUE(parseOptions(args({"--help"}))->help);
    EXPECT_TRUE(parseOptions(args({"in.wav", "--bogus", "--help"})).ok() == false); // an unknown option still fails
    // Both ends of the allowed range, 1 and 65536; their outer neighbours 0 and 65537 are refused
    // in the table below.
    EXPECT_TRUE(parseOptions(args({"--block", "1", "a.wav", "b.wav"})).ok());
    EXPECT_TRUE(parseOptions(args({"--block", "65536", "a.wav", "b.wav"})).ok());
}

TEST(Options, EveryMistakeIsAUsageErrorNamingIt)
{
    struct Case
    {
        // An initializer_list only refers to its elements. They live as long as the table because
        // it is initialised in place with braces; a list stored from a temporary elsewhere would
        // dangle.
        std::initializer_list<const char*> arguments;
        // Only a part of the message, so a row can leave out wording that another row with the
        // same rule already covers.
        const char* expected;
    };
    // Similar rows take different paths: "--block" at the end has no value at all, "--block=" has
    // an empty one and is a bad number. 99999999999 doesn't fit in 32 bits and must be refused,
    // not wrapped into range.
    const Case cases[] = {
        {{}, "missing IN and OUT"},
        {{"in.wav"}, "missing OUT after 'in.wav'"},
        {{"a.wav", "b.wav", "c.wav"}, "too many file names: 'c.wav'"},
        {{"in.wav", "out.wav", "--bogus"}, "unknown option '--bogus'"},
        {{"in.wav", "out.wav", "-x"}, "unknown option '-x'"},
        {{"in.wav", "out.wav", "--block"}, "--block needs a value"},
        {{"in.wav", "out.wav", "--block", "0"}, "bad --block '0': use a whole number from 1 to 65536"},
        {{"in.wav", "out.wav", "--block", "65537"}, "bad --block '65537'"},
        {{"in.wav", "out.wav", "--block", "-5"}, "bad --block '-5'"},
        {{"in.wav", "out.wav", "--block", "1.5"}, "bad --block '1.5'"},
        {{"in.wav", "out.wav", "--block", "99999999999"}, "bad --block"},
        {{"in.wav", "out.wav", "--block="}, "bad --block ''"},
        {{"in.wav", "out.wav", "--set", "scale"}, "--set needs ID=VALUE, got 'scale'"},
        {{"in.wav", "out.wav", "--set", "=Minor"}, "--set needs ID=VALUE"},
        {{"in.wav", "out.wav", "--preset", ""}, "--preset needs a file name"},
        {{"in.wav", "out.wav", "--preset", "a", "--preset", "b"}, "--preset given twice"},
        {{"in.wav", "out.wav", "--float=yes"}, "--float takes no value"},
        {{"--list-params", "in.wav", "out.wav"}, "--list-params takes no other arguments"},
        {{"--list-params", "--set", "scale=Minor"}, "--list-params takes no other arguments"},
        {{"in.wav", "out.aiff"}, "must be a .wav or .flac file"},
        {{"in.wav", "out"}, "must be a .wav or .flac file"},
        {{"", "out.wav"}, "empty file name"},
        {{"--notes-csv", "n.csv", "--save-preset", "p"}, "--notes-csv needs IN and OUT"},
        {{"--float", "--save-preset", "p"}, "--float needs IN and OUT"},
        {{"--block", "64", "--save-preset", "p"}, "--block needs IN and OUT"},
        {{"--set", "scale=Minor"}, "missing IN and OUT"},
        {{"--detect-key"}, "--detect-key needs IN"},
        {{"--detect-key", "in.wav", "--set", "key=E"}, "--detect-key takes no other options"},
        {{"in.wav", "out.wav", "--key", "auto", "--set", "scale=Dorian"}, "drop --set scale=... or --key auto"},
        {{"in.wav", "out.wav", "--key"}, "--key needs a value"},
        {{"--key", "auto", "--save-preset", "p"}, "--key auto needs IN and OUT"},
        {{"--stems", "dir", "--save-preset", "p"}, "--stems needs IN and OUT"},
        {{"in.wav", "out.wav", "--stems", ""}, "--stems needs a folder name"},
        {{"in.wav", "out.wav", "--plot", "p.svg"}, "--plot 'p.svg' must be a .png file"},
        {{"--list-params", "--plot", "p.png"}, "--list-params takes no other arguments"},
    };
    for (const auto& c : cases)
    {
        auto o = parseOptions(args(c.arguments));
        const auto shown = args(c.arguments).joinIntoString(" ");
        // Ends the whole test at the first row that is wrongly accepted, since there would be no
        // error to read below. The other checks let the remaining rows run.
        ASSERT_FALSE(o.ok()) << shown;
        EXPECT_EQ(o.error().status, 2) << shown;
        EXPECT_TRUE(o.error().message.contains(c.expected)) << shown << " -> " << o.error().message;
        EXPECT_TRUE(o.error().message.endsWith("(try --help)")) << shown;
        // The message has to stay on one line, even where it quotes the user's argument.
        EXPECT_FALSE(o.error().message.containsAnyOf("\r\n")) << shown;
    }
}
