#include "processor/HarmonizerProcessor.h"

// JUCE's format wrappers create each plug-in instance through this hook.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmonizerProcessor();
}
