#pragma once

#include "processor/HarmonizerProcessor.h"

namespace lume::test
{
/** The state block the processor gives a host saving its project. */
inline juce::MemoryBlock stateOf(HarmonizerProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace lume::test
