#include "Harmonize.h"

#include "AudioFiles.h"
#include "Files.h"
#include "Options.h"
#include "ParameterValues.h"
#include "Presets.h"
#include "Progress.h"
#include "Render.h"

#include <cmath>
#include <cstdio>

#include "processor/HarmonizerProcessor.h"
#include "processor/PitchTracker.h"

#include <iostream>

namespace lume::cli
{
namespace
{
int report(const Failure& failure)
{
    // One line, whatever a file name or a system message contains.
    const auto message = failure.message.replaceCharacters("\r\n", "  ");
    std::cerr << "lume-harmonize: " << message << std::endl;
    return failure.status;
}

struct Outputs
{
    std::unique_ptr<PendingFile> audio, preset, notes;
};

// Every file written must differ from every file read and from each other:
// a typo must never cost the user a recording or a preset. A preset may be
// saved over the one it was loaded from, on purpose.
Outcome checkNoClobbering(const Options& options)
{
    struct Named
    {
        juce::String role, typed;
    };
    std::vector<Named> reads, writes;
    if (options.rendersAudio())
    {
        reads.push_back({"the input file", options.input});
        writes.push_back({"OUT", options.output});
    }
    if (options.preset.isNotEmpty())
        reads.push_back({"the preset", options.preset});
    if (options.savePreset.isNotEmpty())
        writes.push_back({"--save-preset", options.savePreset});
    if (options.notesCsv.isNotEmpty())
        writes.push_back({"--notes-csv", options.notesCsv});

    for (size_t w = 0; w < writes.size(); ++w)
    {
        const auto target = Path::fromArgument(writes[w].typed).file;
        for (const auto& read : reads)
        {
            const bool mayReplace = writes[w].role == "--save-preset" && read.role == "the preset";
            if (!mayReplace && isSameFile(Path::fromArgument(read.typed).file, target))
                return runtimeFailure("refusing to write " + writes[w].role + " " + quoted(writes[w].typed) + " over " +
                                      read.role + " " + quoted(read.typed));
        }
        for (size_t other = 0; other < w; ++other)
            if (isSameFile(Path::fromArgument(writes[other].typed).file, target))
                return usageError(writes[other].role + " and " + writes[w].role + " name the same file " +
                                  quoted(writes[w].typed));
    }
    return {};
}

// The tracker's analysis period in host samples: its hop at the decimated
// rate times the decimation factor, as the processor's own tracker runs it.
int analysisHopSamples(double sampleRate)
{
    lume::PitchTracker tracker;
    tracker.prepare(sampleRate);
    return tracker.hop() * tracker.decimationFactor();
}

Outcome applySettings(HarmonizerProcessor& processor, const Options& options)
{
    if (options.preset.isNotEmpty())
        if (auto problem = loadPreset(processor, Path::fromArgument(options.preset), "LumeHarmonizer"))
            return problem;
    for (const auto& setting : options.settings)
    {
        auto parameter = findParameter(processor, setting.id);
        auto value = parameter.ok() ? parseParameterValue(**parameter, setting.value) : parameter.error();
        if (!value.ok())
            return value.error();
        setParameter(**parameter, *value);
    }
    return {};
}

// Parameter names and values are checked before any file is opened, so a
// typo is reported as such and not hidden behind a file problem.
Outcome checkSettings(HarmonizerProcessor& processor, const Options& options)
{
    for (const auto& setting : options.settings)
    {
        auto parameter = findParameter(processor, setting.id);
        if (!parameter.ok())
            return parameter.error();
        if (auto value = parseParameterValue(**parameter, setting.value); !value.ok())
            return value.error();
    }
    return {};
}

Outcome writeBytes(PendingFile& file, const void* data, size_t size)
{
    if (!file.write(data, size))
        return file.writeFailure();
    return {};
}

Outcome renderAudio(HarmonizerProcessor& processor, const Options& options, juce::AudioFormatReader& reader,
                    Outputs& outputs)
{
    auto writer = createOutputWriter(*outputs.audio, reader.sampleRate, options.floatOutput);
    if (!writer.ok())
        return writer.error();

    std::vector<NoteRow> notes;
    RenderSettings settings;
    settings.blockSize = options.blockSize;
    float peak = 0.0f;
    settings.outputPeak = &peak;
    if (outputs.notes != nullptr)
    {
        settings.notes = &notes;
        settings.analysisHop = analysisHopSamples(reader.sampleRate);
        settings.detectedNote = &processor.detectedNote;
    }

    ProgressBar progress(juce::File::createFileWithoutCheckingPath(options.input).getFileName());
    settings.progress = [&progress](double fraction) { progress.update(fraction); };
    auto outcome = render(processor, reader, **writer, settings);
    progress.finish();
    writer->reset(); // completes the WAV header

    if (outputs.audio->hasFailed())
        return outputs.audio->writeFailure(); // names the system's reason
    if (outcome)
        return outcome;
    if (peak > 1.0f && !options.floatOutput)
    {
        // Not an error: the file is complete, but the user should know why it sounds hard.
        std::fprintf(stderr,
                     "lume-harmonize: warning: the output peaks at %+.1f dBFS and was clipped; lower \"out\" or "
                     "use --float\n",
                     20.0 * std::log10(static_cast<double>(peak)));
    }
    if (outputs.notes != nullptr)
    {
        const auto csv = notesCsv(notes);
        if (auto problem = writeBytes(*outputs.notes, csv.toRawUTF8(), csv.getNumBytesAsUTF8()))
            return problem;
    }
    return {};
}

Outcome harmonize(HarmonizerProcessor& processor, const Options& options)
{
    if (auto problem = checkSettings(processor, options))
        return problem;
    if (auto problem = checkNoClobbering(options))
        return problem;

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (options.rendersAudio())
    {
        auto opened = openInput(Path::fromArgument(options.input));
        if (!opened.ok())
            return opened.error();
        reader = std::move(*opened);
    }
    if (auto problem = applySettings(processor, options))
        return problem;

    // Every destination is claimed before the long work starts, so an
    // unwritable one is reported at once; nothing is renamed into place
    // until all are complete.
    Outputs outputs;
    auto claim = [](const juce::String& typed, const juce::String& what, std::unique_ptr<PendingFile>& slot)
    {
        auto file = PendingFile::create(Path::fromArgument(typed), what);
        if (!file.ok())
            return Outcome(file.error());
        slot = std::move(*file);
        return Outcome();
    };
    if (options.rendersAudio())
        if (auto problem = claim(options.output, "output", outputs.audio))
            return problem;
    if (options.savePreset.isNotEmpty())
        if (auto problem = claim(options.savePreset, "preset", outputs.preset))
            return problem;
    if (options.notesCsv.isNotEmpty())
        if (auto problem = claim(options.notesCsv, "notes CSV", outputs.notes))
            return problem;

    if (outputs.preset != nullptr)
    {
        // Saved before rendering: the state a host would store with these settings.
        const auto block = presetBytes(processor);
        if (auto problem = writeBytes(*outputs.preset, block.getData(), block.getSize()))
            return problem;
    }
    if (reader != nullptr)
        if (auto problem = renderAudio(processor, options, *reader, outputs))
            return problem;

    for (auto* file : {outputs.audio.get(), outputs.notes.get(), outputs.preset.get()})
        if (file != nullptr)
            if (auto problem = file->commit())
                return problem;
    return {};
}
} // namespace

int runCommandLine(const juce::StringArray& arguments)
{
    auto options = parseOptions(arguments);
    if (!options.ok())
        return report(options.error());
    if (options->help)
    {
        std::cout << helpText();
        return exitSuccess;
    }

    HarmonizerProcessor processor;
    if (options->listParams)
    {
        std::cout << parameterTable(processor);
        return exitSuccess;
    }
    if (auto problem = harmonize(processor, *options))
        return report(*problem);
    return exitSuccess;
}
} // namespace lume::cli
