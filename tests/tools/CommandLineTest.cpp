// The built lume-harmonize, run as a user would, in a scratch folder.

#include "AudioFiles.h"
#include "ToolTestSupport.h"

#include "Signals.h"
#include "SungMelody.h"
#include "editor/Palette.h"
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <unistd.h>

using namespace lume::test;

namespace
{
// Collects literals into the argument list a run takes; each literal is one argument, so
// "lvl2=-3.5 dB" stays whole despite its space.
juce::StringArray args(std::initializer_list<const char*> list)
{
    juce::StringArray a;
    for (const char* s : list)
        a.add(s);
    return a;
}

// Settings under which the plug-in passes its input through: the harmony
// voices off, the dry signal on at unity.
const std::initializer_list<const char*> dryOnly = {"--set",  "on1=Off", "--set", "on2=Off", "--set",
                                                    "dry=On", "--set",   "out=0", "--set",   "bypass=Active"};

// Appends the pass-through settings after the given arguments, so file names and options of the
// test's own come first on the command line.
juce::StringArray withDryOnly(std::initializer_list<const char*> list)
{
    auto a = args(list);
    a.addArray(args(dryOnly));
    return a;
}

// The bytes a preset file must match exactly; the tests compare them with bytesOf.
juce::MemoryBlock stateOf(HarmonizerProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// The result of loading is not returned: a missing file gives an empty block, which differs from
// any reference that has content.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// Googletest builds a new fixture for every test, so each starts with its own folder and the file
// names in the arguments are relative to it.
class CommandLine : public testing::Test
{
protected:
    TempFolder folder;

    // The limit is in bytes and lets a test make a write fail part-way, as with 64 * 1024 below.
    // Leave it out for runs that should finish.
    ToolRun run(const juce::StringArray& arguments, long fileSizeLimit = 0)
    {
        return runTool(folder.path(), arguments, fileSizeLimit);
    }

    // The contract for every failure: the exit status, one line on stderr with the program's
    // prefix, and nothing on stdout. The checks are EXPECTs, so one mismatch still shows the
    // others, and `expected` need only be part of the message.
    void expectOneLineError(const ToolRun& r, int status, const juce::String& expected)
    {
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_TRUE(r.err.startsWith("lume-harmonize: ")) << r.err;
        EXPECT_TRUE(r.err.endsWith("\n")) << r.err;
        // The closing newline is trimmed first, so any line break still found lies inside the
        // message.
        EXPECT_EQ(r.err.trimEnd().indexOfAnyOf("\r\n"), -1) << "more than one line: " << r.err;
        EXPECT_TRUE(r.err.contains(expected)) << "expected '" << expected << "' in: " << r.err;
        EXPECT_TRUE(r.out.isEmpty()) << r.out;
    }
};
} // namespace

// With the voices off, the output must equal the input sample for sample from index 0, so any
// delay in the processing has to be compensated by the tool. The cases vary format, rate, channels
// and block size together.
TEST_F(CommandLine, RendersWavAndAiffAtAnyRateLinedUpWithTheInputPlusTheTail)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;
        // Null leaves --block out, so that case runs with the tool's default.
        const char* block;
    };
    const Case cases[] = {
        {"mono.wav", 1, 44100.0, 16, nullptr},  {"stereo.wav", 2, 48000.0, 24, "1"},
        {"stereo.aiff", 2, 96000.0, 24, "333"}, {"mono.aif", 1, 22050.0, 16, "65536"},
        {"float.wav", 2, 8000.0, 32, "64"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The extra 17 samples keep the length off a multiple of the larger block sizes, so the
        // last block is a partial one. At 48000 Hz this is 28800 + 17 = 28817 samples.
        const auto length = static_cast<size_t>(c.rate * 0.6) + 17;
        const auto input = testAudio(c.channels, c.rate, length);
        writeAudio(folder / c.name, input, c.bits);
        const auto written = readAudio(folder / c.name); // the input as quantised in the file
        ASSERT_EQ(written.audio.length(), length);

        auto arguments = withDryOnly({c.name, "out.wav"});
        if (c.block != nullptr)
            arguments.addArray(args({"--block", c.block}));
        const auto r = run(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.isEmpty()) << "not a terminal, so no progress: " << r.err;

        const auto out = readAudio(folder / "out.wav");
        EXPECT_EQ(out.format, "WAV file");
        EXPECT_EQ(out.bitsPerSample, 24);
        EXPECT_FALSE(out.floatingPoint);
        EXPECT_EQ(out.audio.sampleRate, c.rate);
        ASSERT_EQ(out.audio.numChannels(), 2);
        // The output runs 0.2 s past the input: at 44100 Hz that is 8820 samples more.
        ASSERT_EQ(out.audio.length(), length + static_cast<size_t>(std::lround(0.2 * c.rate)));

        // A 24-bit step, twice: JUCE scales by 2^23 - 1 writing and 2^23 reading.
        const float quantum = 2.0f / 8388608.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Mono input has to appear on both output channels, so both are compared with its
            // channel 0.
            const auto& expected = written.audio.channels[static_cast<size_t>(c.channels == 1 ? 0 : ch)];
            const auto& got = out.audio.channels[static_cast<size_t>(ch)];
            float worst = 0.0f, tail = 0.0f;
            for (size_t i = 0; i < length; ++i)
                worst = std::max(worst, std::abs(got[i] - expected[i]));
            for (size_t i = length; i < got.size(); ++i)
                tail = std::max(tail, std::abs(got[i]));
            EXPECT_LE(worst, quantum) << "channel " << ch;
            EXPECT_LE(tail, quantum) << "channel " << ch;
        }
        // The listing comes back sorted, so the expected names are sorted too: "stereo.wav"
        // belongs after "out.wav", while "mono.wav" belongs before it. An extra entry would mean
        // that a temporary file was left behind.
        juce::StringArray expectedFiles{c.name, "out.wav"};
        expectedFiles.sort(false);
        EXPECT_EQ(folder.listing(), expectedFiles);
        (folder / c.name).deleteFile();
        (folder / "out.wav").deleteFile();
    }
}

