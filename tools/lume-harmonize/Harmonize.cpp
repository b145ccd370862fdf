/*
 * Carries out one command line and turns its result into an exit status. runCommandLine answers
 * help, key detection and the parameter table directly and leaves the rest to harmonize(), which
 * checks settings and paths, opens the input, applies the settings, claims a temporary for each
 * requested output, renders, and commits at the end. One HarmonizerProcessor carries the state
 * through these steps: the preset, the choice of stems and the renders are taken from it, so their
 * order matters. Failures travel back as an Outcome, and report() prints them.
 */
#include "Harmonize.h"

#include "AudioFiles.h"
#include "Files.h"
#include "HeldNotes.h"
#include "KeyFinder.h"
#include "Options.h"
#include "ParameterValues.h"
#include "Plot.h"
#include "Presets.h"
#include "Progress.h"
#include "Render.h"
#include "Stems.h"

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

// The files one run has claimed. A null pointer means that output was not asked for. When
// harmonize() returns early, destroying this object discards the uncommitted temporaries, so the
// error paths need no cleanup of their own.
struct Outputs
{
    // The folder first: it goes last, after the stems' temporaries in it.
    std::unique_ptr<StemsFolder> stemsFolder;
    std::unique_ptr<PendingFile> audio, preset, notes, plot;
    std::vector<Stem> stems;
    // Parallel to stems: stems[i] is rendered into stemFiles[i].
    std::vector<std::unique_ptr<PendingFile>> stemFiles;
};

// Used only for the clash check below. The names really written come from Stem::fileName, so a
// stem added or renamed there must be listed here too, or it is not compared with the other files.
const char* const stemNames[] = {"dry.wav", "voice1.wav", "voice2.wav"};

