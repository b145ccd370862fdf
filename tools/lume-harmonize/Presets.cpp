/*
 * Carries the plug-in's state between preset files and the processor. A load checks the name,
 * readability and size, reads the file, unpacks a .vstpreset and parses the state;
 * setStateInformation comes last, so every earlier return leaves the processor as it was. Saving
 * simply asks the processor for its block.
 */
#include "Presets.h"

#include "PresetFormats.h"
#include "processor/StateText.h"

namespace lume::cli
{
namespace
{
// Far above any real state block (about 1 KB), low enough that a wrong file
// name is not read into memory whole.
constexpr juce::int64 largestPreset = 1 << 20;
} // namespace

Outcome loadPreset(juce::AudioProcessor& processor, const Path& preset, const juce::String& rootTag)
{
    const auto prefix = "cannot read preset " + quoted(preset.typed) + ": ";
    const auto format = presetFormatOf(preset.typed);
    // Only an existing folder gets this message; a plain file whose name ends in .lv2 goes on and
    // is tried as a bare state block.
    if (format == PresetFormat::lv2Bundle && preset.file.isDirectory())
        return runtimeFailure(prefix + "an LV2 preset bundle, which LV2 hosts load; the tool reads .vstpreset "
                                       "files and saved states");
    if (auto problem = checkReadable(preset, "preset"))
        return problem;
    if (preset.file.getSize() > largestPreset)
        return runtimeFailure(prefix + "too large to be a preset");

    juce::MemoryBlock block;
    if (!preset.file.loadFileAsData(block))
        return runtimeFailure(prefix + "read failed");
    if (format == PresetFormat::vst3)
    {
        auto contents = fromVst3Preset(block);
        if (contents.problem.isNotEmpty())
            return runtimeFailure(prefix + contents.problem);
        block = std::move(contents.stateBlock);
    }
    // Fits an int: the file was limited to 1 MiB above, and unpacking only makes the block
    // shorter.
    const int size = static_cast<int>(block.getSize());
    const auto xml = readStateXml(block.getData(), size);
    if (xml == nullptr)
        return runtimeFailure(prefix + "not a plug-in state block");
    if (!xml->getTagName().equalsIgnoreCase(rootTag))
        return runtimeFailure(prefix + "a state of " + quoted(xml->getTagName()) + ", not of " + quoted(rootTag));
    processor.setStateInformation(block.getData(), size);
    return {};
}

juce::MemoryBlock presetBytes(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace lume::cli