// Compressed inputs render what JUCE decodes from them, as WAV or as 24-bit FLAC; the
// lossless ones match their source audio.
TEST_F(CommandLine, ReadsFlacOggAndMp3AndWritesFlac)
{
    // One row per compressed input; `bits` also decides where the file comes from and whether it
    // is later compared with its source audio.
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;         // 0: a copy of `seed`, a file from the fuzzer's seeds
        const char* seed; // named by its extension here, so JUCE's own readers find it
        const char* out;
    };
    const Case cases[] = {
        {"stereo.flac", 2, 44100.0, 16, nullptr, "out.wav"},      {"mono.flac", 1, 96000.0, 24, nullptr, "out.flac"},
        {"stereo.ogg", 2, 48000.0, 32, nullptr, "out.FLAC"},      {"id3.mp3", 1, 22050.0, 0, "mp3-id3-mono", "out.wav"},
        {"plain.mp3", 1, 32000.0, 0, "mp3-mono-32k", "out.flac"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zero bits selects an existing MP3 to copy; the other rows encode generated audio in the
        // format their extension names.
        if (c.bits == 0)
            juce::File(LUME_SOURCE_DIR "/fuzz/corpus/audio-file").getChildFile(c.seed).copyFileTo(folder / c.name);
        else
            writeAudio(folder / c.name, testAudio(c.channels, c.rate, static_cast<size_t>(c.rate * 0.3)), c.bits);
        const auto decoded = readAudio(folder / c.name);
        // JUCE's MP3 reader only estimates its length; the tool renders what decodes.
        auto opened = lume::cli::openInput(lume::cli::Path::fromArgument((folder / c.name).getFullPathName()));
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        // This length comes from the tool's own opening code, and the output length is checked
        // against it.
        const auto length = static_cast<size_t>((*opened)->lengthInSamples);
        // Without a lower bound, a file that decodes to nearly nothing would pass the comparisons
        // below. At 22050 Hz the bound is 882 samples.
        ASSERT_GT(length, static_cast<size_t>(c.rate * 0.04));
        ASSERT_LE(length, decoded.audio.length());
        ASSERT_EQ(decoded.audio.numChannels(), c.channels);
        ASSERT_EQ(decoded.audio.sampleRate, c.rate);

        const auto r = run(withDryOnly({c.name, c.out}));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto out = readAudio(folder / c.out);
        // The case is ignored because one row writes "out.FLAC", which must also select the FLAC
        // writer.
        const bool flac = juce::String(c.out).endsWithIgnoreCase(".flac");
        EXPECT_EQ(out.format, flac ? "FLAC file" : "WAV file");
        EXPECT_EQ(out.bitsPerSample, 24);
        EXPECT_EQ(out.audio.sampleRate, c.rate);
        ASSERT_EQ(out.audio.numChannels(), 2);
        ASSERT_EQ(out.audio.length(), length + static_cast<size_t>(std::lround(0.2 * c.rate)));

        const float quantum = 2.0f / 8388608.0f; // a 24-bit step, twice
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& expected = decoded.audio.channels[static_cast<size_t>(c.channels == 1 ? 0 : ch)];
            const auto& got = out.audio.channels[static_cast<size_t>(ch)];
            float worst = 0.0f, peak = 0.0f;
            for (size_t i = 0; i < length; ++i)
            {
                worst = std::max(worst, std::abs(got[i] - expected[i]));
                peak = std::max(peak, std::abs(got[i]));
            }
            EXPECT_LE(worst, quantum) << "channel " << ch;
            // Two silent signals would match each other perfectly, so the output must also be
            // audible.
            EXPECT_GT(peak, 0.05f) << "channel " << ch;
        }
        // Only the two FLAC rows have 16 or 24 bits here. The Ogg row is lossy and the MP3 rows
        // have no generated source to compare with.
        if (c.bits == 16 || c.bits == 24) // lossless: the source audio as quantised
        {
            const auto source = testAudio(c.channels, c.rate, length);
            // Two quantisation steps at the file's depth: for 16 bits that is 2 / 32768, about
            // 0.00006.
            const float step = 2.0f / static_cast<float>(1 << (c.bits - 1));
            for (size_t i = 0; i < length; ++i)
                ASSERT_NEAR(decoded.audio.channels[0][i], source.channels[0][i], step) << i;
        }
        (folder / c.name).deleteFile();
        (folder / c.out).deleteFile();
        // Both known files are gone by now, so whatever is still listed was left by the tool.
        EXPECT_TRUE(folder.listing().isEmpty()) << folder.listing().joinIntoString(", ");
    }
}

