/*
 * Turns the raw argument list into an Options value or a single usage error. Arguments are read
 * from left to right in parseOptions, which sorts them into flags, options with a value and file
 * names; applyValue judges a value on its own, and checkCombination then judges the whole set once
 * it is known. Both return an empty Outcome when all is well, and the first problem found ends the
 * parse. Input and output are filled in last, after the checks, from the list of file names
 * gathered on the way.
 */
#include "Options.h"

#include "processor/ParameterTable.h"

namespace lume::cli
{
namespace
{
// An option's place in these two lists decides how it is parsed: a name here consumes a value, a
// name in flagOptions refuses one. A new name here also needs a branch in applyValue, and a new
// flag needs its own line in parseOptions, or it is accepted without effect.
const char* const valueOptions[] = {"--set",       "--preset", "--save-preset", "--block",
                                    "--notes-csv", "--key",    "--stems",       "--plot"};
const char* const flagOptions[] = {"--help", "--list-params", "--float", "--detect-key"};

// The match is exact and case-sensitive, so --Float is unknown. The list is a generic parameter so
// that arrays of different lengths keep their array type and work in the range loop.
bool isOneOf(const juce::String& name, const auto& list)
{
    for (const char* option : list)
        if (name == option)
            return true;
    return false;
}

Failure tryHelp(const juce::String& message)
{
    return usageError(message + " (try --help)");
}

// Checks one option's value without regard to the others and stores it. The name must already have
// been found in valueOptions, because the last branch takes whatever is left without testing it.
Outcome applyValue(Options& options, const juce::String& name, const juce::String& value)
{
    if (name == "--set")
    {
        // Only the first '=' splits, so a value may contain more of them. With no '=' the index is
        // -1, substring gives an empty ID and the test below reports it. The ID is trimmed, but
        // the value is kept as typed: " key =E" gives "key" and "E".
        const int equals = value.indexOfChar('=');
        const auto id = value.substring(0, equals).trim();
        if (equals < 0 || id.isEmpty())
            return tryHelp("--set needs ID=VALUE, got " + quoted(value));
        // Settings are appended, not replaced, so a repeated ID stays in the list twice, in the
        // order typed.
        options.settings.push_back({id, value.substring(equals + 1)});
        return {};
    }
    if (name == "--block")
    {
        // The order of these tests matters: digits only rules out signs and decimals, and at most
        // six characters keeps getIntValue from overflowing before the range is compared. "000512"
        // passes as 512, while "65537" fails on the upper limit. A repeated --block replaces the
        // earlier one.
        const auto text = value.trim();
        if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 6 || text.getIntValue() < 1 ||
            text.getIntValue() > Options::maxBlockSize)
            return tryHelp("bad --block " + quoted(value) + ": use a whole number from 1 to " +
                           juce::String(Options::maxBlockSize));
        options.blockSize = text.getIntValue();
        return {};
    }
    if (name == "--key")
    {
        // Something like --key Minor is taken as an attempt to set the key by hand, so the message
        // builds the matching --set from the typed text, or from "E" when it is blank.
        if (!value.trim().equalsIgnoreCase("auto"))
            return tryHelp("bad --key " + quoted(value) +
                           ": only 'auto' is accepted; set a key by hand with --set key=" +
                           (value.trim().isEmpty() ? juce::String("E") : value.trim()));
        options.autoKey = true;
        return {};
    }
    // The options that reach this point store a path, and an empty string in Options means "not
    // given". Without this test, --plot= would be dropped silently instead of reported.
    if (value.isEmpty())
        return tryHelp(name + (name == "--stems" ? " needs a folder name" : " needs a file name"));
    // The path is used only for its extension, compared without regard to case, so "a.PNG" passes.
    // createFileWithoutCheckingPath is used because the ordinary File constructor expects an
    // absolute path.
    if (name == "--plot" &&
        !juce::File::createFileWithoutCheckingPath(value).getFileExtension().equalsIgnoreCase(".png"))
        return tryHelp("--plot " + quoted(value) + " must be a .png file");
    // A reference to the member, so that one duplicate test and one assignment serve all five path
    // options. The final arm is --notes-csv by elimination; a new path option needs its own arm or
    // it would land in notesCsv.
    auto& target = name == "--preset"        ? options.preset
                   : name == "--save-preset" ? options.savePreset
                   : name == "--stems"       ? options.stemsFolder
                   : name == "--plot"        ? options.plot
                                             : options.notesCsv;
    if (target.isNotEmpty())
        return tryHelp(name + " given twice");
    target = value;
    return {};
}

// Rules that depend on several arguments at once, checked from the most exclusive mode to the
// least. --list-params and --detect-key return from their own branches, so the code after them
// deals only with rendering or saving a preset.
Outcome checkCombination(const Options& options, const juce::StringArray& positional)
{
    // Tested before the modes, so below this point there are zero, one or two file names.
    if (positional.size() > 2)
        return tryHelp("too many file names: " + quoted(positional[2]) + " (expected IN OUT)");
    if (options.listParams)
    {
        if (!positional.isEmpty() || !options.settings.empty() || options.preset.isNotEmpty() ||
            options.savePreset.isNotEmpty() || options.notesCsv.isNotEmpty() || options.floatOutput ||
            options.autoKey || options.detectKey || options.stemsFolder.isNotEmpty() || options.plot.isNotEmpty())
            return tryHelp("--list-params takes no other arguments");
        return {};
    }
    if (options.detectKey)
    {
        // The only mode in which a single file name is complete, which is why it must be settled
        // before the "missing OUT" test further down.
        if (positional.size() != 1)
            return tryHelp(positional.isEmpty() ? "--detect-key needs IN" : "--detect-key takes IN alone, not OUT");
        if (!options.settings.empty() || options.preset.isNotEmpty() || options.savePreset.isNotEmpty() ||
            options.notesCsv.isNotEmpty() || options.floatOutput || options.autoKey ||
            options.stemsFolder.isNotEmpty() || options.plot.isNotEmpty())
            return tryHelp("--detect-key takes no other options: it only prints the key of IN");
        return {};
    }
    if (positional.size() == 1)
        return tryHelp("missing OUT after " + quoted(positional[0]));
    // With one name ruled out above, this is the run without audio. Saving a preset is then the
    // only work left, and the options refused here need a render or an input to analyse.
    if (positional.isEmpty())
    {
        if (options.savePreset.isEmpty())
            return tryHelp("missing IN and OUT");
        if (options.notesCsv.isNotEmpty())
            return tryHelp("--notes-csv needs IN and OUT");
        if (options.floatOutput)
            return tryHelp("--float needs IN and OUT");
        if (options.autoKey)
            return tryHelp("--key auto needs IN and OUT (--detect-key IN only prints the key)");
        if (options.stemsFolder.isNotEmpty())
            return tryHelp("--stems needs IN and OUT");
        if (options.plot.isNotEmpty())
            return tryHelp("--plot needs IN and OUT");
    }
    // The detected key would silently override a key set by hand, or the
    // other way round; neither guess is safe, so the user picks one.
    if (options.autoKey)
        for (const auto& setting : options.settings)
            if (setting.id == parameterId(Param::key) || setting.id == parameterId(Param::scale))
                return tryHelp("--key auto chooses key and scale itself; drop --set " + setting.id +
                               "=... or --key auto");
    // An empty argument does not start with '-', so parseOptions files it as a name. It has to be
    // refused because rendersAudio() reads an empty output as "no audio wanted".
    for (const auto& name : positional)
        if (name.isEmpty())
            return tryHelp("empty file name");
    if (positional.size() == 2)
    {
        const auto out = juce::File::createFileWithoutCheckingPath(positional[1]);
        // The extension test ignores case and looks at the name alone, so "Mix.WAV" is accepted
        // whether or not such a file exists.
        if (!out.hasFileExtension("wav;wave;flac"))
            return tryHelp("OUT " + quoted(positional[1]) + " must be a .wav or .flac file");
        if (options.floatOutput && out.hasFileExtension("flac"))
            return tryHelp("--float needs a .wav OUT: FLAC holds 24-bit integer samples");
    }
    return {};
}
} // namespace

