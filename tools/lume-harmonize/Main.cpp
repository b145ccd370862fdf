#include "Files.h"
#include "Harmonize.h"

#include <juce_events/juce_events.h>

int main(int argc, char* argv[])
{
    lume::cli::installSignalHandlers();
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String(juce::CharPointer_UTF8(argv[i])));

    // The parameter tree and its listeners expect a message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return lume::cli::runCommandLine(arguments);
}
