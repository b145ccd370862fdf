#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace lume::test
{
/** A command line as the tool's parser receives it. */
inline juce::StringArray args(std::initializer_list<const char*> list)
{
    juce::StringArray a;
    for (const char* s : list)
        a.add(s);
    return a;
}
} // namespace lume::test
