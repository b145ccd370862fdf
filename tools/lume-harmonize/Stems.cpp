/*
 * Splits a mix into separately renderable parts and manages the folder they are written to. Which
 * parts exist is read from the live parameter values, and each part is described by the switches
 * to turn off rather than by the signal to keep. A fresh processor then takes over the source's
 * whole state and applies those switches. The folder object remembers whether it made the
 * directory, which decides if its destructor may remove it.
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
bool isOn(HarmonizerProcessor& processor, Param p)
{
    return rawValue(processor.tree, p)->load() > 0.5f;
}
} // namespace

std::vector<Stem> soundingStems(HarmonizerProcessor& processor)
{
    std::vector<Stem> stems;
    const auto on1 = voiceParams[0].on, on2 = voiceParams[1].on;
    const bool bypassed = isOn(processor, Param::bypass);
    // Bypass yields dry.wav even with the dry switch off, and suppresses both voice stems below.
    if (bypassed || isOn(processor, Param::dry))
        stems.push_back({"dry.wav", {{on1, 0.0f}, {on2, 0.0f}}});
    if (!bypassed && isOn(processor, on1))
        stems.push_back({"voice1.wav", {{Param::dry, 0.0f}, {on2, 0.0f}}});
    if (!bypassed && isOn(processor, on2))
        stems.push_back({"voice2.wav", {{Param::dry, 0.0f}, {on1, 0.0f}}});
    return stems;
}

juce::String silentParts(HarmonizerProcessor& processor)
{
    // Bypass makes the individual switches irrelevant, so it is reported alone.
    if (isOn(processor, Param::bypass))
        return "bypass is on";
    juce::StringArray off;
    if (!isOn(processor, Param::dry))
        off.add("dry is off");
    if (!isOn(processor, voiceParams[0].on))
        off.add("voice 1 is off");
    if (!isOn(processor, voiceParams[1].on))
        off.add("voice 2 is off");
    return off.joinIntoString(", ");
}

std::unique_ptr<HarmonizerProcessor> stemProcessor(HarmonizerProcessor& source, const Stem& stem, juce::int64 seed)
{
    auto processor = std::make_unique<HarmonizerProcessor>();
    juce::MemoryBlock state;
    source.getStateInformation(state);
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // Overrides must follow the state restore, which would otherwise put the source's values back.
    for (const auto& [p, value] : stem.overrides)
        setParameter(*parameterOf(processor->tree, p), value);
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
        // Creates one level only, hence the parent check above. The error text has to be built
        // before another call can change errno.
        if (::mkdir(folder.file.getFullPathName().toRawUTF8(), 0777) != 0)
            return runtimeFailure(prefix + juce::String(std::strerror(errno)));
        created = true;
    }
    // Adding files to a directory needs both write and search permission.
    if (::access(folder.file.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return runtimeFailure(prefix + juce::String(std::strerror(errno)));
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
    // Keeps the user's own spelling for messages: "out" and "out/" both give "out/dry.wav".
    const auto typed = where.typed.endsWithChar('/') ? where.typed + name : where.typed + "/" + name;
    return {typed, where.file.getChildFile(name)};
}
} // namespace lume::cli
