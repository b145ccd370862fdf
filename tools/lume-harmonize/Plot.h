#pragma once

#include "Failure.h"
#include "Files.h"
#include "Render.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

class HarmonizerProcessor;

namespace lume::cli
{
/** What the harmony picture shows. */
struct PlotData
{
    juce::String title;
    double seconds = 0.0; // length of the input
    int key = 0, scale = 1;
    std::array<bool, 2> voiceSounds{};
    /** One row per pitch analysis, with the voices' shifts read after it. */
    std::vector<NoteRow> rows;
};

/** The picture's data for a render of `inputName` with the processor's
    settings: the title names the file, key, scale and the voices' settings. */
PlotData plotData(HarmonizerProcessor& processor, const juce::String& inputName, double seconds,
                  std::vector<NoteRow> rows);

/** About 100 pixels per second, from 800 to 4000. */
int plotWidth(double seconds);
constexpr int plotHeight = 480;

/** Draws the render over time: the tracked note in cream and each sounding
    voice in its colour at the pitch it sounds, on a keyboard-like grid with
    the scale's notes marked, gaps where no note is held. */
juce::Image drawPlot(const PlotData& data);

/** Writes the picture as PNG into a pending file. */
Outcome writePlot(PendingFile& file, const juce::Image& image);
} // namespace lume::cli