// A float file has no rounding to 24 bits, so the samples must be identical rather than close.
// Input and output are both 32-bit, and the settings leave the gain at unity.
TEST_F(CommandLine, FloatWritesThirtyTwoBitFloatExactly)
{
    const auto input = testAudio(2, 48000.0, 3000);
    writeAudio(folder / "in.wav", input, 32);
    const auto r = run(withDryOnly({"in.wav", "out.wav", "--float"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = readAudio(folder / "out.wav");
    EXPECT_EQ(out.bitsPerSample, 32);
    EXPECT_TRUE(out.floatingPoint);
    // 3000 input samples plus the 0.2 s tail, which is 9600 samples at 48000 Hz.
    ASSERT_EQ(out.audio.length(), 3000u + 9600u);
    // The comparison covers the input's length only; the tail after it is not looked at.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE(std::equal(input.channels[static_cast<size_t>(ch)].begin(),
                               input.channels[static_cast<size_t>(ch)].end(),
                               out.audio.channels[static_cast<size_t>(ch)].begin()))
            << "channel " << ch;
}

TEST_F(CommandLine, ReplacesAnExistingOutputOnlyWhenDone)
{
    writeAudio(folder / "in.wav", testAudio(1, 48000.0, 48000), 16);
    (folder / "out.wav").replaceWithText("an older take");

    // A write that fails part-way, here at the file size limit, keeps the old
    // file as it was and leaves no temporary behind.
    const auto failed = run(args({"in.wav", "out.wav"}), 64 * 1024);
    // The finished file would need 57600 frames of two 3-byte samples, 345600 bytes, so the limit
    // of 65536 stops it midway. The last words are the system's own text for that error.
    expectOneLineError(failed, 1, "cannot write output 'out.wav': File too large");
    EXPECT_EQ((folder / "out.wav").loadFileAsString(), "an older take");
    EXPECT_EQ(folder.listing(), juce::StringArray({"in.wav", "out.wav"}));

    // The same command without the limit shows that the limit alone caused the failure, and that
    // the old text file is then replaced.
    const auto done = run(args({"in.wav", "out.wav"}));
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(readAudio(folder / "out.wav").audio.length(), 48000u + 9600u);
    EXPECT_EQ(folder.listing(), juce::StringArray({"in.wav", "out.wav"}));
}

// All the bad files are made first, then every command runs against the same folder. No run may
// change that folder, so the cases do not depend on their order.
TEST_F(CommandLine, EveryBadInputGivesOneLineAndTouchesNothing)
{
    writeAudio(folder / "in.wav", testAudio(2, 48000.0, 4800), 24);
    writeAudio(folder / "three.wav", testAudio(3, 48000.0, 4800), 16);
    // An extensible WAV header stating 6910 channels in a format chunk longer than the file
    // (found by fuzzing the file reading).
    juce::File(LUME_SOURCE_DIR "/fuzz/corpus/audio-file/extensible-6910-channels").copyFileTo(folder / "many.wav");
    (folder / "text.wav").replaceWithText("just some words, not audio\n");
    (folder / "empty.aiff").create();
    {
        // Two ways to shorten a WAV: 30 bytes end inside the header, while half the file keeps a
        // whole header that promises more audio than follows.
        juce::MemoryBlock head = bytesOf(folder / "in.wav");
        (folder / "cut.wav").replaceWithData(head.getData(), 30);
        (folder / "half.wav").replaceWithData(head.getData(), head.getSize() / 2);
    }
    // Compressed files cut short, with a byte changed in their audio, or whose header promises
    // more than the stream holds: JUCE's readers would play silence where data is missing.
    writeAudio(folder / "whole.flac", testAudio(2, 48000.0, 48000), 16);
    writeAudio(folder / "whole.ogg", testAudio(2, 48000.0, 48000), 32);
    {
        const auto flac = bytesOf(folder / "whole.flac");
        (folder / "half.flac").replaceWithData(flac.getData(), flac.getSize() / 2);
        // XOR with a nonzero mask always changes the byte, whatever it held, and the file keeps
        // its size. Only the decoder's own checks can notice it.
        auto changed = flac;
        static_cast<char*>(changed.getData())[changed.getSize() / 2] ^= 0x5a;
        (folder / "changed.flac").replaceWithData(changed.getData(), changed.getSize());
        auto longer = flac; // STREAMINFO's 36-bit total sample count, from byte 21 of the file
        // Byte 22 holds bits 24 to 31 of the sample count, so 0x10 flips bit 28. The real count of
        // 48000 has that bit clear, so the header now promises 268435456 samples more.
        static_cast<unsigned char*>(longer.getData())[22] ^= 0x10;
        (folder / "longer.flac").replaceWithData(longer.getData(), longer.getSize());
        auto ogg = bytesOf(folder / "whole.ogg");
        static_cast<char*>(ogg.getData())[ogg.getSize() / 2] ^= 0x5a;
        (folder / "changed.ogg").replaceWithData(ogg.getData(), ogg.getSize());
        (folder / "whole.flac").deleteFile();
        (folder / "whole.ogg").deleteFile();
    }
    (folder / "text.flac").replaceWithText("fLaC, and then words\n");
    (folder / "sub").createDirectory();
    (folder / "dir.wav").createDirectory();
    // The link's target is relative to the link's own folder, so it leads to in.wav there. This
    // must succeed, or the case that writes through the link would test something else.
    ASSERT_EQ(::symlink("in.wav", (folder / "link.wav").getFullPathName().toRawUTF8()), 0);

    HarmonizerProcessor processor;
    // Kept for the whole test: it makes good.preset and its shortened copy, and after every run
    // good.preset must still equal it.
    const auto state = stateOf(processor);
    (folder / "good.preset").replaceWithData(state.getData(), state.getSize());
    (folder / "cut.preset").replaceWithData(state.getData(), 40);
    (folder / "text.preset").replaceWithText("scale=Minor\n");
    {
        juce::MemoryBlock foreign;
        // A well-formed state block whose root tag is another plug-in's, so it gets past the
        // format check and must be refused by name.
        juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("OtherPlugin"), foreign);
        (folder / "foreign.preset").replaceWithData(foreign.getData(), foreign.getSize());
    }
    // A state JUCE's XML parser would loop on for ever.
    juce::File(LUME_SOURCE_DIR "/fuzz/corpus/state/instruction-then-text").copyFileTo(folder / "frozen.preset");

    struct Case
    {
        std::initializer_list<const char*> arguments;
        // 1 means that a file could not be read or written, or may not be overwritten; 2 means
        // that the command line itself is wrong; 3 means that no key was found.
        int status;
        const char* expected;
    };
    // Some rows also fix the order of checks: missing.wav with an unknown parameter expects status
    // 2, so the arguments are judged before the input is opened. Others reach one file by several
    // spellings, such as "sub/../in.wav" and a link, because comparing the names as text would
    // miss those.
    const Case cases[] = {
        {{"missing.wav", "out.wav"}, 1, "cannot read input 'missing.wav': no such file"},
        {{"sub", "out.wav"}, 1, "cannot read input 'sub': it is a folder"},
        {{"text.wav", "out.wav"}, 1, "cannot read input 'text.wav': not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file"},
        {{"empty.aiff", "out.wav"}, 1, "cannot read input 'empty.aiff': not a WAV, AIFF, FLAC"},
        {{"text.flac", "out.wav"}, 1, "cannot read input 'text.flac': not a WAV, AIFF, FLAC"},
        {{"half.flac", "out.wav"}, 1, "cannot read input 'half.flac': damaged FLAC data"},
        {{"changed.flac", "out.wav"}, 1, "cannot read input 'changed.flac': damaged FLAC data"},
        {{"longer.flac", "out.wav"}, 1, "cannot read input 'longer.flac': its FLAC header promises"},
        {{"changed.ogg", "out.wav"}, 1, "cannot read input 'changed.ogg': damaged Ogg Vorbis data"},
        {{"in.wav", "out.mp3"}, 2, "OUT 'out.mp3' must be a .wav or .flac file"},
        {{"in.wav", "out.flac", "--float"}, 2, "--float needs a .wav OUT"},
        {{"cut.wav", "out.wav"}, 1, "cannot read input 'cut.wav'"},
        {{"half.wav", "out.wav"}, 1, "cannot read input 'half.wav': its header claims"},
        {{"three.wav", "out.wav"}, 1, "it has 3 channels; only mono and stereo files are supported"},
        {{"many.wav", "out.wav"}, 1, "cannot read input 'many.wav': not a WAV, AIFF, FLAC"},
        {{"in.wav", "in.wav"}, 1, "refusing to write OUT 'in.wav' over the input file 'in.wav'"},
        {{"in.wav", "sub/../in.wav"}, 1, "refusing to write OUT 'sub/../in.wav' over the input file"},
        {{"in.wav", "link.wav"}, 1, "refusing to write OUT 'link.wav' over the input file"},
        {{"in.wav", "out.wav", "--notes-csv", "in.wav"}, 1, "refusing to write --notes-csv 'in.wav'"},
        {{"in.wav", "out.wav", "--save-preset", "./in.wav"}, 1, "refusing to write --save-preset './in.wav'"},
        {{"in.wav", "good.wav", "--preset", "good.preset", "--notes-csv", "good.preset"},
         1,
         "over the preset 'good.preset'"},
        {{"in.wav", "out.wav", "--notes-csv", "out.wav"}, 2, "OUT and --notes-csv name the same file"},
        {{"in.wav", "missing/out.wav"}, 1, "cannot write output 'missing/out.wav': folder"},
        {{"in.wav", "text.wav/out.wav"}, 1, "is not a folder"},
        {{"in.wav", "dir.wav"}, 1, "cannot write output 'dir.wav': it is a folder"},
        {{"in.wav", "out.wav", "--save-preset", "missing/p.preset"}, 1, "cannot write preset 'missing/p.preset'"},
        {{"in.wav", "out.wav", "--notes-csv", "missing/n.csv"}, 1, "cannot write notes CSV 'missing/n.csv'"},
        {{"in.wav", "out.wav", "--set", "pitch=3"}, 2, "unknown parameter 'pitch': use one of bypass, on1"},
        {{"missing.wav", "out.wav", "--set", "pitch=3"}, 2, "unknown parameter 'pitch'"},
        {{"in.wav", "out.wav", "--set", "scale=Lydian"}, 2, "bad value 'Lydian' for scale (Scale): use one of"},
        {{"in.wav", "out.wav", "--set", "lvl1=9 dB"}, 2, "use a number from -24.0 dB to 6.0 dB"},
        {{"in.wav", "out.wav", "--bogus"}, 2, "unknown option '--bogus'"},
        {{"in.wav", "out.wav", "--block", "0"}, 2, "bad --block '0'"},
        {{"in.wav"}, 2, "missing OUT"},
        {{}, 2, "missing IN and OUT"},
        {{"in.wav", "out.wav", "--preset", "missing.preset"}, 1, "cannot read preset 'missing.preset': no such file"},
        {{"in.wav", "out.wav", "--preset", "text.preset"}, 1, "'text.preset': not a plug-in state block"},
        {{"in.wav", "out.wav", "--preset", "cut.preset"}, 1, "'cut.preset': not a plug-in state block"},
        {{"in.wav", "out.wav", "--preset", "frozen.preset"}, 1, "'frozen.preset': not a plug-in state block"},
        {{"in.wav", "out.wav", "--preset", "foreign.preset"}, 1, "a state of 'OtherPlugin', not of 'LumeHarmonizer'"},
        {{"in.wav", "out.wav", "--preset", "in.wav"}, 1, "cannot read preset 'in.wav'"},
        {{"--preset", "text.preset", "--save-preset", "new.preset"}, 1, "not a plug-in state block"},
        {{"--detect-key", "in.wav"}, 3, "no key detected in 'in.wav': only"},
        {{"--detect-key", "in.wav", "out.wav"}, 2, "--detect-key takes IN alone"},
        {{"in.wav", "out.wav", "--key", "auto", "--set", "key=E"}, 2, "--key auto chooses key and scale itself"},
        {{"in.wav", "out.wav", "--key", "E"}, 2, "bad --key 'E': only 'auto'"},
        {{"in.wav", "out.wav", "--stems", "missing/stems"}, 1, "cannot write stems to 'missing/stems': folder"},
        {{"in.wav", "out.wav", "--stems", "text.wav"}, 1, "cannot write stems to 'text.wav': it is a file"},
        {{"in.wav", "sub/voice1.wav", "--stems", "sub"}, 2, "OUT and --stems name the same file 'sub/voice1.wav'"},
        {{"in.wav", "out.wav", "--plot", "missing/p.png"}, 1, "cannot write plot 'missing/p.png': folder"},
        {{"in.wav", "out.wav", "--plot", "p.jpg"}, 2, "--plot 'p.jpg' must be a .png file"},
    };

    // Taken after the whole setup, so a single listing serves as the reference for every case.
    const auto before = folder.listing();
    const auto inputBytes = bytesOf(folder / "in.wav");
    for (const auto& c : cases)
    {
        const auto arguments = args(c.arguments);
        // Puts the full command into a failure message, since the rows have no names.
        SCOPED_TRACE(arguments.joinIntoString(" ").toStdString());
        const auto r = run(arguments);
        expectOneLineError(r, c.status, c.expected);
        EXPECT_EQ(folder.listing(), before) << "a file was left behind or removed";
        // The listing shows only names, so the contents are compared as well: a file rewritten in
        // place would otherwise go unnoticed.
        EXPECT_EQ(bytesOf(folder / "in.wav"), inputBytes);
        EXPECT_EQ(bytesOf(folder / "good.preset"), state);
    }
}

