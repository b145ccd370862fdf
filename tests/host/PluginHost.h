#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lume::host
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName(Format format);

/** Where the factory presets of `format` are: the build's, or installed ones
    (LUME_HOST_VST3_PRESETS, LUME_HOST_LV2_PRESETS). */
juce::File presetFolder(Format format);

/** What the host's plug-in scan found in the built bundle of `format`, or in
    the installed one the environment names (LUME_HOST_VST3_BUNDLE,
    LUME_HOST_LV2_BUNDLE). */
const juce::PluginDescription& description(Format format);

/** A fresh instance of the built plug-in, loaded through JUCE's hosting code
    as a DAW would load it. Fails the current test (and returns null) when the
    bundle cannot be scanned or instantiated. */
std::unique_ptr<juce::AudioPluginInstance> createInstance(Format format, double sampleRate = 48000.0,
                                                          int blockSize = 512);

/** The ID under which `format` shows the host the parameter whose own ID is
    `id`: what a host stores in its projects and automation. */
juce::String hostParameterId(Format format, const juce::String& id);

/** The instance's parameter whose own ID is `id`, or null. */
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, Format format,
                                             const juce::String& id);

/** Lets the formats' plug-in libraries go while JUCE is still initialised. */
void unloadFormats();
} // namespace lume::host
