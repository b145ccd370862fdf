#include "AudioFiles.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lume::cli
{
namespace
{
enum class InputType
{
    unknown,
    wav,
    aiff,
    flac,
    ogg,
    mp3
};

// The file's own first bytes decide, so a damaged WAV is never taken for an
// MP3 (whose decoder would find "frames" in any noise) and a file with the
// wrong extension still reads.
InputType sniff(const juce::File& file)
{
    std::array<unsigned char, 12> head{};
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return InputType::unknown;
    const auto got = stream.read(head.data(), static_cast<int>(head.size()));
    const auto starts = [&](const char* tag)
    {
        const auto n = std::strlen(tag);
        return got >= static_cast<int>(n) && std::memcmp(head.data(), tag, n) == 0;
    };
    if (starts("RIFF") || starts("RF64") || starts("BW64"))
        return InputType::wav;
    if (starts("FORM"))
        return InputType::aiff;
    if (starts("fLaC"))
        return InputType::flac;
    if (starts("OggS"))
        return InputType::ogg;
    // An ID3v2 tag, or an MPEG audio frame sync right at the start.
    if (starts("ID3") || (got >= 2 && head[0] == 0xff && (head[1] & 0xe0) == 0xe0))
        return InputType::mp3;
    return InputType::unknown;
}

// JUCE's FLAC reader fills whatever it cannot decode with silence, so the
// whole stream is decoded once here: a cut-short or corrupted file is refused
// instead of rendering as a take that goes quiet.
std::optional<juce::String> flacProblem(const juce::File& file)
{
    struct Count
    {
        FLAC__uint64 promised = 0, decoded = 0;
        bool damaged = false;
    } count;

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return juce::String("out of memory");
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    const auto onFrame =
        [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        static_cast<Count*>(data)->decoded += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto onMetadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<Count*>(data)->promised = metadata->data.stream_info.total_samples;
    };
    const auto onError = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    { static_cast<Count*>(data)->damaged = true; };

    std::optional<juce::String> problem;
    if (FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), onFrame, onMetadata, onError,
                                       &count) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        problem = "the FLAC decoder cannot open it";
    else
    {
        const bool decodedToTheEnd = FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
                                     FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
        const bool checksumMatches = FLAC__stream_decoder_finish(decoder);
        if (!decodedToTheEnd || count.damaged)
            problem = "damaged FLAC data";
        else if (count.promised != 0 && count.decoded != count.promised)
            problem = "its FLAC header promises " + juce::String(static_cast<juce::int64>(count.promised)) +
                      " sample frames but " + juce::String(static_cast<juce::int64>(count.decoded)) +
                      " decode (cut short or damaged)";
        else if (!checksumMatches)
            problem = "damaged FLAC data: the decoded audio does not match its checksum";
    }
    FLAC__stream_decoder_delete(decoder);
    return problem;
}

// Whether every byte of an Ogg file lies in a page whose checksum holds:
// vorbisfile steps over a damaged page without a word, leaving a gap.
bool oggPagesAreWhole(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_page page;
    bool whole = true;
    for (bool more = true; more && whole;)
    {
        constexpr int chunk = 1 << 16;
        char* buffer = ogg_sync_buffer(&sync, chunk);
        const int got = buffer == nullptr ? -1 : stream.read(buffer, chunk);
        more = got > 0;
        if (got < 0 || ogg_sync_wrote(&sync, more ? got : 0) != 0)
            whole = false;
        for (long n; whole && (n = ogg_sync_pageseek(&sync, &page)) != 0;)
            whole = n > 0; // negative: bytes skipped to find the next page
    }
    // Bytes left over at the end are a page cut short.
    whole = whole && sync.fill == sync.returned;
    ogg_sync_clear(&sync);
    return whole;
}

// The same for Ogg Vorbis, whose length JUCE takes from the last page's
// granule position, a number any damaged or crafted file can inflate.
std::optional<juce::String> oggProblem(const juce::File& file)
{
    if (!oggPagesAreWhole(file))
        return juce::String("damaged Ogg Vorbis data: a page is cut short or fails its checksum");
    OggVorbis_File vorbis;
    if (ov_fopen(file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return juce::String("not an Ogg Vorbis stream this tool can read");
    std::optional<juce::String> problem;
    if (ov_streams(&vorbis) != 1)
        problem = "it chains " + juce::String(ov_streams(&vorbis)) + " Ogg streams; only one is supported";
    else
    {
        const auto promised = ov_pcm_total(&vorbis, -1);
        ogg_int64_t decoded = 0;
        for (;;)
        {
            float** pcm = nullptr;
            int section = 0;
            const long n = ov_read_float(&vorbis, &pcm, 4096, &section);
            if (n == 0)
                break;
            if (n < 0)
            {
                problem = "damaged Ogg Vorbis data";
                break;
            }
            decoded += n;
        }
        if (!problem && decoded != promised)
            problem = "its Ogg pages promise " + juce::String(static_cast<juce::int64>(promised)) +
                      " sample frames but " + juce::String(static_cast<juce::int64>(decoded)) +
                      " decode (cut short or damaged)";
    }
    ov_clear(&vorbis);
    return problem;
}
// JUCE's MP3 reader estimates its length from the frame count a Xing header
// states or from the file's size, and a read past what really decodes fails.
// The number of sample frames that decode, counted on a reader of its own,
// read in small steps so at most a step's worth is lost at the end.
juce::int64 decodableMp3Frames(const juce::File& file, juce::int64 estimate)
{
    juce::MP3AudioFormat mp3;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return 0;
    std::unique_ptr<juce::AudioFormatReader> reader(mp3.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return 0;
    constexpr int step = 64;
    juce::AudioBuffer<float> block(static_cast<int>(reader->numChannels), step);
    juce::int64 decoded = 0;
    while (decoded < estimate)
    {
        const auto n = static_cast<int>(std::min<juce::int64>(step, estimate - decoded));
        if (!reader->read(&block, 0, n, decoded, true, true))
            break;
        decoded += n;
    }
    return decoded;
}
} // namespace

Expected<std::unique_ptr<juce::AudioFormatReader>> openInput(const Path& input)
{
    if (auto problem = checkReadable(input, "input"))
        return *problem;

    const auto prefix = "cannot read input " + quoted(input.typed) + ": ";
    const auto type = sniff(input.file);
    std::unique_ptr<juce::AudioFormat> format;
    switch (type)
    {
        case InputType::wav:
            format = std::make_unique<juce::WavAudioFormat>();
            break;
        case InputType::aiff:
            format = std::make_unique<juce::AiffAudioFormat>();
            break;
        case InputType::flac:
            format = std::make_unique<juce::FlacAudioFormat>();
            break;
        case InputType::ogg:
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            break;
        case InputType::mp3:
            format = std::make_unique<juce::MP3AudioFormat>();
            break;
        case InputType::unknown:
            break;
    }
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (format != nullptr)
        if (auto stream = input.file.createInputStream())
            reader.reset(format->createReaderFor(stream.release(), true));

    if (reader == nullptr)
        return runtimeFailure(prefix + "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file this tool can read");
    if (!(reader->sampleRate >= 1.0) || !std::isfinite(reader->sampleRate))
        return runtimeFailure(prefix + "invalid sample rate " + juce::String(reader->sampleRate));
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return runtimeFailure(prefix + "it has " + juce::String(reader->numChannels) +
                              " channels; only mono and stereo files are supported");
    if (reader->lengthInSamples < 0)
        return runtimeFailure(prefix + "invalid length");
    if (type == InputType::wav || type == InputType::aiff)
    {
        // A header that promises more frames than the file can hold (a
        // recording cut short, or a damaged header) would otherwise render as
        // silence.
        const auto bytesPerFrame =
            std::max<juce::int64>(1, static_cast<juce::int64>(reader->numChannels) * reader->bitsPerSample / 8);
        if (reader->lengthInSamples > input.file.getSize() / bytesPerFrame)
            return runtimeFailure(prefix + "its header claims " + juce::String(reader->lengthInSamples) +
                                  " sample frames, more than the file holds (cut short or damaged)");
    }
    const auto problem = type == InputType::flac  ? flacProblem(input.file)
                         : type == InputType::ogg ? oggProblem(input.file)
                                                  : std::nullopt;
    if (problem)
        return runtimeFailure(prefix + *problem);
    if (type == InputType::mp3)
    {
        reader->lengthInSamples = decodableMp3Frames(input.file, reader->lengthInSamples);
        if (reader->lengthInSamples == 0)
            return runtimeFailure(prefix + "no MP3 audio decodes from it");
    }
    return reader;
}

OutputType outputTypeOf(const juce::String& fileName)
{
    return juce::File::createFileWithoutCheckingPath(fileName).hasFileExtension("flac") ? OutputType::flac
                                                                                        : OutputType::wav;
}

Expected<std::unique_ptr<juce::AudioFormatWriter>> createOutputWriter(PendingFile& file, double sampleRate,
                                                                      bool floatSamples, OutputType type)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (type == OutputType::flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    const int bits = floatSamples && type == OutputType::wav ? 32 : 24;
    auto stream = file.createStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
        return runtimeFailure("cannot write output " + quoted(file.destination().typed) + ": " +
                              (type == OutputType::flac
                                   ? "FLAC cannot hold a sample rate of " + juce::String(sampleRate) + " Hz"
                                   : juce::String("no WAV writer for this format")));
    stream.release(); // the writer owns it now
    return writer;
}
} // namespace lume::cli