Expected<Options> parseOptions(const juce::StringArray& arguments)
{
    Options options;
    juce::StringArray positional;
    // Options::blockSize has a default, so its value cannot show whether --block was typed; this
    // flag remembers it for the check after the loop.
    bool blockGiven = false;
    bool onlyFiles = false;
    // An index loop, because an option written apart from its value takes the next argument and
    // moves i past it.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-" counts as a file name, and after "--" so does everything else, which lets a
        // name such as "-take.wav" through.
        if (onlyFiles || !argument.startsWithChar('-') || argument == "-")
        {
            positional.add(argument);
            continue;
        }
        if (argument == "--")
        {
            onlyFiles = true;
            continue;
        }
        // The argument starts with '-', so '=' is either absent (-1) or at index 1 or later.
        // Splitting at the first one turns --set=key=E into the name --set and the value key=E.
        const int equals = argument.indexOfChar('=');
        const auto name = equals > 0 ? argument.substring(0, equals) : argument;
        if (isOneOf(name, flagOptions))
        {
            if (equals > 0)
                return tryHelp(name + " takes no value");
            // Or-ing keeps a flag set by an earlier argument; plain assignment would clear it when
            // the next flag is read.
            options.help |= name == "--help";
            options.listParams |= name == "--list-params";
            options.floatOutput |= name == "--float";
            options.detectKey |= name == "--detect-key";
            continue;
        }
        if (!isOneOf(name, valueOptions))
            return tryHelp("unknown option " + quoted(argument));
        // An empty value after '=' is kept apart from a missing one: --plot= goes on to
        // applyValue, while a final --plot stops here. A value in the next argument is taken as it
        // is, even if it starts with a dash.
        juce::String value;
        if (equals > 0)
            value = argument.substring(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return tryHelp(name + " needs a value");
        blockGiven |= name == "--block";
        if (auto problem = applyValue(options, name, value))
            return *problem;
    }
    // Help wins over bad combinations and missing files, but not over an error met in the loop:
    // --help --bogus still reports the unknown option.
    if (options.help)
        return options;
    if (auto problem = checkCombination(options, positional))
        return *problem;
    if (blockGiven && positional.isEmpty())
        return tryHelp("--block needs IN and OUT");
    // One name can only mean --detect-key here, so output stays empty and rendersAudio() is false.
    if (!positional.isEmpty())
        options.input = positional[0];
    if (positional.size() == 2)
        options.output = positional[1];
    return options;
}

