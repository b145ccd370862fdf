#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lume::soak
{
/** One stretch of the soak at one sample rate: the instance is prepared once, then fed
    sung phrases, long silences, loud bursts and bursts of NaN and infinity in blocks
    of changing size, while one parameter after another is automated every block. */
struct RunSpec
{
    double sampleRate = 48000.0;
    int maximumBlock = 512;
    double seconds = 60.0;
    unsigned seed = 1;
    double probeScale = 1.0; // shortens the timing probes' phrase and silences, for a quick run
};

/** Timings of one probe: the same material at the start and at the end of a run. */
struct Probe
{
    double phraseMedianUs = 0.0;        // a block of a sung phrase, median
    double phraseSpreadUs = 0.0;        // its interquartile range: the run-to-run noise
    double afterNoteMedianUs = 0.0;     // a block of silence in the second after a loud note
    double steadySilenceMedianUs = 0.0; // a block of silence long after any sound
};

/** What the process's heap may hold at the end beyond what it held after prepareToPlay: JUCE's
    message queue grows and shrinks its storage as its timer thread posts and the message thread
    handles, and a message may be waiting at either measurement. A leak in the engine would grow
    with the blocks, by megabytes over an hour. */
constexpr long long heapAllowance = 1024;

struct RunReport
{
    RunSpec spec;
    double audioSeconds = 0.0;
    long long blocks = 0;
    int latencyAtPrepare = 0;
    int latencyChanges = 0;         // blocks after which the reported latency was not the prepared one
    long long nonFiniteSamples = 0; // in the output
    float outputPeak = 0.0f;
    float inputPeak = 0.0f; // of the finite input
    int silences = 0;
    int metersAboveFloorAfterSilence = 0;          // silences at whose end a meter or the note had not settled
    long long audioThreadAllocations = 0;          // in processBlock and the automation around it
    long long heapAfterPrepare = 0, heapAtEnd = 0; // bytes the process has in use
    Probe start, end;
    double wallSeconds = 0.0;

    /** The checks that hold whatever the machine: no timing among them. */
    [[nodiscard]] bool sound(float outputBound) const
    {
        return latencyChanges == 0 && nonFiniteSamples == 0 && outputPeak <= outputBound &&
               metersAboveFloorAfterSilence == 0 && audioThreadAllocations == 0 &&
               heapAtEnd - heapAfterPrepare <= heapAllowance && silences > 0;
    }
};

/** The loudest output the soak's input may give: bursts reach full scale, and the dry path and
    two voices at their highest levels (+6 dB), through the output at its highest gain (+12 dB),
    add up to 20 times that where their peaks meet; a shifted voice's waveform, its phases
    rearranged, may peak above its input's, so twice that is allowed. */
constexpr float outputBound = 2.0f * 1.0f * (1.0f + 2.0f * 2.0f) * 4.0f;

/** Runs one stretch on a fresh instance. */
RunReport run(const RunSpec& spec);

/** The sample rates and block sizes a soak of `hours` goes through, one run each, sharing the
    time equally. */
std::vector<RunSpec> schedule(double hours);

/** One line per run and a summary, for the soak's output. */
std::string describe(const std::vector<RunReport>& reports);
} // namespace lume::soak