// Every file written must differ from every file read and from each other:
// a typo must never cost the user a recording or a preset. A preset may be
// saved over the one it was loaded from, on purpose.
Outcome checkNoClobbering(const Options& options)
{
    struct Named
    {
        // The role is more than message text: the exception for saving over the loaded preset
        // compares these strings, so rewording one at its push_back means changing that test as
        // well.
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
    if (options.plot.isNotEmpty())
        writes.push_back({"--plot", options.plot});
    // Every stem the run might write, whether or not its part turns out to sound.
    if (options.stemsFolder.isNotEmpty())
        for (const char* name : stemNames)
            writes.push_back({"--stems", options.stemsFolder.trimCharactersAtEnd("/") + "/" + name});

    // Each target is compared with everything read, then with the targets before it, so a pair of
    // targets is tested once: the third meets the first and second. Writing over a source is a
    // runtime failure, while two outputs with one name are a usage error.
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

// The preset goes first, so that settings given on the command line override what it loads.
Outcome applySettings(HarmonizerProcessor& processor, const Options& options)
{
    if (options.preset.isNotEmpty())
        if (auto problem = loadPreset(processor, Path::fromArgument(options.preset), "LumeHarmonizer"))
            return problem;
    for (const auto& setting : options.settings)
    {
        auto parameter = findParameter(processor, setting.id);
        // A failed lookup is converted to the type the parser returns, so the one test below
        // covers an unknown name and a bad value alike.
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
    // The same lookup and parsing as in applySettings, but nothing is set.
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

juce::String valueOf(HarmonizerProcessor& processor, const char* id)
{
    auto* parameter = processor.tree.getParameter(id);
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}

Outcome writeBytes(PendingFile& file, const void* data, size_t size)
{
    if (!file.write(data, size))
        return file.writeFailure();
    return {};
}

juce::String fileNameOf(const juce::String& typed)
{
    // The typed name may be relative, which the ordinary juce::File constructor does not expect.
    return juce::File::createFileWithoutCheckingPath(typed).getFileName();
}

void warnIfClipped(float peak, const Options& options, const juce::String& what)
{
    // The peak is linear with 1.0 as full scale: 1.26 gives 20 * log10(1.26), printed as +2.0
    // dBFS. At exactly 1.0 there is no warning.
    if (peak > 1.0f && !options.floatOutput)
    {
        // Not an error: the file is complete, but the user should know why it sounds hard.
        std::fprintf(stderr,
                     "lume-harmonize: warning: %s peaks at %+.1f dBFS and was clipped; lower \"out\" or use --float\n",
                     what.toRawUTF8(), 20.0 * std::log10(static_cast<double>(peak)));
    }
}

Outcome renderAudio(HarmonizerProcessor& processor, const Options& options, juce::AudioFormatReader& reader,
                    Outputs& outputs)
{
    auto writer =
        createOutputWriter(*outputs.audio, reader.sampleRate, options.floatOutput, outputTypeOf(options.output));
    if (!writer.ok())
        return writer.error();

    std::vector<NoteRow> notes;
    RenderSettings settings;
    settings.blockSize = options.blockSize;
    float peak = 0.0f;
    settings.outputPeak = &peak;
    // Both the CSV and the plot are made from the note rows, so either one turns their collection
    // on. The settings hold plain pointers to locals and processor members, which must outlive the
    // render() call.
    if (outputs.notes != nullptr || outputs.plot != nullptr)
    {
        settings.notes = &notes;
        settings.analysisHop = analysisHopSamples(reader.sampleRate);
        settings.detectedNote = &processor.detectedNote;
        settings.voiceShift = &processor.voiceShift;
    }
    // renderStems passes the same seed on; with different ones the stems would no longer add up to
    // this render.
    processor.setRandomSeeds(renderSeed);

    ProgressBar progress(fileNameOf(options.input));
    settings.progress = [&progress](double fraction) { progress.update(fraction); };
    auto outcome = render(processor, reader, **writer, settings);
    progress.finish();
    writer->reset(); // completes the file's header

    // Checked after the reset, because the last buffered bytes are written only when the writer
    // destroys its stream. It comes before the render's own outcome so that a full disk, for
    // example, is reported with the system's message.
    if (outputs.audio->hasFailed())
        return outputs.audio->writeFailure(); // names the system's reason
    if (outcome)
        return outcome;
    warnIfClipped(peak, options, "the output");
    if (outputs.notes != nullptr)
    {
        const auto csv = notesCsv(notes);
        if (auto problem = writeBytes(*outputs.notes, csv.toRawUTF8(), csv.getNumBytesAsUTF8()))
            return problem;
    }
    if (outputs.plot != nullptr)
    {
        // For example, 441,000 frames at 44,100 Hz make 10 seconds. For an MP3, openInput has
        // already replaced the estimated length with the count that decodes.
        const double seconds = static_cast<double>(reader.lengthInSamples) / reader.sampleRate;
        // The rows are moved away here, so the CSV has to be written before this.
        const auto data = plotData(processor, fileNameOf(options.input), seconds, std::move(notes));
        if (auto problem = writePlot(*outputs.plot, drawPlot(data)))
            return problem;
    }
    return {};
}

// Each stem is a render of its own, by a fresh processor in the same state
// with the same seeds, so the stems add up to OUT.
Outcome renderStems(HarmonizerProcessor& processor, const Options& options, juce::AudioFormatReader& reader,
                    Outputs& outputs)
{
    for (size_t i = 0; i < outputs.stems.size(); ++i)
    {
        auto& file = *outputs.stemFiles[i];
        // No type is passed, so a stem is a WAV file even when OUT is FLAC.
        auto writer = createOutputWriter(file, reader.sampleRate, options.floatOutput);
        if (!writer.ok())
            return writer.error();
        auto stemProcessorFor = stemProcessor(processor, outputs.stems[i], renderSeed);

        RenderSettings settings;
        settings.blockSize = options.blockSize;
        // Measured for each stem, since one can clip where the sum does not: a dry sample of 1.2
        // and a voice sample of -0.5 add up to 0.7 in OUT.
        float peak = 0.0f;
        settings.outputPeak = &peak;
        ProgressBar progress(fileNameOf(options.input) + ": " + outputs.stems[i].fileName);
        settings.progress = [&progress](double fraction) { progress.update(fraction); };
        auto outcome = render(*stemProcessorFor, reader, **writer, settings);
        progress.finish();
        writer->reset();
        if (file.hasFailed())
            return file.writeFailure();
        if (outcome)
            return outcome;
        warnIfClipped(peak, options, "stem " + outputs.stems[i].fileName);
    }
    return {};
}

// Sets key and scale from the sung notes; when they are too few, keeps the
// ones already set and says so, since the render itself can still go on.
Outcome applyDetectedKey(HarmonizerProcessor& processor, const Options& options, juce::AudioFormatReader& reader)
{
    auto notes = trackHeldNotes(reader);
    if (!notes.ok())
        return notes.error();
    const auto finding = findKey(pitchClassHistogram(*notes));
    // No key is only a warning here, and the empty Outcome lets the render go on; detectKeyOnly
    // treats the same finding as a failure.
    if (!finding.estimate)
    {
        std::cerr << "lume-harmonize: warning: no key detected in " << quoted(options.input) << ": " << finding.problem
                  << "; keeping key " << valueOf(processor, "key") << ", scale " << valueOf(processor, "scale")
                  << std::endl;
        return {};
    }
    const auto& estimate = *finding.estimate;
    for (const auto& [id, value] : {std::pair{"key", estimate.key}, std::pair{"scale", estimate.scale}})
        if (auto parameter = findParameter(processor, id); parameter.ok())
            setParameter(**parameter, static_cast<float>(value));
    // The values are read back from the processor, so the second line shows what the render will
    // use.
    std::cout << "key: " << keyText(estimate.key, estimate.scale) << " (confidence "
              << juce::String(estimate.confidence, 2) << ")\n"
              << "rendering with key=" << valueOf(processor, "key") << " scale=" << valueOf(processor, "scale")
              << std::endl;
    return {};
}

// Fixes the list of stems from the processor's present state, so preset and settings must already
// be applied. Whatever was claimed before a failure is already in outputs and is cleaned up with
// it.
Outcome claimStems(HarmonizerProcessor& processor, const Options& options, Outputs& outputs)
{
    auto folder = StemsFolder::open(Path::fromArgument(options.stemsFolder));
    if (!folder.ok())
        return folder.error();
    outputs.stemsFolder = std::move(*folder);
    outputs.stems = soundingStems(processor);
    for (const auto& stem : outputs.stems)
    {
        auto file = PendingFile::create(outputs.stemsFolder->file(stem.fileName), "stem");
        if (!file.ok())
            return file.error();
        outputs.stemFiles.push_back(std::move(*file));
    }
    return {};
}

void reportStems(HarmonizerProcessor& processor, const Outputs& outputs)
{
    juce::StringArray written;
    for (const auto& file : outputs.stemFiles)
        written.add(file->destination().typed);
    const auto silent = silentParts(processor);
    std::cout << "stems: "
              << (written.isEmpty() ? juce::String("none written") : "wrote " + written.joinIntoString(", "))
              << (silent.isEmpty() ? juce::String() : " (" + silent + ")") << std::endl;
}

Outcome harmonize(HarmonizerProcessor& processor, const Options& options)
{
    if (auto problem = checkSettings(processor, options))
        return problem;
    if (auto problem = checkNoClobbering(options))
        return problem;

    // Stays null when no audio is rendered, for instance when only a preset is saved, and later
    // decides whether the render steps run.
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (options.rendersAudio())
    {
        auto opened = openInput(Path::fromArgument(options.input));
        if (!opened.ok())
            return opened.error();
        reader = std::move(*opened);
    }
    // Before the claims, because claimStems asks the processor which parts sound.
    if (auto problem = applySettings(processor, options))
        return problem;

    // Every destination is claimed before the long work starts, so an
    // unwritable one is reported at once; nothing is renamed into place
    // until all are complete.
    Outputs outputs;
    // Moves the new file into the given slot, or leaves the slot as it was and returns the
    // failure.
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
    if (options.plot.isNotEmpty())
        if (auto problem = claim(options.plot, "plot", outputs.plot))
            return problem;
    if (options.stemsFolder.isNotEmpty())
        if (auto problem = claimStems(processor, options, outputs))
            return problem;

    // After applySettings, so a detected key replaces one from the preset or the command line, and
    // before the preset is written, so the saved state includes it. It dereferences the reader, so
    // autoKey requires a run that renders audio.
    if (options.autoKey)
        if (auto problem = applyDetectedKey(processor, options, *reader))
            return problem;
    if (outputs.preset != nullptr)
    {
        // Saved before rendering: the state a host would store with these settings.
        const auto block = presetBytes(processor);
        if (auto problem = writeBytes(*outputs.preset, block.getData(), block.getSize()))
            return problem;
    }
    if (reader != nullptr)
    {
        if (auto problem = renderAudio(processor, options, *reader, outputs))
            return problem;
        if (auto problem = renderStems(processor, options, *reader, outputs))
            return problem;
    }

    // Outputs not asked for are null here and skipped below. The preset is committed last, so one
    // that is being saved over its own source is replaced only after the other files are in place.
    // A failed commit ends the loop, and the files not yet committed are discarded.
    std::vector<PendingFile*> files{outputs.audio.get(), outputs.notes.get(), outputs.plot.get()};
    for (auto& stem : outputs.stemFiles)
        files.push_back(stem.get());
    files.push_back(outputs.preset.get());
    for (auto* file : files)
        if (file != nullptr)
            if (auto problem = file->commit())
                return problem;
    if (outputs.stemsFolder != nullptr)
    {
        // Reached only when every commit has succeeded, so the stems reported as written are under
        // their final names.
        outputs.stemsFolder->keep();
        reportStems(processor, outputs);
    }
    return {};
}

// --detect-key: the key of IN on stdout, nothing written.
Outcome detectKeyOnly(const Options& options)
{
    auto reader = openInput(Path::fromArgument(options.input));
    if (!reader.ok())
        return reader.error();
    auto notes = trackHeldNotes(**reader);
    if (!notes.ok())
        return notes.error();
    const auto finding = findKey(pitchClassHistogram(*notes));
    // Has a status of its own, 3, so a script can tell a recording with too few notes from a file
    // that cannot be read, which gives 1.
    if (!finding.estimate)
        return Failure{exitNoKey, "no key detected in " + quoted(options.input) + ": " + finding.problem};
    std::cout << "key: " << keyText(finding.estimate->key, finding.estimate->scale) << " (confidence "
              << juce::String(finding.estimate->confidence, 2) << ")" << std::endl;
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
    if (options->detectKey)
    {
        if (auto problem = detectKeyOnly(*options))
            return report(*problem);
        return exitSuccess;
    }

    // Built only now, since help and key detection need no processor. The parameter table is
    // printed before any preset or setting is applied to it.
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
