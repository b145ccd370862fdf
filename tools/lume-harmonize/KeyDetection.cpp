/*
 * Turns the notes tracked in a recording into a key, either to set up a render or just to report
 * it. Both paths go from reader to held notes to a finding, and pass a tracking failure straight
 * back. They part when no key fits: the render goes on, the report fails.
 */
#include "KeyDetection.h"

#include "AudioFiles.h"
#include "Files.h"
#include "HeldNotes.h"
#include "KeyFinder.h"
#include "Messages.h"
#include "ParameterValues.h"
#include "processor/HarmonizerProcessor.h"

namespace lume::cli
{
namespace
{
juce::String valueOf(HarmonizerProcessor& processor, Param p)
{
    return parameterOf(processor.tree, p)->getCurrentValueAsText();
}

juce::String keyLine(const KeyEstimate& estimate)
{
    return "key: " + keyText(estimate.key, estimate.scale) + " (confidence " + juce::String(estimate.confidence, 2) +
           ")";
}
} // namespace

Outcome applyDetectedKey(HarmonizerProcessor& processor, const juce::String& input, juce::AudioFormatReader& reader)
{
    auto notes = trackHeldNotes(reader);
    if (!notes.ok())
        return notes.error();
    const auto finding = findKeyOf(*notes);
    if (!finding.estimate)
    {
        // Still a success: the parameters have not been touched yet, so the values quoted are
        // those the render will use.
        warn("no key detected in " + quoted(input) + ": " + finding.problem + "; keeping key " +
             valueOf(processor, Param::key) + ", scale " + valueOf(processor, Param::scale));
        return {};
    }
    const auto& estimate = *finding.estimate;
    // The estimate's indices are the parameters' own choice indices: E minor is key 4, scale 2,
    // set as 4.0 and 2.0.
    for (const auto& [p, value] : {std::pair{Param::key, estimate.key}, std::pair{Param::scale, estimate.scale}})
        setParameter(*parameterOf(processor.tree, p), static_cast<float>(value));
    say(keyLine(estimate));
    // Read back from the parameters, not the estimate, so it shows what was really set.
    say("rendering with key=" + valueOf(processor, Param::key) + " scale=" + valueOf(processor, Param::scale));
    return {};
}

Outcome detectKeyOnly(const juce::String& input)
{
    auto reader = openInput(Path::fromArgument(input));
    if (!reader.ok())
        return reader.error();
    // The first star unwraps the Expected, valid only after the ok() check; the second
    // dereferences the owned reader.
    auto notes = trackHeldNotes(**reader);
    if (!notes.ok())
        return notes.error();
    const auto finding = findKeyOf(*notes);
    if (!finding.estimate)
        return Failure{exitNoKey, "no key detected in " + quoted(input) + ": " + finding.problem};
    say(keyLine(*finding.estimate));
    return {};
}
} // namespace lume::cli