// Presets are compared as bytes in both directions: what the tool saves must equal what the
// processor stores, and what a processor stores must load in the tool.
TEST_F(CommandLine, PresetsAreThePluginsStateBlock)
{
    // Saved without audio, after --set: the bytes a plug-in with those settings stores.
    const auto saved =
        run(args({"--set", "scale=Minor", "--set", "key=E", "--set", "lvl2=-3.5 dB", "--save-preset", "minor.preset"}));
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(saved.err.isEmpty() && saved.out.isEmpty());
    {
        HarmonizerProcessor reference;
        // Values are in each parameter's own units: scale 2 reads as "Minor" and key 4 as "E". The
        // first pair is spelled out so that the list's element type can be deduced; the braces
        // after it follow.
        for (auto [id, value] : {std::pair{"scale", 2.0f}, {"key", 4.0f}, {"lvl2", -3.5f}})
        {
            auto* p = reference.tree.getParameter(id);
            // The host-facing setter takes a value from 0 to 1, so the plain value is converted by
            // the parameter's own range first.
            p->setValueNotifyingHost(p->convertTo0to1(value));
        }
        EXPECT_EQ(bytesOf(folder / "minor.preset"), stateOf(reference));
    }

    // It loads into a plug-in instance.
    {
        // A new instance starts from defaults, so the texts checked below can only come from the
        // loaded block.
        HarmonizerProcessor plugin;
        const auto block = bytesOf(folder / "minor.preset");
        plugin.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(plugin.tree.getParameter("scale")->getCurrentValueAsText(), "Minor");
        EXPECT_EQ(plugin.tree.getParameter("key")->getCurrentValueAsText(), "E");
    }

    // Loaded and saved again: the same bytes. Then --set applies on top.
    ASSERT_EQ(run(args({"--preset", "minor.preset", "--save-preset", "again.preset"})).status, 0);
    // Loading and saving must lose nothing: even a rounding change in one value would alter the
    // bytes.
    EXPECT_EQ(bytesOf(folder / "again.preset"), bytesOf(folder / "minor.preset"));
    ASSERT_EQ(run(args({"--preset", "minor.preset", "--set", "scale=Dorian", "--save-preset", "dorian.preset"})).status,
              0);
    {
        HarmonizerProcessor plugin;
        const auto block = bytesOf(folder / "dorian.preset");
        plugin.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        // Only the scale was overridden, so it changes while the key from the preset stays E.
        EXPECT_EQ(plugin.tree.getParameter("scale")->getCurrentValueAsText(), "Dorian");
        EXPECT_EQ(plugin.tree.getParameter("key")->getCurrentValueAsText(), "E");
    }

    // A state stored by a plug-in instance is a preset the tool reads, and a
    // preset may be saved over the one it came from.
    {
        HarmonizerProcessor plugin;
        auto* p = plugin.tree.getParameter("deg1");
        p->setValueNotifyingHost(p->convertTo0to1(12.0f));
        const auto block = stateOf(plugin);
        (folder / "host.preset").replaceWithData(block.getData(), block.getSize());
        // Input and output preset are the same file here, so it must be read in full before it is
        // replaced.
        ASSERT_EQ(run(args({"--preset", "host.preset", "--save-preset", "host.preset"})).status, 0);
        EXPECT_EQ(bytesOf(folder / "host.preset"), block);
    }

    // Rendering and saving in one run: both written, the preset as set.
    writeAudio(folder / "in.wav", testAudio(1, 48000.0, 2000), 16);
    ASSERT_EQ(run(args({"in.wav", "out.wav", "--preset", "minor.preset", "--save-preset", "with-audio.preset"})).status,
              0);
    // Rendering audio must not alter the settings that are saved in the same run.
    EXPECT_EQ(bytesOf(folder / "with-audio.preset"), bytesOf(folder / "minor.preset"));
    // The full listing, in sorted order, also shows that the saves and the render left no
    // temporary files.
    EXPECT_EQ(folder.listing(), juce::StringArray({"again.preset", "dorian.preset", "host.preset", "in.wav",
                                                   "minor.preset", "out.wav", "with-audio.preset"}));
}

