/*
 * Splits the mix into parts that can be rendered one by one, and manages the folder their files go
 * to. The parts follow from the processor's on/off parameters; each carries overrides that switch
 * the other parts off, and these are applied to a fresh copy of the processor, so the source keeps
 * its settings. The folder object remembers whether it made the folder, which decides what its
 * destructor may remove.
 */
#include "Stems.h"

#include "ParameterValues.h"

#include "processor/HarmonizerProcessor.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lume::cli
{
namespace
{
// The raw value is a float, so a switch counts as on above 0.5. The id must be one the tree holds,
// as the pointer is used directly.
bool isOn(HarmonizerProcessor& processor, const char* id)
{
    return processor.tree.getRawParameterValue(id)->load() > 0.5f;
}
} // namespace

std::vector<Stem> soundingStems(HarmonizerProcessor& processor)
{
    std::vector<Stem> stems;
    const bool bypassed = isOn(processor, "bypass");
    if (bypassed || isOn(processor, "dry"))
        stems.push_back({"dry.wav", {{"on1", 0.0f}, {"on2", 0.0f}}});
    if (!bypassed && isOn(processor, "on1"))
        stems.push_back({"voice1.wav", {{"dry", 0.0f}, {"on2", 0.0f}}});
    if (!bypassed && isOn(processor, "on2"))
        stems.push_back({"voice2.wav", {{"dry", 0.0f}, {"on1", 0.0f}}});
    return stems;
}

juce::String silentParts(HarmonizerProcessor& processor)
{
    // Bypass hides both voices whatever their switches say, so it is the only reason given.
    if (isOn(processor, "bypass"))
        return "bypass is on";
    juce::StringArray off;
    if (!isOn(processor, "dry"))
        off.add("dry is off");
    if (!isOn(processor, "on1"))
        off.add("voice 1 is off");
    if (!isOn(processor, "on2"))
        off.add("voice 2 is off");
    return off.joinIntoString(", ");
}

std::unique_ptr<HarmonizerProcessor> stemProcessor(HarmonizerProcessor& source, const Stem& stem, juce::int64 seed)
{
    auto processor = std::make_unique<HarmonizerProcessor>();
    juce::MemoryBlock state;
    source.getStateInformation(state);
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The overrides have to follow setStateInformation, which would otherwise put the source's
    // values back. An id that findParameter does not know is skipped.
    for (const auto& [id, value] : stem.overrides)
        if (auto parameter = findParameter(*processor, id); parameter.ok())
            setParameter(**parameter, value);
    processor->setRandomSeeds(seed);
    return processor;
}

Expected<std::unique_ptr<StemsFolder>> StemsFolder::open(const Path& folder, const juce::String& what)
{
    const auto prefix = "cannot write " + what + " to " + quoted(folder.typed) + ": ";
    if (folder.file.existsAsFile())
        return runtimeFailure(prefix + "it is a file, not a folder");
    bool created = false;
    if (!folder.file.isDirectory())
    {
        const auto parent = folder.file.getParentDirectory();
        if (!parent.isDirectory())
            return runtimeFailure(prefix + "folder " + quoted(parent.getFullPathName()) + " does not exist");
        // Creates one level only, which is why the parent was checked first. The mode is narrowed
        // by the user's umask.
        if (::mkdir(folder.file.getFullPathName().toRawUTF8(), 0777) != 0)
            return runtimeFailure(prefix + juce::String(std::strerror(errno)));
        created = true;
    }
    // Adding files to a folder takes both write and search permission.
    if (::access(folder.file.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return runtimeFailure(prefix + juce::String(std::strerror(errno)));
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<StemsFolder>(new StemsFolder(folder, created));
}

StemsFolder::~StemsFolder()
{
    // rmdir only removes an empty folder: never anything the user put there.
    if (createdHere && !kept)
        ::rmdir(where.file.getFullPathName().toRawUTF8());
}

Path StemsFolder::file(const juce::String& name) const
{
    // The typed path is extended alongside the real one so that messages show the name as the user
    // wrote it: "out" and "out/" both give "out/dry.wav".
    const auto typed = where.typed.endsWithChar('/') ? where.typed + name : where.typed + "/" + name;
    return {typed, where.file.getChildFile(name)};
}
} // namespace lume::cli
