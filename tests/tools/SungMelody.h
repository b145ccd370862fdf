#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace lume::test
{
/** What a generated melody is sung in. */
struct MelodySpec
{
    int key = 0;   // pitch class of the tonic
    int scale = 1; // index like the "scale" parameter, 1..8
    unsigned seed = 1;
    int phrases = 2;
    double sampleRate = 48000.0;
    /** Every phrase ends long on the tonic; otherwise only the last does and
        the others stop on the third or fifth, as a verse line often does. */
    bool everyPhraseEndsHome = true;
};

/** A sung-like melody: phrases of six to nine notes that walk the scale
    mostly by step, lean on the tonic, third and fifth, and end long on the
    tonic, sung by a harmonic-rich voice with delayed vibrato, glides between
    notes, breaths between phrases and a little breath noise. The tonic lies
    between A3 and G#4. Reproducible from the seed. */
std::vector<float> sungMelody(const MelodySpec& spec);

/** A reader over mono samples, as the tool gets from a file. */
std::unique_ptr<juce::AudioFormatReader> readerOver(const std::vector<float>& samples, double sampleRate);
} // namespace lume::test
