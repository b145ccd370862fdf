#pragma once

#include <juce_core/juce_core.h>

namespace lume::cli
{
/** The whole command: parses `arguments` (without the program name), does
    the work, prints help, lists or a one-line error, and returns the exit
    status. JUCE must be initialised by the caller. */
int runCommandLine(const juce::StringArray& arguments);
} // namespace lume::cli