// The CSV must give one row per 10 ms of input, with -1 where nothing is sung, and the rows must
// be the same at every block size.
TEST_F(CommandLine, NotesCsvFollowsTheSungNoteEveryAnalysis)
{
    // 0.3 s of silence, 1.2 s of a sung A3 (MIDI 57), 0.3 s of silence.
    constexpr double rate = 48000.0;
    const auto sung = vowel(220.0, rate, static_cast<size_t>(1.2 * rate));
    Audio input;
    input.sampleRate = rate;
    input.channels.emplace_back(static_cast<size_t>(1.8 * rate), 0.0f);
    // The voice starts at sample 14400 and lasts 57600 samples, so it ends at 1.5 s of the 1.8 s
    // file.
    std::copy(sung.begin(), sung.end(), input.channels[0].begin() + static_cast<long>(0.3 * rate));
    writeAudio(folder / "a3.wav", input, 24);

    juce::String first;
    // At 48000 Hz an analysis falls every 480 samples, and none of these sizes is a multiple of
    // it: 64 is shorter, 512 slightly longer, and 4096 spans more than eight.
    for (const char* block : {"512", "64", "4096"})
    {
        SCOPED_TRACE(block);
        const auto r = run(args({"a3.wav", "out.wav", "--notes-csv", "notes.csv", "--block", block}));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto csv = (folder / "notes.csv").loadFileAsString();
        // The first run's text becomes the reference for the later ones.
        if (first.isEmpty())
            first = csv;
        EXPECT_EQ(csv, first) << "the rows must not depend on the block size";

        auto lines = juce::StringArray::fromLines(csv.trimEnd());
        ASSERT_EQ(lines[0], "time_s,note");
        lines.remove(0);
        ASSERT_EQ(lines.size(), 180); // one per 10 ms of input, none in the tail
        int inside = 0, sungRows = 0;
        for (int k = 0; k < lines.size(); ++k)
        {
            const auto time = lines[k].upToFirstOccurrenceOf(",", false, false);
            const int note = lines[k].fromFirstOccurrenceOf(",", false, false).getIntValue();
            // A row carries the time at the end of its 10 ms step, so the first one reads 0.010000
            // and not zero.
            EXPECT_EQ(time, juce::String(0.01 * (k + 1), 6));
            const double t = 0.01 * (k + 1);
            // Silence is required before the voice and from 0.15 s after its end at 1.5 s. The
            // rows between these limits and the ones below are not judged, which leaves the
            // tracker time to lock on and let go.
            if (t < 0.29 || t > 1.65)
            {
                EXPECT_EQ(note, -1) << lines[k];
            }
            // The middle of the note, from 0.15 s after its start to 0.05 s before its end, where
            // every row must read 57.
            if (t > 0.45 && t < 1.45)
            {
                ++inside;
                sungRows += note == 57;
            }
        }
        // Comparing the two counts reports wrong rows once for each block size rather than once
        // per row.
        EXPECT_EQ(sungRows, inside);
    }
    EXPECT_EQ(folder.listing(), juce::StringArray({"a3.wav", "notes.csv", "out.wav"}));

    // At 44.1 kHz the analyses fall every 440 samples.
    writeAudio(folder / "short.wav", testAudio(1, 44100.0, 4410), 16);
    ASSERT_EQ(run(args({"short.wav", "short-out.wav", "--notes-csv", "short.csv"})).status, 0);
    const auto lines = juce::StringArray::fromLines((folder / "short.csv").loadFileAsString().trimEnd());
    // The header and ten rows: 4410 samples hold ten whole steps of 440, and the 10 samples left
    // over give no row.
    ASSERT_EQ(lines.size(), 1 + 10);
    // 440 samples at 44100 Hz are 0.009977 s, so the written time is the true sample position and
    // not a rounded 10 ms.
    EXPECT_EQ(lines[1].upToFirstOccurrenceOf(",", false, false), juce::String(440.0 / 44100.0, 6));
}

