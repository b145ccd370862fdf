/*
 * Turns the pitch rows of a render into a PNG picture. The processor is read once, in plotData,
 * which copies what the picture needs into a PlotData; drawPlot works from that alone, and
 * writePlot encodes the result. Drawing starts by finding the range of notes, from which a Frame
 * is built that maps seconds and notes to pixels for the layers that follow. Those are painted
 * from back to front, and a negative pitch means "no note" throughout.
 */
#include "Plot.h"

#include "KeyFinder.h"

#include "processor/HarmonizerPalette.h"
#include "processor/HarmonizerProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lume::cli
{
namespace
{
// Margins in pixels around the note grid: note names on the left, title and legend above, seconds
// below. At a height of 480 they leave 410 pixels for the rows.
constexpr int left = 46, right = 14, top = 40, bottom = 30;

/** The harmony screen's colours, read through the harmonizer's colour IDs as the window reads them. */
struct PlotColours
{
    juce::Colour background, panel, accent, text, input;
    std::array<juce::Colour, 2> voices;
};

// The look-and-feel is a temporary used as a lookup table: setColours fills it, the colours are
// copied out by value, and it can then go out of scope.
PlotColours plotColours()
{
    juce::LookAndFeel_V4 look;
    harmonizer::setColours(look);
    return {look.findColour(backgroundColourId),
            look.findColour(panelColourId),
            look.findColour(accentColourId),
            look.findColour(textColourId),
            look.findColour(harmonizer::inputColourId),
            {look.findColour(harmonizer::voiceColourId(0)), look.findColour(harmonizer::voiceColourId(1))}};
}

// Percent signs are joined directly and other units after a space, giving "50%" but "-6.0 dB". A
// parameter without a label yields its text alone.
juce::String valueText(HarmonizerProcessor& processor, Param p)
{
    auto* parameter = parameterOf(processor.tree, p);
    const auto label = parameter->getLabel();
    const auto text = parameter->getCurrentValueAsText();
    return label.isEmpty() ? text : text + (label == "%" ? "" : " ") + label;
}

float rawOf(HarmonizerProcessor& processor, Param p)
{
    return rawValue(processor.tree, p)->load();
}

bool isOn(HarmonizerProcessor& processor, Param p)
{
    return rawOf(processor, p) > 0.5f;
}

// Rounding comes before the cast because the index is held as a float, where 2.9999 must become 3
// and not 2. The clamp keeps the result usable as an index into the choices.
int choiceOf(HarmonizerProcessor& processor, Param p)
{
    return juce::jlimit(0, static_cast<int>(parameterInfo(p).high), static_cast<int>(std::lround(rawOf(processor, p))));
}

// Octaves are numbered so that note 60 falls in octave 4 (60 / 12 - 1). The note must not be
// negative, or the remainder would be a negative index; drawPlot limits its range to 0 to 127.
juce::String noteName(int note)
{
    return HarmonizerProcessor::keyNames()[note % 12] + juce::String(note / 12 - 1);
}

bool isBlackKey(int note)
{
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The pitch a line sits at in a row, or -1 where it has none.
using PitchOf = int (*)(const NoteRow&, int voice);

// The voice is ignored; the parameter is there so that this function fits PitchOf and drawLine can
// serve both the input and the voices.
int inputPitch(const NoteRow& row, int)
{
    return row.note;
}

// The shift is in semitones and may be fractional, so the line sits on the nearest row: note 57
// shifted by 3.6 is drawn at 61. Without a held note there is nothing to shift, and the gap is
// passed on.
int voicePitch(const NoteRow& row, int voice)
{
    return row.note < 0 ? -1 : row.note + static_cast<int>(std::lround(row.shifts[static_cast<size_t>(voice)]));
}

// Maps time and pitch to pixels. It divides by seconds and by the number of rows, so seconds must
// be above zero and highest not below lowest; drawPlot sees to both.
struct Frame
{
    juce::Rectangle<int> area;
    double seconds;
    int lowest, highest; // notes at the bottom and top rows

    // Both end notes have a row of their own, hence the + 1: a range of 57 to 75 is 19 rows of
    // about 21.6 pixels.
    float rowHeight() const { return static_cast<float>(area.getHeight()) / static_cast<float>(highest - lowest + 1); }
    // Pixels count downwards while pitch rises, so the distance is measured from the highest note.
    float rowTop(int note) const
    {
        return static_cast<float>(area.getY()) + static_cast<float>(highest - note) * rowHeight();
    }
    // On a pixel centre, so a line three pixels thick covers whole pixels.
    float centreOf(int note) const { return std::floor(rowTop(note) + rowHeight() * 0.5f) + 0.5f; }
    float xOf(double t) const
    {
        return static_cast<float>(area.getX()) + static_cast<float>(t / seconds) * static_cast<float>(area.getWidth());
    }
};

void drawKeyboard(juce::Graphics& g, const Frame& f, const PlotData& data, const PlotColours& c)
{
    const auto& row = HarmonizerProcessor::scaleNotes(data.scale);
    // Scale 0 is chromatic and marks nothing. The second + 12 and % 12 are needed because C++
    // remainders can be negative: note 2 in key 9 gives -7, which becomes 5. The tonic test below
    // compares only with zero, so it needs no such shift.
    auto inScale = [&](int note)
    { return data.scale >= 1 && std::find(row.begin(), row.end(), ((note - data.key) % 12 + 12) % 12) != row.end(); };

    g.setFont(juce::Font(juce::FontOptions(std::min(12.0f, f.rowHeight() + 1.0f))));
    // Up to 45 rows in 410 pixels stay at 9 pixels or more, and each gets its name. With more rows
    // the names would run together, so only multiples of 12 are labelled.
    const bool labelEvery = f.rowHeight() >= 9.0f;
    for (int note = f.lowest; note <= f.highest; ++note)
    {
        const auto y = f.rowTop(note);
        const juce::Rectangle<float> band(static_cast<float>(f.area.getX()), y, static_cast<float>(f.area.getWidth()),
                                          f.rowHeight());
        g.setColour(isBlackKey(note) ? c.background : c.panel);
        g.fillRect(band);
        if (inScale(note))
        {
            // The scale's notes: a lit key at the left edge, the tonic brighter.
            const bool tonic = (note - data.key) % 12 == 0;
            g.setColour(c.accent.withAlpha(tonic ? 0.55f : 0.25f));
            g.fillRect(band.withWidth(6.0f));
            if (tonic)
            {
                g.setColour(c.accent.withAlpha(0.06f));
                g.fillRect(band);
            }
        }
        g.setColour(c.background.brighter(0.15f));
        g.drawHorizontalLine(static_cast<int>(std::round(y)), static_cast<float>(f.area.getX()),
                             static_cast<float>(f.area.getRight()));
        if (labelEvery || note % 12 == 0)
        {
            g.setColour(inScale(note) ? c.text : c.text.withAlpha(0.35f));
            g.drawText(noteName(note), juce::Rectangle<float>(2.0f, y, left - 8.0f, f.rowHeight()),
                       juce::Justification::centredRight, false);
        }
    }
}

void drawTimeAxis(juce::Graphics& g, const Frame& f, const PlotColours& c)
{
    g.setFont(juce::Font(juce::FontOptions(12.0f)));
    // Labels at least 60 px apart, on round numbers of seconds.
    const double pixelsPerSecond = f.area.getWidth() / f.seconds;
    // The loop stops at the first step wide enough and otherwise ends on 3600. A 200 s input has
    // 3940 pixels, or 19.7 per second, so 1 and 2 are too narrow and 5 is chosen at 98.5 pixels.
    int step = 1;
    for (int candidate : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600})
    {
        step = candidate;
        if (candidate * pixelsPerSecond >= 60.0)
            break;
    }
    // The length is cut to whole seconds, so the last label never lies beyond the end; an input
    // shorter than a second gets only "0 s".
    for (int s = 0; s <= static_cast<int>(f.seconds); s += step)
    {
        const float x = std::round(f.xOf(s)) + 0.5f;
        g.setColour(c.text.withAlpha(0.08f));
        g.drawVerticalLine(static_cast<int>(x), static_cast<float>(f.area.getY()),
                           static_cast<float>(f.area.getBottom()));
        g.setColour(c.text.withAlpha(0.6f));
        g.drawText(juce::String(s) + " s",
                   juce::Rectangle<float>(x - 30.0f, static_cast<float>(f.area.getBottom() + 6), 60.0f, 16.0f),
                   juce::Justification::centred, false);
    }
}

// Steps along the rows: a flat stretch per held note, a riser where the
// pitch changes, and a gap wherever the line has no pitch.
void drawLine(juce::Graphics& g, const Frame& f, const std::vector<NoteRow>& rows, PitchOf pitchOf, int voice,
              juce::Colour colour, double rowSeconds)
{
    juce::Path path;
    // Only the sign of previous matters: negative means the pen is up, and the next pitched row
    // must start a new sub-path instead of joining across the gap.
    int previous = -1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int pitch = pitchOf(rows[i], voice);
        if (pitch < 0)
        {
            previous = -1;
            continue;
        }
        // A row is a moment in time, so it is stretched by rowSeconds to meet the next one. This
        // also lets a single row between two gaps show up.
        const float x0 = f.xOf(rows[i].seconds), x1 = f.xOf(rows[i].seconds + rowSeconds);
        // The range was cut to MIDI's 0 to 127, so a voice shifted beyond it is drawn on the edge
        // row.
        const float y = f.centreOf(juce::jlimit(f.lowest, f.highest, pitch));
        if (previous < 0)
            path.startNewSubPath(x0, y);
        else
            path.lineTo(x0, y);
        path.lineTo(x1, y);
        previous = pitch;
    }
    g.setColour(colour);
    // Butt ends stop the line where the note stops, and mitred joins keep the corners of the steps
    // square.
    g.strokePath(path, juce::PathStrokeType(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawLegend(juce::Graphics& g, const PlotData& data, int width, const PlotColours& c)
{
    struct Item
    {
        const char* name;
        juce::Colour colour;
        bool shown;
    };
    const Item items[] = {{"input", c.input, true},
                          {"voice 1", c.voices[0], data.voiceSounds[0]},
                          {"voice 2", c.voices[1], data.voiceSounds[1]}};
    g.setFont(juce::Font(juce::FontOptions(12.0f)));
    // Laid out from the right margin leftwards, 76 pixels per entry, which is why the items are
    // taken in reverse. A hidden voice uses no space: at width 800, voice 2 starts its text at 734
    // and the next entry begins from 710.
    float x = static_cast<float>(width - right);
    for (int i = 2; i >= 0; --i)
    {
        if (!items[i].shown)
            continue;
        x -= 52.0f;
        g.setColour(c.text.withAlpha(0.8f));
        g.drawText(items[i].name, juce::Rectangle<float>(x, 22.0f, 50.0f, 14.0f), juce::Justification::centredLeft,
                   false);
        x -= 18.0f;
        g.setColour(items[i].colour);
        g.fillRect(juce::Rectangle<float>(x, 28.0f, 14.0f, 3.0f));
        x -= 6.0f;
    }
}
} // namespace

// Must be called while the processor still holds the settings used for the render, since the title
// and the choice of lines come from its present values.
PlotData plotData(HarmonizerProcessor& processor, const juce::String& inputName, double seconds,
                  std::vector<NoteRow> rows)
{
    PlotData data;
    data.seconds = seconds;
    data.rows = std::move(rows);
    data.key = choiceOf(processor, Param::key);
    data.scale = choiceOf(processor, Param::scale);
    const bool bypassed = isOn(processor, Param::bypass);
    const bool chromatic = data.scale == 0;

    // Without a scale the key has no bearing on the notes, so the title gives only the name of the
    // first scale choice.
    juce::StringArray parts{inputName,
                            chromatic ? parameterInfo(Param::scale).choices[0] : keyText(data.key, data.scale)};
    for (int v = 0; v < 2; ++v)
    {
        const auto n = juce::String(v + 1);
        const auto& voice = voiceParams[static_cast<size_t>(v)];
        // Bypass silences both voices whatever their own switches say, so they are left out of the
        // drawing and listed as off.
        data.voiceSounds[static_cast<size_t>(v)] = !bypassed && isOn(processor, voice.on);
        if (!data.voiceSounds[static_cast<size_t>(v)])
        {
            parts.add("voice " + n + " off");
            continue;
        }
        // The voices follow a different parameter in each case: a fixed interval in semitones when
        // chromatic, a scale degree otherwise.
        const auto interval =
            chromatic ? valueText(processor, voice.interval) + " st" : valueText(processor, voice.degree);
        parts.add("voice " + n + " " + interval + ", " + valueText(processor, voice.level) + ", pan " +
                  valueText(processor, voice.pan));
    }
    // Bypass is reported in place of "dry off", as the dry switch is only looked at when the
    // plug-in is active.
    if (bypassed)
        parts.add("bypassed");
    else if (!isOn(processor, Param::dry))
        parts.add("dry off");
    // The two escaped bytes are a middle dot in UTF-8, with two spaces on each side.
    data.title = parts.joinIntoString("  \xc2\xb7  ");
    return data;
}

int plotWidth(double seconds)
{
    // Lengths up to 8 s share the minimum width and those from 40 s the maximum; between them
    // 12.34 s gives 1234 pixels. A negative length counts as zero.
    return juce::jlimit(800, 4000, static_cast<int>(std::lround(100.0 * std::max(0.0, seconds))));
}

juce::Image drawPlot(const PlotData& data)
{
    const int width = plotWidth(data.seconds);
    // The software image type keeps the pixels in ordinary memory and uses JUCE's own renderer
    // rather than the platform's.
    juce::Image image(juce::Image::ARGB, width, plotHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const auto c = plotColours();
    g.fillAll(c.background);

    // The pitch range holds every line drawn, with room above and below,
    // and at least an octave and a half.
    int lowest = 200, highest = -1;
    // The starting values lie outside the notes on purpose, so the first held note replaces both,
    // and highest stays negative if there is none. Voices that do not sound are left out, or they
    // would stretch the range for lines never drawn.
    for (const auto& row : data.rows)
    {
        if (row.note < 0)
            continue;
        lowest = std::min(lowest, row.note);
        highest = std::max(highest, row.note);
        for (int v = 0; v < 2; ++v)
            if (data.voiceSounds[static_cast<size_t>(v)])
            {
                lowest = std::min(lowest, voicePitch(row, v));
                highest = std::max(highest, voicePitch(row, v));
            }
    }
    // With no note held the grid is still drawn, around 66: the margins give 64 to 68, and the
    // widening below ends at 57 to 75.
    if (highest < 0)
        lowest = highest = 66;
    lowest -= 2;
    highest += 2;
    while (highest - lowest < 18)
    {
        --lowest;
        ++highest;
    }
    // Cut last, because the margins and the widening can both push past the MIDI range. Near its
    // ends the picture may therefore show fewer rows than the minimum above.
    lowest = std::max(0, lowest);
    highest = std::min(127, highest);

    const Frame frame{
        {left, top, width - left - right, plotHeight - top - bottom}, std::max(data.seconds, 1.0e-3), lowest, highest};
    drawKeyboard(g, frame, data, c);
    drawTimeAxis(g, frame, c);

    // The spacing is read from the first two rows and applied to all, which relies on evenly
    // spaced analyses. With fewer than two rows 10 ms stands in.
    const double rowSeconds = data.rows.size() >= 2 ? data.rows[1].seconds - data.rows[0].seconds : 0.01;
    for (int v = 0; v < 2; ++v)
        if (data.voiceSounds[static_cast<size_t>(v)])
            drawLine(g, frame, data.rows, voicePitch, v, c.voices[static_cast<size_t>(v)], rowSeconds);
    // Drawn after the voices, so the input stays visible where a voice sounds the same note.
    drawLine(g, frame, data.rows, inputPitch, 0, c.input, rowSeconds);

    g.setColour(c.text);
    g.setFont(juce::Font(juce::FontOptions(14.0f)));
    // The last argument shortens a title that is too long with an ellipsis. The box ends at 22
    // pixels, where the legend starts.
    g.drawText(data.title, juce::Rectangle<int>(left, 4, width - left - right, 18), juce::Justification::centredLeft,
               true);
    drawLegend(g, data, width, c);
    return image;
}

Outcome writePlot(PendingFile& file, const juce::Image& image)
{
    auto stream = file.createStream();
    juce::PNGImageFormat png;
    const bool written = png.writeImageToStream(image, *stream);
    // The stream is closed before hasFailed() is asked, so that trouble while it finishes writing
    // is not missed. A failed encode and a failed write are reported in the same way.
    stream.reset();
    if (file.hasFailed() || !written)
        return file.writeFailure();
    return {};
}
} // namespace lume::cli
