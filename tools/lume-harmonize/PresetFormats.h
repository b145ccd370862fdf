#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace lume::cli
{
/** How a preset is stored, chosen by the file name the user gives: a VST3
    host's .vstpreset, an LV2 preset bundle (a folder ending in .lv2), or the
    bare state block any other name holds. */
enum class PresetFormat
{
    stateBlock,
    vst3,
    lv2Bundle
};

PresetFormat presetFormatOf(const juce::String& typedName);

/** The state block in a .vstpreset as the plug-in's VST3 build writes its
    component state, so a host loads the file into it like one it saved. */
juce::MemoryBlock toVst3Preset(const juce::MemoryBlock& stateBlock);

/** The plug-in's state block inside a .vstpreset, or why there is none: the
    reason reads after "cannot read preset 'x': ". */
struct Vst3PresetContents
{
    juce::MemoryBlock stateBlock;
    juce::String problem; // empty when stateBlock holds the state
};
Vst3PresetContents fromVst3Preset(const juce::MemoryBlock& file);

/** The two files of an LV2 preset bundle: the manifest that points a host at
    the preset, and the preset with its label and the plug-in's state. */
struct Lv2PresetBundle
{
    static constexpr const char* manifestName = "manifest.ttl";
    static constexpr const char* presetName = "preset.ttl";

    juce::String manifest, preset;
};

/** `label` is what a host lists; the preset's URI is made from `bundleName`
    (the folder's name without .lv2), which is unique in a host's search path. */
Lv2PresetBundle toLv2PresetBundle(const juce::MemoryBlock& stateBlock, const juce::String& label,
                                  const juce::String& bundleName);
} // namespace lume::cli
