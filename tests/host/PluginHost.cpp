/*
 * Finds the built or installed harmonizer through JUCE's VST3 and LV2 hosting and creates test
 * instances of it. One shared Formats object holds the format manager and the descriptions already
 * found; createInstance asks description, which scans on the first request for a format and
 * answers from the cache afterwards. Lookup failures are reported as GoogleTest failures, and
 * callers get an empty description or a null instance. Parameters are found by the ID each format
 * gives them in the host.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace lume::host
{
namespace
{
constexpr const char* lv2Uri = "urn:lume-audio:harmonizer";

struct Formats
{
    juce::AudioPluginFormatManager manager;
    std::map<Format, juce::PluginDescription> found;

    Formats()
    {
        manager.addFormat(new juce::VST3PluginFormat());
        manager.addFormat(new juce::LV2PluginFormat());
    }

    // The match is by name, so formatName must return exactly what JUCE's formats call themselves;
    // a mismatch aborts the run.
    juce::AudioPluginFormat& format(Format f)
    {
        const juce::String wanted = formatName(f);
        for (auto* candidate : manager.getFormats())
            if (candidate->getName() == wanted)
                return *candidate;
        std::abort();
    }
};

// Built on first use, which lets main set HOME and start JUCE beforehand. After a reset, the next
// call builds a new, empty set.
std::unique_ptr<Formats>& formats()
{
    static std::unique_ptr<Formats> instance;
    if (instance == nullptr)
        instance = std::make_unique<Formats>();
    return instance;
}

// The build's bundles, or installed ones named by the environment.
juce::String fromEnvironment(const char* name, const char* fallback)
{
    // A variable set to an empty string counts as unset.
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? juce::String(value) : juce::String(fallback);
}

juce::String bundlePath(Format format)
{
    return format == Format::vst3 ? fromEnvironment("LUME_HOST_VST3_BUNDLE", LUME_VST3_BUNDLE)
                                  : fromEnvironment("LUME_HOST_LV2_BUNDLE", LUME_LV2_BUNDLE);
}
} // namespace

juce::File presetFolder(Format format)
{
    return format == Format::vst3 ? juce::File(fromEnvironment("LUME_HOST_VST3_PRESETS", LUME_PRESETS_DIR "/vst3"))
                                  : juce::File(fromEnvironment("LUME_HOST_LV2_PRESETS", LUME_PRESETS_DIR "/lv2"));
}

const char* formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

// The reference points into the shared map: later insertions leave it valid, unloadFormats does
// not.
const juce::PluginDescription& description(Format format)
{
    auto& all = *formats();
    if (auto it = all.found.find(format); it != all.found.end())
        return it->second;

    // A host's scan: list what the folder holds, then describe each find.
    auto& f = all.format(format);
    const auto folder = juce::File(bundlePath(format)).getParentDirectory();
    // JUCE identifies a VST3 by its bundle path but an LV2 by its URI, so the scan's results are
    // compared with different strings.
    const auto wanted = format == Format::vst3 ? bundlePath(format) : juce::String(lv2Uri);
    // The LV2 host's world also holds the factory preset bundles, as a host's does when
    // they are installed beside the plug-in.
    juce::FileSearchPath searchPath(folder.getFullPathName());
    if (format == Format::lv2)
        searchPath.add(presetFolder(format));
    const auto found = f.searchPathsForPlugins(searchPath, false, false);
    juce::PluginDescription result;
    if (!found.contains(wanted))
    {
        ADD_FAILURE() << formatName(format) << " scan of " << folder.getFullPathName() << " did not find " << wanted
                      << "; found: " << found.joinIntoString(", ");
        // The empty result is cached too, so later calls neither rescan nor report the failure
        // again.
        return all.found[format] = result;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    f.findAllTypesForFile(types, wanted);
    if (types.size() == 1)
        result = *types[0];
    else
        ADD_FAILURE() << formatName(format) << ": " << wanted << " holds " << types.size() << " plug-ins, expected one";
    return all.found[format] = result;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(Format format, double sampleRate, int blockSize)
{
    const auto& desc = description(format);
    // An empty name marks a failed lookup, which description has already reported.
    if (desc.name.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = formats()->manager.createPluginInstance(desc, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << formatName(format) << " instance could not be created: " << error;
    return instance;
}

juce::String hostParameterId(Format format, const juce::String& id)
{
    if (format == Format::vst3)
        return juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id, true));
    // For example, "lvl1" becomes "des:urn:lume-audio:harmonizer:lvl1".
    return juce::String("des:") + lv2Uri + ":" + id;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, Format format, const juce::String& id)
{
    const auto wanted = hostParameterId(format, id);
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            if (hosted->getParameterID() == wanted)
                return p;
    return nullptr;
}

// Must run while JUCE is still initialised, and after the last use of any description reference.
void unloadFormats()
{
    formats().reset();
}
} // namespace lume::host
