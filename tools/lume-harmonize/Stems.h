#pragma once

#include "Failure.h"
#include "Files.h"

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

class HarmonizerProcessor;

namespace lume::cli
{
/** One part of the mix as a file of its own: the parameter values (in their
    own units) under which the processor renders only that part. Everything
    else, pan, level and output gain included, stays as the user set it. */
struct Stem
{
    juce::String fileName;
    std::vector<std::pair<Param, float>> overrides;
};

/** The parts that sound with the processor's settings: dry.wav when the dry
    signal is on (or bypass is, which leaves only the dry signal), and
    voice1.wav, voice2.wav for each voice that is on, unless bypassed. */
std::vector<Stem> soundingStems(HarmonizerProcessor& processor);

/** The voices' names for a message: "voice 2 is off", empty when all sound. */
juce::String silentParts(HarmonizerProcessor& processor);

/** A new processor in the state of `source` with the stem's overrides and the
    random seeds `seed`. Both shifters and the humanize drift run whether a
    voice sounds or not, so with the same seeds every part renders exactly as
    it does inside the full mix. */
std::unique_ptr<HarmonizerProcessor> stemProcessor(HarmonizerProcessor& source, const Stem& stem, juce::int64 seed);

/** The random seeds of every render: the same command writes the same file,
    whatever --block or --notes-csv say, and the stems add up to OUT. */
constexpr juce::int64 renderSeed = 0x4c756d65;

/** An output folder (the stems', an LV2 preset bundle), created when it does
    not exist yet (its parent must); a folder it created is removed again
    unless keep() is called, so a failed run leaves nothing behind. `what`
    names the output in messages. */
class StemsFolder
{
public:
    static Expected<std::unique_ptr<StemsFolder>> open(const Path& folder, const juce::String& what = "stems");
    ~StemsFolder();

    Path file(const juce::String& name) const;
    void keep() noexcept { kept = true; }

private:
    StemsFolder(Path folder, bool created) : where(std::move(folder)), createdHere(created) {}

    Path where;
    bool createdHere;
    bool kept = false;

    JUCE_DECLARE_NON_COPYABLE(StemsFolder)
};
} // namespace lume::cli