// A host's buffer size and the notes CSV's extra block splits are accidents of the run, not
// settings: OUT is the same file byte for byte, humanize and all, and so is a second run.
TEST_F(CommandLine, OutIsTheSameFileAtEveryBlockSizeAndWithTheNotesCsv)
{
    Audio melody{44100.0, {sungMelody({6, 2, 2, 1, 44100.0})}};
    writeAudio(folder / "in.wav", melody, 24);
    // Float output keeps differences that rounding to 24 bits could hide, which makes the byte
    // comparison stricter.
    ASSERT_EQ(run(args({"in.wav", "reference.wav", "--float"})).status, 0);
    const auto reference = bytesOf(folder / "reference.wav");

    // The first variant repeats the reference command, which covers the second run. The others go
    // from single samples to 8192, and the last joins the CSV with an odd block size.
    const std::initializer_list<std::initializer_list<const char*>> variants = {
        {"in.wav", "out.wav", "--float"},
        {"in.wav", "out.wav", "--float", "--block", "480"},
        {"in.wav", "out.wav", "--float", "--block", "1"},
        {"in.wav", "out.wav", "--float", "--block", "1000"},
        {"in.wav", "out.wav", "--float", "--block", "8192"},
        {"in.wav", "out.wav", "--float", "--notes-csv", "notes.csv"},
        {"in.wav", "out.wav", "--float", "--notes-csv", "notes.csv", "--block", "333"},
    };
    for (const auto& variant : variants)
    {
        const auto arguments = args(variant);
        SCOPED_TRACE(arguments.joinIntoString(" ").toStdString());
        const auto r = run(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing to a plain bool keeps the contents of the audio files out of a failure
        // message.
        EXPECT_TRUE(bytesOf(folder / "out.wav") == reference);
    }
}

TEST_F(CommandLine, ListsParametersAndHelpsOnStdout)
{
    const auto list = run(args({"--list-params"}));
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.err.isEmpty());
    const auto lines = juce::StringArray::fromLines(list.out.trimEnd());
    HarmonizerProcessor processor;
    const auto& parameters = processor.getParameters();
    // One heading line, then one line for each parameter.
    ASSERT_EQ(lines.size(), parameters.size() + 1);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        // Lines must follow the processor's own order. The space after the ID makes it match as a
        // whole word, so a longer ID with the same beginning would not pass.
        EXPECT_TRUE(lines[i + 1].startsWith(p->getParameterID() + " ")) << lines[i + 1];
    }

    const auto help = run(args({"--help"}));
    ASSERT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: lume-harmonize IN OUT"));
    EXPECT_TRUE(help.err.isEmpty());
}

