#pragma once

#include "Failure.h"

#include <juce_core/juce_core.h>

namespace lume::cli
{
/** Everything the tool tells the user goes through these, one line each:
    results on stdout, warnings and errors on stderr after the program's
    name, so scripts can read stdout and people can read both. */
void say(const juce::String& line);

/** "lume-harmonize: warning: ..." on stderr; the run goes on. */
void warn(const juce::String& message);

/** "lume-harmonize: ..." on stderr; returns the failure's exit status. */
int report(const Failure& failure);

/** Text that is already laid out in lines (help, the parameter list), as is, on stdout. */
void print(const juce::String& text);
} // namespace lume::cli
