#include "Harmonize.h"

#include "AudioFiles.h"
#include "Files.h"
#include "KeyDetection.h"
#include "Messages.h"
#include "Options.h"
#include "ParameterValues.h"
#include "Plot.h"
#include "PresetFormats.h"
#include "Presets.h"
#include "Progress.h"
#include "Render.h"
#include "Stems.h"

#include <cmath>

#include "processor/HarmonizerProcessor.h"
#include "processor/PitchTracker.h"

namespace lume::cli
{
namespace
{
struct Outputs
{
    // The folder first: it goes last, after the stems' temporaries in it.
    std::unique_ptr<StemsFolder> stemsFolder, presetBundle;
    // An LV2 preset bundle's preset.ttl goes in `preset`, beside its manifest.
    std::unique_ptr<PendingFile> audio, preset, presetManifest, notes, plot;
    std::vector<Stem> stems;
    std::vector<std::unique_ptr<PendingFile>> stemFiles;
};

const char* const stemNames[] = {"dry.wav", "voice1.wav", "voice2.wav"};

// Hosts list an LV2 preset by its label: the bundle's name, as the user chose it.
juce::String bundleLabel(const juce::String& typed)
{
    const auto name = juce::File::createFileWithoutCheckingPath(typed.trimCharactersAtEnd("/")).getFileName();
    return name.dropLastCharacters(4).trim();
}

// A preset bundle is a folder of its own: saving over one this tool wrote
// replaces its two files, but a folder holding anything else is refused.
template <typename Claim>
Outcome claimPreset(const juce::String& typed, Outputs& outputs, Claim& claim)
{
    if (presetFormatOf(typed) != PresetFormat::lv2Bundle)
        return claim(typed, "preset", outputs.preset);
    if (bundleLabel(typed).isEmpty())
        return usageError("--save-preset " + quoted(typed) +
                          ": name the preset before .lv2, as hosts list it by that name");
    const auto folder = Path::fromArgument(typed.trimCharactersAtEnd("/"));
    auto bundle = StemsFolder::open(folder, "preset");
    if (!bundle.ok())
        return bundle.error();
    for (const auto& child : folder.file.findChildFiles(juce::File::findFilesAndDirectories, false))
        if (child.getFileName() != Lv2PresetBundle::manifestName && child.getFileName() != Lv2PresetBundle::presetName)
            return runtimeFailure("cannot write preset to " + quoted(typed) + ": the folder holds " +
                                  quoted(child.getFileName()) + ", so it is not an LV2 preset bundle to replace");
    outputs.presetBundle = std::move(*bundle);
    if (auto problem = claim(outputs.presetBundle->file(Lv2PresetBundle::presetName).typed, "preset", outputs.preset))
        return problem;
    return claim(outputs.presetBundle->file(Lv2PresetBundle::manifestName).typed, "preset", outputs.presetManifest);
}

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
    if (options.plot.isNotEmpty())
        writes.push_back({"--plot", options.plot});
    // Every stem the run might write, whether or not its part turns out to sound.
    if (options.stemsFolder.isNotEmpty())
        for (const char* name : stemNames)
            writes.push_back({"--stems", options.stemsFolder.trimCharactersAtEnd("/") + "/" + name});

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

// A --set as parsed: the parameter and its value in its own units.
struct Setting
{
    juce::RangedAudioParameter* parameter;
    float value;
};

// Parameter names and values are parsed before any file is opened, so a typo
// is reported as such and not hidden behind a file problem.
Expected<std::vector<Setting>> parseSettings(HarmonizerProcessor& processor, const Options& options)
{
    std::vector<Setting> settings;
    for (const auto& setting : options.settings)
    {
        auto parameter = findParameter(processor, setting.id);
        if (!parameter.ok())
            return parameter.error();
        auto value = parseParameterValue(**parameter, setting.value);
        if (!value.ok())
            return value.error();
        settings.push_back({*parameter, *value});
    }
    return settings;
}

// The preset first, then every --set on top of it.
Outcome applySettings(HarmonizerProcessor& processor, const Options& options, const std::vector<Setting>& settings)
{
    if (options.preset.isNotEmpty())
        if (auto problem = loadPreset(processor, Path::fromArgument(options.preset), "LumeHarmonizer"))
            return problem;
    for (const auto& setting : settings)
        setParameter(*setting.parameter, setting.value);
    return {};
}

Outcome writeBytes(PendingFile& file, const void* data, size_t size)
{
    if (!file.write(data, size))
        return file.writeFailure();
    return {};
}

Outcome writePreset(const juce::MemoryBlock& state, const juce::String& typed, Outputs& outputs)
{
    switch (presetFormatOf(typed))
    {
        case PresetFormat::stateBlock:
            return writeBytes(*outputs.preset, state.getData(), state.getSize());
        case PresetFormat::vst3:
        {
            const auto file = toVst3Preset(state);
            return writeBytes(*outputs.preset, file.getData(), file.getSize());
        }
        case PresetFormat::lv2Bundle:
        {
            const auto label = bundleLabel(typed);
            const auto bundle = toLv2PresetBundle(state, label, label);
            if (auto problem =
                    writeBytes(*outputs.preset, bundle.preset.toRawUTF8(), bundle.preset.getNumBytesAsUTF8()))
                return problem;
            return writeBytes(*outputs.presetManifest, bundle.manifest.toRawUTF8(),
                              bundle.manifest.getNumBytesAsUTF8());
        }
    }
    return {};
}

juce::String fileNameOf(const juce::String& typed)
{
    return juce::File::createFileWithoutCheckingPath(typed).getFileName();
}

// What one render writes: OUT, or one of the stems.
struct Part
{
    juce::String what;     // for messages: "the output", "stem voice1.wav"
    juce::String progress; // the progress bar's label
    OutputType type = OutputType::wav;
    RenderSettings settings;
};

// Every render goes through here, so OUT and the stems are made alike: the
// fixed random seeds, the host's block size, the latency lined up, a clip
// warning for fixed-point files.
Outcome renderPart(HarmonizerProcessor& processor, juce::AudioFormatReader& reader, PendingFile& file,
                   const Options& options, Part part)
{
    auto writer = createOutputWriter(file, reader.sampleRate, options.floatOutput, part.type);
    if (!writer.ok())
        return writer.error();
    processor.setRandomSeeds(renderSeed);
    part.settings.blockSize = options.blockSize;
    float peak = 0.0f;
    part.settings.outputPeak = &peak;
    ProgressBar progress(part.progress);
    part.settings.progress = [&progress](double fraction) { progress.update(fraction); };
    auto outcome = render(processor, reader, **writer, part.settings);
    progress.finish();
    writer->reset(); // completes the file's header

    if (file.hasFailed())
        return file.writeFailure(); // names the system's reason
    if (outcome)
        return outcome;
    // Not an error: the file is complete, but the user should know why it sounds hard.
    if (peak > 1.0f && !options.floatOutput)
        warn(part.what + " peaks at +" + juce::String(20.0 * std::log10(static_cast<double>(peak)), 1) +
             " dBFS and was clipped; lower \"out\" or use --float");
    return {};
}

// OUT, and from the same render the tracked notes for --notes-csv and --plot.
Outcome renderAudio(HarmonizerProcessor& processor, const Options& options, juce::AudioFormatReader& reader,
                    Outputs& outputs)
{
    std::vector<NoteRow> notes;
    Part part{"the output", fileNameOf(options.input), outputTypeOf(options.output), {}};
    if (outputs.notes != nullptr || outputs.plot != nullptr)
    {
        part.settings.notes = &notes;
        part.settings.analysisHop = analysisHopSamples(reader.sampleRate);
        part.settings.detectedNote = &processor.detectedNote;
        part.settings.voiceShift = &processor.voiceShift;
    }
    if (auto problem = renderPart(processor, reader, *outputs.audio, options, std::move(part)))
        return problem;
    if (outputs.notes != nullptr)
    {
        const auto csv = notesCsv(notes);
        if (auto problem = writeBytes(*outputs.notes, csv.toRawUTF8(), csv.getNumBytesAsUTF8()))
            return problem;
    }
    if (outputs.plot != nullptr)
    {
        const double seconds = static_cast<double>(reader.lengthInSamples) / reader.sampleRate;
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
        const auto& stem = outputs.stems[i];
        auto stemProcessorFor = stemProcessor(processor, stem, renderSeed);
        Part part{"stem " + stem.fileName, fileNameOf(options.input) + ": " + stem.fileName, OutputType::wav, {}};
        if (auto problem = renderPart(*stemProcessorFor, reader, *outputs.stemFiles[i], options, std::move(part)))
            return problem;
    }
    return {};
}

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
    say("stems: " + (written.isEmpty() ? juce::String("none written") : "wrote " + written.joinIntoString(", ")) +
        (silent.isEmpty() ? juce::String() : " (" + silent + ")"));
}

Outcome harmonize(HarmonizerProcessor& processor, const Options& options)
{
    const auto settings = parseSettings(processor, options);
    if (!settings.ok())
        return settings.error();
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
    if (auto problem = applySettings(processor, options, *settings))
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
        if (auto problem = claimPreset(options.savePreset, outputs, claim))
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

    if (options.autoKey)
        if (auto problem = applyDetectedKey(processor, options.input, *reader))
            return problem;
    if (outputs.preset != nullptr)
    {
        // Saved before rendering: the state a host would store with these settings.
        if (auto problem = writePreset(presetBytes(processor), options.savePreset, outputs))
            return problem;
    }
    if (reader != nullptr)
    {
        if (auto problem = renderAudio(processor, options, *reader, outputs))
            return problem;
        if (auto problem = renderStems(processor, options, *reader, outputs))
            return problem;
    }

    std::vector<PendingFile*> files{outputs.audio.get(), outputs.notes.get(), outputs.plot.get()};
    for (auto& stem : outputs.stemFiles)
        files.push_back(stem.get());
    files.push_back(outputs.preset.get());
    files.push_back(outputs.presetManifest.get());
    for (auto* file : files)
        if (file != nullptr)
            if (auto problem = file->commit())
                return problem;
    if (outputs.presetBundle != nullptr)
        outputs.presetBundle->keep();
    if (outputs.stemsFolder != nullptr)
    {
        outputs.stemsFolder->keep();
        reportStems(processor, outputs);
    }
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
        print(helpText());
        return exitSuccess;
    }
    if (options->detectKey)
    {
        if (auto problem = detectKeyOnly(options->input))
            return report(*problem);
        return exitSuccess;
    }

    HarmonizerProcessor processor;
    if (options->listParams)
    {
        print(parameterTable(processor));
        return exitSuccess;
    }
    if (auto problem = harmonize(processor, *options))
        return report(*problem);
    return exitSuccess;
}
} // namespace lume::cli
