/*
 * Supports the tool tests with temporary folders, audio files and runs of the real executable.
 * runTool starts the tool in a child process, sends its output to files in a TempFolder of its own
 * and returns them with the exit status. writeAudio and readAudio convert between files and
 * vectors of floats, so a test can write an input, run the tool and compare the result.
 */
#include "ToolTestSupport.h"

#include "Signals.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lume::test
{
TempFolder::TempFolder()
{
    // CTest runs the tests as parallel processes: picking a free name and then creating it
    // let two of them share one folder, and the first to finish deleted the other's files.
    // mkdtemp picks and creates in one step.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("lume-harmonize-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards. If
    // it fails, `folder` stays an empty File, which the destructor checks before it deletes
    // anything.
    if (::mkdtemp(pattern.data()) != nullptr)
        folder = juce::File(pattern);
}

TempFolder::~TempFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::StringArray TempFolder::listing() const
{
    juce::StringArray names;
    // Hidden files included: a leftover temporary starts with a dot.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getRelativePathFrom(folder));
    // Directory order depends on the file system, so the names are sorted, with case respected, to
    // make listings comparable.
    names.sort(false);
    return names;
}

ToolRun runTool(const juce::File& workingFolder, const juce::StringArray& arguments, long fileSizeLimit)
{
    // A folder apart from workingFolder, so the captured output does not turn up in a listing of
    // the tool's files.
    TempFolder capture;
    const auto outPath = (capture / "stdout").getFullPathName().toStdString();
    const auto errPath = (capture / "stderr").getFullPathName().toStdString();
    const auto folder = workingFolder.getFullPathName().toStdString();

    std::vector<std::string> strings{LUME_HARMONIZE_PATH};
    for (const auto& a : arguments)
        strings.push_back(a.toStdString());
    std::vector<char*> argv;
    // The pointers refer into `strings`, so it must be complete by now: another push_back could
    // move the strings and leave argv dangling. All of this is built before the fork, so the child
    // only has to make system calls.
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Leaves with 126 when the setup fails and, below, with 127 when the program cannot be
        // started, as a shell does. _exit skips the exit handlers and stream buffers copied from
        // the test process.
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        // Set in the child only, so the test process keeps its own limit. It survives execv and
        // also applies to the captured stdout and stderr files.
        if (fileSizeLimit > 0)
        {
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    ToolRun run;
    int status = 0;
    // Death by a signal is reported as 128 plus its number, for example 137 for SIGKILL. The
    // status stays at -1 if the fork or the wait fails.
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = (capture / "stdout").loadFileAsString();
    run.err = (capture / "stderr").loadFileAsString();
    return run;
}

void writeAudio(const juce::File& file, const Audio& audio, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension("ogg"))
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    // JUCE opens an existing file for appending, so an old file has to go first or the new audio
    // would follow its contents.
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), audio.sampleRate, static_cast<unsigned>(audio.numChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return;
    // Only a writer that was really created takes over the stream; on the early return above the
    // unique_ptr still owns and closes it.
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& c : audio.channels)
        pointers.push_back(c.data());
    // The length is that of channel 0, so every other channel must hold at least as many samples.
    writer->writeFromFloatArrays(pointers.data(), audio.numChannels(), static_cast<int>(audio.length()));
}

ReadAudio readAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    formats.registerFormat(new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat(new juce::MP3AudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ReadAudio result;
    if (reader == nullptr)
        return result;
    result.audio.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.format = reader->getFormatName();
    const auto length = static_cast<size_t>(reader->lengthInSamples);
    // The channels get their full size before pointers to them are taken, since the read below
    // fills them through those pointers.
    result.audio.channels.assign(reader->numChannels, std::vector<float>(length));
    std::vector<float*> pointers;
    for (auto& c : result.audio.channels)
        pointers.push_back(c.data());
    reader->read(pointers.data(), static_cast<int>(pointers.size()), 0, static_cast<int>(length));
    return result;
}

Audio testAudio(int channels, double sampleRate, size_t length)
{
    Audio audio;
    audio.sampleRate = sampleRate;
    for (int c = 0; c < channels; ++c)
    {
        // Channel 0 gets 220 Hz and channel 1 gets 440 Hz, each with its own noise, so swapped or
        // duplicated channels show up in a comparison.
        auto signal = sine(220.0 * (c + 1), sampleRate, length, 0.4);
        const auto hiss = noise(length, 0.2, static_cast<std::uint32_t>(c + 7));
        for (size_t i = 0; i < length; ++i)
            signal[i] += hiss[i];
        audio.channels.push_back(std::move(signal));
    }
    return audio;
}
} // namespace lume::test