TEST_F(CommandLine, TheBundledDemoIsAShortSungPhraseInCMajor)
{
    const auto demo = juce::File(LUME_SOURCE_DIR).getChildFile("demo/phrase.wav");
    ASSERT_TRUE(demo.existsAsFile());
    // Seven seconds of 16-bit mono at 48000 Hz take 672000 bytes, so this bound of 716800 fits the
    // longest phrase allowed below.
    EXPECT_LT(demo.getSize(), 700 * 1024);
    const auto phrase = readAudio(demo);
    EXPECT_EQ(phrase.audio.numChannels(), 1);
    EXPECT_EQ(phrase.audio.sampleRate, 48000.0);
    EXPECT_EQ(phrase.bitsPerSample, 16);
    const double seconds = static_cast<double>(phrase.audio.length()) / 48000.0;
    EXPECT_GT(seconds, 4.0);
    EXPECT_LT(seconds, 7.0);

    (folder / "out").createDirectory();
    // The folder is made beforehand because the tool refuses an output whose folder is missing.
    // The demo's path is absolute, since the run does not start in the source tree.
    const auto r =
        run(args({demo.getFullPathName().toRawUTF8(), "out/phrase-harmonized.wav", "--notes-csv", "notes.csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAudio(folder / "out/phrase-harmonized.wav").audio.length(), phrase.audio.length() + 9600);

    // The tracker hears its notes: several distinct ones, all in C major.
    std::set<int> notes;
    // Keeping only numbers above 0 drops the rows that read -1 and also the heading, whose word
    // "note" converts to 0.
    for (const auto& line : juce::StringArray::fromLines((folder / "notes.csv").loadFileAsString().trimEnd()))
        if (const int note = line.fromFirstOccurrenceOf(",", false, false).getIntValue(); note > 0)
            notes.insert(note);
    EXPECT_GE(notes.size(), 4u);
    // The remainder by 12 is the pitch class counted from C: note 57 gives 9, which is A and
    // belongs to the scale.
    for (int note : notes)
        EXPECT_TRUE(std::set<int>({0, 2, 4, 5, 7, 9, 11}).count(note % 12)) << note;
}

TEST_F(CommandLine, FindsTheKeyOrKeepsThePresetsWhenTooFewNotesAreSung)
{
    Audio melody{48000.0, {sungMelody({4, 2, 5, 3, 48000.0})}};
    writeAudio(folder / "minor.wav", melody, 24);
    // Cutting the same melody to its first 48000 samples, one second, leaves too few notes for a
    // decision.
    melody.channels[0].resize(48000);
    writeAudio(folder / "short.wav", melody, 24);

    const auto detected = run(args({"--detect-key", "minor.wav"}));
    ASSERT_EQ(detected.status, 0) << detected.err;
    // The prefix stops after "0.", so the exact confidence is free to change as long as it stays
    // below 1.
    EXPECT_TRUE(detected.out.startsWith("key: E minor (confidence 0.")) << detected.out;
    EXPECT_EQ(detected.out.trimEnd().indexOfAnyOf("\r\n"), -1) << "more than one line: " << detected.out;
    EXPECT_TRUE(detected.err.isEmpty()) << detected.err;

    // The detected key is what the render and a saved preset use.
    const auto automatic =
        run(args({"minor.wav", "out.wav", "--key", "auto", "--set", "scale=Chromatic", "--save-preset", "p.preset"}));
    EXPECT_EQ(automatic.status, 2) << "--set scale and --key auto both choose the scale";
    const auto rendered = run(args({"minor.wav", "out.wav", "--key", "auto", "--save-preset", "p.preset"}));
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    // The render prints the same line as --detect-key first, then the settings it chose, so both
    // paths must reach the same result.
    EXPECT_TRUE(rendered.out.startsWith(detected.out)) << rendered.out;
    EXPECT_TRUE(rendered.out.contains("rendering with key=E scale=Minor")) << rendered.out;
    HarmonizerProcessor saved;
    const auto block = bytesOf(folder / "p.preset");
    // Reading the preset back shows that the detected key was stored, and not only printed.
    saved.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(saved.tree.getParameter("key")->getCurrentValueAsText(), "E");
    EXPECT_EQ(saved.tree.getParameter("scale")->getCurrentValueAsText(), "Minor");

    // One second is too little: --detect-key fails, --key auto warns and
    // renders with the key it was given.
    const auto tooShort = run(args({"--detect-key", "short.wav"}));
    expectOneLineError(tooShort, 3, "no key detected in 'short.wav': only");
    const auto kept = run(args({"short.wav", "kept.wav", "--key", "auto", "--set", "deg1=+5th"}));
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(kept.out.isEmpty()) << kept.out;
    // The same short file that fails with status 3 above gives only a warning here: the render
    // succeeds and keeps the defaults, C and Major.
    EXPECT_TRUE(kept.err.startsWith("lume-harmonize: warning: no key detected in 'short.wav'")) << kept.err;
    EXPECT_TRUE(kept.err.contains("keeping key C, scale Major")) << kept.err;
    EXPECT_TRUE((folder / "kept.wav").existsAsFile());
}

// The stems must add up to the output sample by sample, including whatever level, pan and humanize
// settings are in force.
TEST_F(CommandLine, StemsMixBackToTheOutput)
{
    Audio melody{48000.0, {sungMelody({9, 2, 2, 1, 48000.0})}};
    writeAudio(folder / "in.wav", melody, 24);
    // Values away from neutral matter here: a stem written without the output gain or the voice's
    // level would no longer add up to the mix.
    const auto settings = {"--float", "--set",   "humanize=80", "--set",   "pan1=-70",
                           "--set",   "lvl2=-3", "--set",       "out=-4.5"};

    auto all = args({"in.wav", "out.wav", "--stems", "stems"});
    all.addArray(args(settings));
    const auto r = run(all);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stems: wrote stems/dry.wav, stems/voice1.wav, stems/voice2.wav\n");

    const auto out = readAudio(folder / "out.wav").audio;
    std::map<juce::String, Audio> stems;
    for (const char* name : {"dry.wav", "voice1.wav", "voice2.wav"})
    {
        stems[name] = readAudio(folder / ("stems/" + juce::String(name))).audio;
        ASSERT_EQ(stems[name].numChannels(), 2) << name;
        // Equal lengths are required before the loop below, which reads all three stems with the
        // output's indices.
        ASSERT_EQ(stems[name].length(), out.length()) << name;
    }
    double largestError = 0.0, voiceLevel = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < out.length(); ++i)
        {
            // Starting in double keeps the sum of three floats from adding rounding of its own to
            // the error being measured.
            const double sum = static_cast<double>(stems["dry.wav"].channels[c][i]) +
                               stems["voice1.wav"].channels[c][i] + stems["voice2.wav"].channels[c][i];
            largestError = std::max(largestError, std::abs(sum - out.channels[c][i]));
            voiceLevel = std::max(voiceLevel, static_cast<double>(std::abs(stems["voice2.wav"].channels[c][i])));
        }
    EXPECT_LT(largestError, 1.0e-6);
    // The sum would also be right if the dry stem held everything, so a voice stem is checked for
    // real sound.
    EXPECT_GT(voiceLevel, 0.05) << "the voices sound";

    // A voice that is off gives no file; a run that fails leaves no folder.
    auto oneVoice = args({"in.wav", "out2.wav", "--stems", "fewer", "--set", "on2=Off"});
    const auto fewer = run(oneVoice);
    ASSERT_EQ(fewer.status, 0) << fewer.err;
    EXPECT_EQ(fewer.out, "stems: wrote fewer/dry.wav, fewer/voice1.wav (voice 2 is off)\n");
    // The message and the folder must agree: voice 2 is named as off and no silent file stands in
    // its place.
    EXPECT_FALSE((folder / "fewer/voice2.wav").exists());

    const auto before = folder.listing();
    const auto failed = run(args({"in.wav", "out3.wav", "--stems", "failed"}), 64 * 1024);
    EXPECT_EQ(failed.status, 1);
    // The size limit stops the run after it has begun, and the listing must match the earlier one,
    // without out3.wav or a folder named "failed".
    EXPECT_EQ(folder.listing(), before);
}

TEST_F(CommandLine, PlotDrawsTheVoicesInTheirColours)
{
    Audio melody{48000.0, {sungMelody({0, 1, 4, 2, 48000.0})}};
    writeAudio(folder / "in.wav", melody, 24);
    const double seconds = static_cast<double>(melody.length()) / 48000.0;
    const auto r = run(args({"in.wav", "out.wav", "--plot", "harmony.png"}));
    ASSERT_EQ(r.status, 0) << r.err;

    const auto image = juce::ImageFileFormat::loadFrom(folder / "harmony.png");
    ASSERT_TRUE(image.isValid());
    // The width is 100 pixels a second, held between 800 and 4000: 5 s gives 800 and 12.5 s gives
    // 1250.
    EXPECT_EQ(image.getWidth(), juce::jlimit(800, 4000, static_cast<int>(std::lround(seconds * 100.0))));
    EXPECT_EQ(image.getHeight(), 480);
    // Counts pixels by exact colour. A colour that was not drawn reads as 0, so its check fails as
    // it should.
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt(x, y).getARGB()];
    // Lines three pixels thick along most of the phrase.
    EXPECT_GT(counts[lume::kCream.getARGB()], 1000);
    EXPECT_GT(counts[lume::kCyan.getARGB()], 1000);
    // The third line's colour is written out as a value, so it has to be changed here if the
    // plot's colour changes. A thickness of three pixels makes 1000 pixels about 333 columns of
    // line.
    EXPECT_GT(counts[0xFFC77DFFu], 1000);
}
