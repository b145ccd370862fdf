#pragma once

#include "Failure.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace lume::cli
{
/** What the command line asks for, before any file is touched. */
struct Options
{
    struct Setting
    {
        juce::String id, value;
    };

    bool help = false;
    bool listParams = false;
    juce::String input, output;      // both empty when no audio is rendered
    std::vector<Setting> settings;   // --set, in command-line order
    juce::String preset, savePreset; // empty when not given
    juce::String notesCsv;           // empty when not given
    juce::String stemsFolder;        // --stems, empty when not given
    juce::String plot;               // --plot, empty when not given
    bool autoKey = false;            // --key auto
    bool detectKey = false;          // --detect-key: print the key of IN, render nothing
    int blockSize = 512;
    bool floatOutput = false;

    static constexpr int maxBlockSize = 65536;

    bool rendersAudio() const { return output.isNotEmpty(); }
};

/** Reads the arguments that follow the program name. Every problem is a usage
    error (exit status 2) whose message names the offending argument. */
Expected<Options> parseOptions(const juce::StringArray& arguments);

/** The text --help prints. */
juce::String helpText();
} // namespace lume::cli
