// Any bytes given to setStateInformation, as a host restoring a damaged project or preset
// would: no crash, no read out of bounds (the sanitizers watch), every parameter stays a
// finite value in range, and the settings change only when the bytes are a state of ours.
// A state that was taken in must come back out the same when saved and loaded again.

#include "ProcessorState.h"
#include "processor/HarmonizerProcessor.h"
#include "processor/StateText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

using lume::test::stateOf;

namespace
{
// Kept for the life of the process: destroyed among the statics at exit, after JUCE's own,
// they would touch JUCE's freed shutdown listeners.
juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;
HarmonizerProcessor* processor = nullptr;
juce::MemoryBlock startingState;
std::vector<float> startingValues;

// Settings away from the defaults, so that a state falling back to defaults shows.
void setStartingSettings(HarmonizerProcessor& p)
{
    const std::pair<const char*, float> settings[] = {{"bypass", 1.0f},   {"int1", 0.3f}, {"key", 0.5f},
                                                      {"humanize", 0.9f}, {"out", 0.2f},  {"dry", 0.0f}};
    for (const auto& [id, value] : settings)
        p.tree.getParameter(id)->setValueNotifyingHost(value);
}

std::vector<float> values(HarmonizerProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back(parameter->getValue());
    return v;
}

bool isOurState(const std::uint8_t* data, std::size_t size)
{
    const auto xml = readStateXml(data, static_cast<int>(size));
    return xml != nullptr && xml->getTagName().equalsIgnoreCase("LumeHarmonizer");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juceRunning = new juce::ScopedJuceInitialiser_GUI();
    processor = new HarmonizerProcessor();
    setStartingSettings(*processor);
    startingState = stateOf(*processor);
    startingValues = values(*processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return -1;
    processor->setStateInformation(startingState.getData(), static_cast<int>(startingState.getSize()));
    // Copied, so that a read past the end lands outside the allocation, where it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    processor->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));

    for (auto* parameter : processor->getParameters())
    {
        const float value = parameter->getValue();
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            __builtin_trap(); // a parameter left outside its range
    }
    const auto after = values(*processor);
    if (after != startingValues)
    {
        if (!isOurState(bytes.data(), bytes.size()))
            __builtin_trap(); // settings changed by bytes that are not our state
        // Saved and loaded again, the settings stay. (The saved bytes may differ: the tree
        // keeps the loaded state's order and leaves values it never set unwritten.)
        const auto saved = stateOf(*processor);
        processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        if (values(*processor) != after)
            __builtin_trap(); // a taken-in state does not survive saving and loading
    }
    return 0;
}
