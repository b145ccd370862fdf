/*
 * Generates a test melody in two stages: compose draws a list of pitches and durations from the
 * scale, and sungMelody turns that list into samples by reading a wave table at a gliding,
 * vibrating pitch. One random generator runs through both stages, so adding, removing or
 * reordering a draw changes everything after it for the same seed. A pitch of 0 marks a breath,
 * and the phrase starts and ends are found from these breaths. readerOver is separate and wraps
 * finished samples as an in-memory WAV.
 */
#include "SungMelody.h"

#include "processor/HarmonizerProcessor.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lume::test
{
namespace
{
struct Note
{
    double pitch; // MIDI, 0 for a breath
    double seconds;
};

// Scale positions run on across octaves: position n is the tonic an octave up.
double pitchAt(int position, int tonic, const std::vector<int>& row)
{
    const int n = static_cast<int>(row.size());
    // Division rounded down, also for negative positions. In a seven-note scale position 7 gives
    // octave 1 and index 0, while -1 gives octave -1 and index 6, the seventh just below the
    // tonic.
    const int octave = position >= 0 ? position / n : -((-position + n - 1) / n);
    return tonic + row[static_cast<size_t>(position - octave * n)] + 12 * octave;
}

int positionOf(int offset, const std::vector<int>& row)
{
    const auto it = std::find(row.begin(), row.end(), offset);
    return it == row.end() ? -1 : static_cast<int>(it - row.begin());
}

std::vector<Note> compose(const MelodySpec& spec, std::mt19937& random)
{
    const auto& row = HarmonizerProcessor::scaleNotes(spec.scale);
    const int n = static_cast<int>(row.size());
    // Puts the tonic between 57 and 68: key 9 gives 57, key 0 gives 60 and key 8 gives 68.
    const int tonic = 57 + (spec.key - 9 + 12) % 12;

    // The tones a tonal melody rests on: tonic, third and fifth, as the scale has them.
    std::vector<int> stable{0};
    // Offsets the scale lacks are skipped, so major and minor each contribute their own third. The
    // tonic stays at index 0, which lets the open endings leave it out by drawing from index 1.
    for (int offset : {3, 4, 7})
        if (const int p = positionOf(offset, row); p >= 0)
            stable.push_back(p);

    auto uniform = [&random](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    // The remainder of a negative number is negative in C++, hence the second step: with n = 7,
    // position -2 becomes 5.
    auto isStable = [&](int position)
    { return std::count(stable.begin(), stable.end(), ((position % n) + n) % n) > 0; };

    std::vector<Note> notes;
    for (int phrase = 0; phrase < spec.phrases; ++phrase)
    {
        int position = stable[std::uniform_int_distribution<size_t>(0, stable.size() - 1)(random)];
        const int length = std::uniform_int_distribution<int>(6, 9)(random);
        for (int i = 0; i < length; ++i)
        {
            const double beat = chance(0.3) ? 0.25 : (chance(0.5) ? 0.375 : 0.5);
            notes.push_back({pitchAt(position, tonic, row), beat * (isStable(position) ? 1.6 : 1.0)});
            // 70 % of the moves are single steps, 15 % skip two positions and 15 % jump to a
            // stable tone, in the upper octave if the melody is already there.
            if (chance(0.7))
                position += chance(0.5) ? 1 : -1;
            else if (chance(0.5))
                position += chance(0.5) ? 2 : -2;
            else
                position = stable[std::uniform_int_distribution<size_t>(0, stable.size() - 1)(random)] +
                           (position >= n ? n : 0);
            // For a seven-note scale this is the range from the sixth below the tonic to the fifth
            // above the upper tonic.
            position = std::clamp(position, -2, n + 4);
        }
        if (!spec.everyPhraseEndsHome && phrase + 1 < spec.phrases && stable.size() > 1)
        {
            // An open end: a long third or fifth.
            const int rest = stable[std::uniform_int_distribution<size_t>(1, stable.size() - 1)(random)];
            notes.push_back({pitchAt(rest, tonic, row), uniform(0.9, 1.3)});
            notes.push_back({0.0, uniform(0.3, 0.5)});
            continue;
        }
        // Home at the end of the phrase: a step or two down to a long tonic.
        notes.push_back({pitchAt(position >= n / 2 ? 1 : -1, tonic, row), 0.3});
        // A phrase that finished in the upper half ends on the upper tonic in 30 % of cases. The
        // chance is drawn only then, so the number of draws depends on the position.
        notes.push_back({static_cast<double>(tonic + (position >= n / 2 && chance(0.3) ? 12 : 0)), uniform(0.9, 1.3)});
        notes.push_back({0.0, uniform(0.3, 0.5)});
    }
    return notes;
}

// One period of a voice-like tone: harmonics falling at 9 dB per octave with
// a lift around 700 Hz for a fundamental of 220 Hz, drawn once.
std::vector<float> waveTable()
{
    constexpr int size = 4096;
    // The extra entry repeats the start of the period, so interpolation can read table[j + 1] at
    // the last index without wrapping.
    std::vector<float> table(size + 1);
    for (int k = 1; k <= 16; ++k)
    {
        // The third harmonic, at 660 Hz, is nearest the peak: its lift is about 2.47, which gives
        // an amplitude of about 0.48 after dividing by 3 to the power 1.5.
        const double lift = 1.0 + 1.5 * std::exp(-std::pow((k * 220.0 - 700.0) / 300.0, 2.0));
        const double amplitude = lift / std::pow(k, 1.5);
        for (int i = 0; i <= size; ++i)
            table[static_cast<size_t>(i)] +=
                static_cast<float>(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * k * i / size));
    }
    return table;
}
} // namespace

std::vector<float> sungMelody(const MelodySpec& spec)
{
    std::mt19937 random(spec.seed * 7919u + static_cast<unsigned>(spec.key * 31 + spec.scale));
    const auto notes = compose(spec, random);
    const auto table = waveTable();
    const double rate = spec.sampleRate;
    const double glide = 0.06, attack = 0.03, release = 0.06;
    std::normal_distribution<double> breath(0.0, 1.0);
    std::uniform_real_distribution<double> wobble(-0.3, 0.3);

    std::vector<float> out;
    double phase = 0.0, previousPitch = 0.0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        const auto samples = static_cast<size_t>(note.seconds * rate);
        const bool sung = note.pitch > 0.0;
        // previousPitch is 0 at the beginning and after a breath, so such a note starts at its own
        // pitch with an attack instead of gliding.
        const bool phraseStart = sung && previousPitch <= 0.0;
        const bool phraseEnd = sung && (i + 1 == notes.size() || notes[i + 1].pitch <= 0.0);
        const double vibratoRate = 5.5 + wobble(random);
        for (size_t s = 0; s < samples; ++s)
        {
            const double t = static_cast<double>(s) / rate;
            double sample = 0.0;
            if (sung)
            {
                double pitch = note.pitch;
                // A half cosine in semitones: the old pitch at t = 0, halfway at 0.03 s and the
                // new pitch at 0.06 s, with no corner at either end.
                if (!phraseStart && t < glide)
                    pitch = previousPitch + (note.pitch - previousPitch) * 0.5 *
                                                (1.0 - std::cos(juce::MathConstants<double>::pi * t / glide));
                // No vibrato for the first 0.15 s, then a rise to the full depth at 0.35 s; a note
                // of 0.25 s gets only to half of it.
                const double depth = 0.3 * std::clamp((t - 0.15) / 0.2, 0.0, 1.0); // semitones
                pitch += depth * std::sin(2.0 * juce::MathConstants<double>::pi * vibratoRate * t);
                const double frequency = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
                phase += frequency / rate;
                // The phase carries on from note to note, so a pitch change makes no click.
                // Keeping it below 1 also keeps the table index below 4096.
                phase -= std::floor(phase);
                const double position = phase * 4096.0;
                const auto j = static_cast<size_t>(position);
                const double f = position - static_cast<double>(j);
                double envelope = 1.0;
                if (phraseStart)
                    envelope *= std::min(1.0, t / attack);
                if (phraseEnd)
                    envelope *= std::min(1.0, (note.seconds - t) / release);
                sample = envelope * (table[j] + f * (table[j + 1] - table[j])) * 0.12;
            }
            // The noise is added during breaths too, so the pauses are not digital silence.
            out.push_back(static_cast<float>(sample + 0.002 * breath(random)));
        }
        previousPitch = note.pitch;
    }
    return out;
}

std::unique_ptr<juce::AudioFormatReader> readerOver(const std::vector<float>& samples, double sampleRate)
{
    // The block must outlive the writer, and the writer must be gone before the block is read,
    // because its destruction finishes the header and the stream. The inner scope ensures both.
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(block, false), sampleRate, 1, 32, {}, 0));
        const float* channels[] = {samples.data()};
        writer->writeFromFloatArrays(channels, 1, static_cast<int>(samples.size()));
    }
    juce::WavAudioFormat wav;
    // The block moves into the stream and the reader owns the stream, so the reader does not
    // depend on `samples` after the return.
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(new juce::MemoryInputStream(std::move(block)), true));
}
} // namespace lume::test