// The numbers in this text are typed by hand. The block limit and default must be kept in step
// with Options, and the picture's size with plotWidth() and plotHeight.
juce::String helpText()
{
    return R"(Usage: lume-harmonize IN OUT [options]
       lume-harmonize [--preset FILE] [--set ID=VALUE ...] --save-preset FILE
       lume-harmonize --detect-key IN
       lume-harmonize --list-params | --help

Runs the Lume Harmonizer plug-in over an audio file as a host would and
writes its stereo output. IN is a mono or stereo WAV, AIFF, FLAC, Ogg
Vorbis or MP3 file at any sample rate. OUT is a WAV file, or a 24-bit FLAC
file when its name ends in .flac, as long as IN plus the plug-in's tail,
lined up with IN: the plug-in's latency is compensated. OUT is written under a
temporary name in its folder and renamed into place when complete; IN is
never written. Humanize draws from fixed random seeds, so the same command
writes the same file.

Options:
  --set ID=VALUE      set a parameter, after --preset; repeatable. VALUE is
                      the parameter's own text ("Minor", "E", "+3rd", "On",
                      "-6.0 dB") or a number in its units: a choice's index
                      from 0, semitones, dB or %. Floats snap to their step.
  --preset FILE       start from a preset: a .vstpreset saved by a VST3
                      host or by --save-preset, or the plug-in's bare saved
                      state as hosts store it.
  --save-preset FILE  save the settings, after --preset and --set, as a
                      preset: a .vstpreset when FILE ends in .vstpreset, an
                      LV2 preset bundle (a folder, its name the preset's
                      label) when it ends in .lv2, else the bare state.
                      Without IN and OUT only the preset is written.
  --block N           hand the plug-in blocks of N samples, 1 to 65536
                      (default 512), as a host set to that buffer size
                      would. OUT is the same at every block size.
  --float             write 32-bit floating-point samples (default 24-bit);
                      WAV only.
  --notes-csv FILE    write the tracked note as CSV: a header "time_s,note",
                      then one row per pitch analysis (about every 10 ms of
                      IN, none in the tail): the time in IN at which the
                      analysis ran, in seconds, and the held MIDI note, or -1
                      for none. Blocks are split at the analyses to read the
                      note there; OUT does not change.
  --key auto          find the key and scale of IN from its sung notes and
                      render with them; prints a line like key: E minor
                      (confidence 0.82) and the settings used. With too few
                      notes (under 3 s held, or no clear key) it warns and
                      keeps the key and scale of the preset or the
                      defaults. --save-preset saves the key found. Cannot be
                      combined with --set key=... or --set scale=...:
                      choose one.
  --detect-key        with IN alone: only print the key line, write
                      nothing; exit status 3 when no key can be told.
  --stems DIR         also write dry.wav, voice1.wav and voice2.wav into DIR
                      (created if missing, its parent must exist): each part
                      stereo with its level, pan and the output gain, as long
                      as OUT and lined up with it. They add up to OUT: every
                      render uses the same fixed random seeds. A part
                      that is off (or a voice under bypass) gets no file;
                      the files written are listed on stdout.
  --plot FILE.png     draw the render: the tracked note and both voices'
                      pitches over time on a keyboard with the scale's notes
                      marked, 100 px per second (800 to 4000) by 480 px.
  --list-params       list the parameters: ID, name, default and values.
  --help              show this text.

Options may also be written --option=VALUE; "--" ends the options.
On a terminal a progress bar appears on stderr when the work takes more than
a moment. Outputs (OUT, --save-preset, --notes-csv, --stems, --plot) are
put in place only once all of them are complete, so a run that fails or is
interrupted leaves existing files as they were and no partial ones.

Exit status:
  0  success
  1  a file could not be read or written (IN missing, unreadable, damaged
     or not a mono/stereo file of a format above, a bad preset file, an
     unwritable destination, OUT naming IN)
  2  a bad command line: an unknown option, a missing or bad argument, an
     unknown parameter or a bad value
  3  --detect-key: too few held notes, or no clear key
)";
}
} // namespace lume::cli
