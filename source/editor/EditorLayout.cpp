/*
 * Turns a list of short text entries into the editor's controls and derives the window size from
 * them. The constructor first counts the entries that take a cell, which fixes the column count,
 * then lets buildGrid() walk the list and hand control entries to addControlEntry(). That method
 * parses the entry, adds a record and picks a widget from the parameter's kind and the entry's
 * marker. Groups are stored as index pairs into the controls array, so the code that paints them
 * depends on the order in which controls are added here.
 */
#include "editor/Editor.h"

#include "editor/Palette.h"

#include <LumeResources.h>

#include <cstdlib>

namespace lume
{
namespace
{
constexpr int cellWidth = 104;
constexpr int rowHeight = 126;
// Has to exceed the height of 206 that a fader control gets, so that the next row starts below it.
constexpr int faderRowHeight = 210;

// The pieces of a control entry, in the order they are taken off the text.
struct ControlEntry
{
    bool opensGroup = false;
    bool closesGroup = false;
    // Stays 0 when the entry has no type marker.
    juce::juce_wchar type = 0;
    juce::String paramID;
    juce::String sideID;
};

// Peels the markers off from the outside in: the brackets first, then one type character, then
// whatever follows '>'. For example, "[|gain>mute]" opens and closes a group and gives type '|',
// paramID "gain" and sideID "mute".
ControlEntry parseControlEntry(const juce::String& entry)
{
    ControlEntry parsed;
    auto text = entry;
    if (text.startsWith("["))
    {
        parsed.opensGroup = true;
        text = text.substring(1);
    }
    if (entry.endsWith("]"))
    {
        parsed.closesGroup = true;
        // For "[]" just one character is left at this point, and the ID ends up empty.
        text = text.length() < 2 ? juce::String() : text.dropLastCharacters(1);
    }
    if (text.isNotEmpty() && juce::String("=~|?").containsChar(text[0]))
    {
        parsed.type = text[0];
        text = text.substring(1);
    }
    const int arrow = text.indexOfChar('>');
    if (arrow >= 0)
    {
        parsed.sideID = text.substring(arrow + 1);
        text = text.substring(0, arrow);
    }
    parsed.paramID = text;
    return parsed;
}

// Must agree with buildGrid(): headings and bypass entries use no cell there, while blanks and
// reset buttons do.
bool takesCell(const juce::String& entry)
{
    return !entry.startsWith("#") && !entry.startsWith("!");
}
} // namespace

Editor::Editor(juce::AudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& stateToUse,
               juce::StringArray layout, juce::String titleText, juce::String meterLabelText,
               std::function<float()> source, float, std::function<juce::String()> caption, int, int)
    : juce::AudioProcessorEditor(processorToUse), state(stateToUse), title(std::move(titleText)),
      meterLabel(std::move(meterLabelText)), meterSource(std::move(source)), meterCaption(std::move(caption))
{
    setLookAndFeel(&look);
    logo = juce::ImageCache::getFromMemory(LumeResources::logo_png, LumeResources::logo_pngSize);

    int cells = 0;
    for (const auto& entry : layout)
        cells += takesCell(entry) ? 1 : 0;
    // A list without cells still gets one column, and twelve cells get five, so longer lists wrap
    // into rows.
    columns = juce::jlimit(1, 5, cells);

    const int contentHeight = buildGrid(layout);

    // Sliders and combo boxes build their inner labels when created, before they have a parent; let them rebuild
    // those with our look's colours now that they are children.
    sendLookAndFeelChange();

    // The presence of the variable decides, not its value.
    if (std::getenv("LUME_NEON") != nullptr)
        setNeonBackdrop(false);

    // Seven plain cells in five columns fill two rows of 126, so the height is 252 + 56 = 308, or
    // 315 with a group. Shorter content is held at 220.
    int height = contentHeight + (groups.empty() ? 0 : 7) + 56;
    if (height < 221)
        height = 220;
    setSize(columns * cellWidth + 260, height);
    startTimer(33);
}

Editor::~Editor()
{
    stopTimer();
    // JUCE requires that no component still refers to a look when that look is destroyed, so it is
    // detached before the members go.
    setLookAndFeel(nullptr);
}

void Editor::setLogo(juce::Image image)
{
    // An invalid image is acceptable, as paint() then leaves the logo out.
    logo = std::move(image);
    repaint();
}

// Moves a cursor of column and y over the entries and returns the total height used. Positions are
// grid coordinates starting at 0, to which the painting code adds its own offsets.
int Editor::buildGrid(const juce::StringArray& layout)
{
    int column = 0;
    int y = 0;
    int currentRowHeight = rowHeight;
    bool groupOpen = false;

    const auto advance = [&]
    {
        if (++column == columns)
        {
            y += currentRowHeight;
            column = 0;
            currentRowHeight = rowHeight;
        }
    };

    for (const auto& entry : layout)
    {
        if (entry.startsWith("#"))
        {
            int pending = 0;
            if (column > 0)
            {
                // A partly filled row is closed with its own height before the heading. A full row
                // was already closed by advance(), which left column at 0.
                pending = currentRowHeight;
                currentRowHeight = rowHeight;
            }
            column = 0;
            y += pending;
            if (y != 0 || !sections.empty())
                y += 10;
            sections.push_back({entry.substring(1), y});
            y += 30;
        }
        else if (entry.startsWith("!"))
        {
            if (auto* parameter = state.getParameter(entry.substring(1)))
                addBypassButton(*parameter);
        }
        else if (entry == "_")
        {
            advance();
        }
        else if (entry.startsWith("*"))
        {
            addResetButton(entry, column * cellWidth, y);
            advance();
        }
        else
        {
            bool isFader = false;
            addControlEntry(entry, column * cellWidth, y, groupOpen, isFader);
            // Has to happen before advance(): when the fader sits in the last column, the wrap
            // adds this height and then resets it for the next row.
            if (isFader)
                currentRowHeight = faderRowHeight;
            advance();
        }
    }

    if (column > 0)
        y += currentRowHeight;
    return y;
}

void Editor::addControlEntry(const juce::String& entry, int x, int y, bool& groupOpen, bool& isFader)
{
    const auto parsed = parseControlEntry(entry);
    if (parsed.opensGroup)
    {
        // This is the index that the control added below will get, so the group starts out as a
        // range of one.
        const int next = controls.size();
        groups.emplace_back(next, next);
        groupOpen = true;
    }

    auto& c = *controls.add(std::make_unique<Control>());
    c.x = x;
    c.y = y;
    c.paramID = parsed.paramID;
    // The closing entry still belongs to its group, because groupOpen is cleared after this step.
    if (groupOpen)
    {
        c.grouped = true;
        groups.back().second = controls.size() - 1;
    }
    if (parsed.closesGroup)
        groupOpen = false;

    isFader = parsed.type == '|';
    if (isFader)
        c.height = 206;

    // An ID that names no parameter keeps its cell and record, but nothing is shown or bound there.
    auto* parameter = state.getParameter(parsed.paramID);
    if (parameter == nullptr)
        return;

    c.label.setText(parameter->getName(64), juce::dontSendNotification);
    c.label.setFont(juce::Font(juce::FontOptions(13.0f)));
    c.label.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(c.label);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
    {
        // '=' forces a combo box. Two choices become a toggle, with '~' selecting its other
        // variant, and three become a three-state control if marked '~'. Whatever is left falls
        // back to a combo box.
        const int n = choice->choices.size();
        if (parsed.type == '=')
            addCombo(c, *choice);
        else if (parsed.type == '~' && n == 2)
            addToggle(c, *choice, true);
        else if (parsed.type == '~' && n == 3)
            addThreeState(c, *choice);
        else if (parsed.type != '~' && n == 2)
            addToggle(c, *choice, false);
        else
            addCombo(c, *choice);
        return;
    }

    // A side ID that names no parameter leaves an ordinary knob with its value box.
    auto* side = parsed.sideID.isNotEmpty() ? state.getParameter(parsed.sideID) : nullptr;
    addSlider(c, *parameter, parsed.type, side != nullptr);
    if (side != nullptr)
        addSideButton(c, *side);
}

void Editor::addSlider(Control& c, juce::RangedAudioParameter& parameter, juce::juce_wchar type, bool sideKnob)
{
    const bool fader = type == '|';
    c.slider = std::make_unique<juce::Slider>(fader ? juce::Slider::LinearVertical
                                                    : juce::Slider::RotaryHorizontalVerticalDrag,
                                              sideKnob ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow);
    if (!sideKnob)
        c.slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 76, 18);
    if (fader)
    {
        c.slider->setColour(juce::Slider::trackColourId, kCyan);
        c.slider->setColour(juce::Slider::backgroundColourId, juce::Colour(0xFF3A3F4Du));
        c.slider->setColour(juce::Slider::thumbColourId, kCream);
    }
    addAndMakeVisible(*c.slider);
    c.sliderLink = std::make_unique<SliderLink>(parameter, *c.slider, state.undoManager);

    // A dormant slider is still linked and polled, but it is dimmed and neither it nor its value
    // box takes mouse clicks.
    if (type == '?')
    {
        c.dormant = true;
        c.slider->setAlpha(0.38f);
        c.label.setAlpha(0.55f);
        c.slider->setInterceptsMouseClicks(false, false);
    }
}

void Editor::addCombo(Control& c, juce::RangedAudioParameter& parameter)
{
    c.combo = std::make_unique<juce::ComboBox>();
    // Item IDs start at 1 because JUCE reserves 0 for "nothing selected".
    c.combo->addItemList(parameter.getAllValueStrings(), 1);
    addAndMakeVisible(*c.combo);
    c.comboLink = std::make_unique<ComboLink>(parameter, *c.combo, state.undoManager);
}
} // namespace lume
