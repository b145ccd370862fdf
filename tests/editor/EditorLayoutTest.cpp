/*
 * Checks how a list of entries turns into grid positions, control kinds, groups and an editor
 * size. The table tests build a fresh processor and editor for each row, so no state carries over,
 * and compare what the editor recorded with the expected values. Cells fill rows of at most five;
 * a row is 126 high, or 210 if it holds a fader, and a section header adds 30. The remaining tests
 * cover what is settled while the editor is built, such as dimmed knobs, unknown IDs, the backdrop
 * switch and the installed look.
 */
#include "EditorTestSupport.h"
#include "TableRows.h"

#include <utility>

namespace lume::test
{
namespace
{
// The structure of a real two-voice panel, on the fake processor's parameters: a bypass, four sections and sixteen
// cells, with repeated IDs standing in for per-voice parameters.
const juce::StringArray workedExample{"!bypass", "#Key",  "=list", "=seq",   "=on",     "gain",     "#Voice 1",
                                      "on",      "=list", "steps", "gain",   "amount",  "#Voice 2", "on",
                                      "=list",   "steps", "gain",  "amount", "#Output", "on",       "gain"};

// Collects the offsets in the order of the entries, measured from the grid's corner and not the
// editor's. An entry that creates no control leaves no pair, so indices here can differ from cell
// numbers.
std::vector<std::pair<int, int>> positions(const Editor& e)
{
    std::vector<std::pair<int, int>> out;
    for (auto* c : e.controls)
        out.emplace_back(c->x, c->y);
    return out;
}

// The order of the checks matters: a knob with a side parameter owns both a slider and a button
// and has to count as a knob, so the slider is looked at before the button. "none" is the record
// left by an entry whose ID matches no parameter.
juce::String kindOf(const Editor::Control& c)
{
    if (c.combo != nullptr)
        return "combo";
    if (c.slider != nullptr)
        return c.slider->getSliderStyle() == juce::Slider::LinearVertical ? "fader" : "knob";
    if (c.button != nullptr)
        return "button";
    return "none";
}
} // namespace

TEST(EditorLayout, WorkedExampleGivesTheListedGridAndSize)
{
    FakeProcessor p;
    auto e = makeEditor(p, workedExample);

    EXPECT_EQ(e->getWidth(), 780);
    EXPECT_EQ(e->getHeight(), 710);
    EXPECT_EQ(e->getColumns(), 5);

    // The "Key" header takes 0 to 30 and its row ends at 156; a gap of 10 puts "Voice 1" at 166
    // and its cells at 196. The last row starts at 528 and ends at 654, which with 48 above and 8
    // below gives the height of 710.
    const std::vector<std::pair<int, int>> expected{
        {0, 30},    {104, 30}, {208, 30},  {312, 30},  {0, 196},   {104, 196}, {208, 196}, {312, 196},
        {416, 196}, {0, 362},  {104, 362}, {208, 362}, {312, 362}, {416, 362}, {0, 528},   {104, 528}};
    EXPECT_EQ(positions(*e), expected);

    std::vector<std::pair<juce::String, int>> sections;
    for (const auto& s : e->getSections())
        sections.emplace_back(s.title, s.y);
    const std::vector<std::pair<juce::String, int>> expectedSections{
        {"Key", 0}, {"Voice 1", 166}, {"Voice 2", 332}, {"Output", 498}};
    EXPECT_EQ(sections, expectedSections);

    const std::vector<juce::String> kinds{"combo", "combo",  "combo", "knob", "button", "combo", "knob",   "knob",
                                          "knob",  "button", "combo", "knob", "knob",   "knob",  "button", "knob"};
    for (int i = 0; i < e->controls.size(); ++i)
        EXPECT_EQ(kindOf(*e->controls[i]), kinds[static_cast<size_t>(i)]) << "control " << i;

    ASSERT_NE(e->getBypassButton(), nullptr);
    EXPECT_EQ(e->getBypassButton()->getButtonText(), "BYPASS");
    EXPECT_TRUE(e->getBypassButton()->getProperties().contains("lumeFlat"));
    EXPECT_TRUE(e->getBypassButton()->getProperties().contains("lumePower"));

    auto* knob = e->controls[3];
    EXPECT_EQ(knob->label.getText(), "Gain");
    EXPECT_EQ(knob->label.getFont().getHeight(), 13.0f);
    EXPECT_EQ(knob->label.getParentComponent(), e.get());
    EXPECT_EQ(knob->slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE(knob->slider->isTextBoxEditable());
    EXPECT_EQ(knob->slider->getTextBoxWidth(), 76);
    EXPECT_EQ(knob->slider->getTextBoxHeight(), 18);

    // Item indices start at 0, but JUCE keeps ID 0 for "nothing selected", so the selected ID 3 is
    // the item at index 2, "E".
    EXPECT_EQ(e->controls[0]->combo->getNumItems(), 5);
    EXPECT_EQ(e->controls[0]->combo->getItemText(2), "E");
    EXPECT_EQ(e->controls[0]->combo->getSelectedId(), 3);
}

TEST(EditorLayout, ColumnsWidthAndHeightFollowTheCellEntries)
{
    struct Case
    {
        const char* name;
        juce::StringArray layout;
        int columns;
        int width;
        int height;
    };
    // Width is 260 plus 104 for each of one to five columns, so three cells give 572. Height is 48
    // plus the rows plus 8, but at least 220: seven cells give 48 + 252 + 8 = 308, while a single
    // row's 182 is raised to 220.
    const std::vector<Case> cases{
        {"empty list", {}, 1, 364, 220},
        {"headers and bypass take no cell", {"#A", "!bypass"}, 1, 364, 220},
        {"three cells", {"gain", "amount", "steps"}, 3, 572, 220},
        {"seven cells wrap at five", {"gain", "gain", "gain", "gain", "gain", "gain", "gain"}, 5, 780, 308},
        {"empty cells count", {"_", "gain"}, 2, 468, 220},
        {"reset buttons count", {"*Reset:gain", "gain"}, 2, 468, 220},
        {"a group adds 7", {"[gain", "gain", "gain]", "gain", "gain", "gain"}, 5, 780, 315},
        {"a fader row is 210", {"|amount", "gain", "gain", "gain", "gain", "gain"}, 5, 780, 392},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        FakeProcessor p;
        auto e = makeEditor(p, c.layout);
        EXPECT_EQ(e->getColumns(), c.columns) << c.name;
        EXPECT_EQ(e->getWidth(), c.width) << c.name;
        EXPECT_EQ(e->getHeight(), c.height) << c.name;
    }
}

TEST(EditorLayout, SectionHeadersCloseRowsAndAddGaps)
{
    struct Case
    {
        const char* name;
        juce::StringArray layout;
        std::vector<int> sectionYs;
        std::vector<int> controlYs;
    };
    // A header ends the current row even if cells are free: in the second case "#B" follows three
    // cells and lands at 30 + 126 + 10 = 166. The gap depends on there being something above, not
    // on an earlier header, as the last case shows.
    const std::vector<Case> cases{
        {"first header at the top has no gap, later ones 10", {"#A", "#B"}, {0, 40}, {}},
        {"header after an incomplete row closes it",
         {"#A", "gain", "amount", "steps", "#B", "gain", "#C"},
         {0, 166, 332},
         {30, 30, 30, 196}},
        {"header after a complete row",
         {"gain", "gain", "gain", "gain", "gain", "#A", "gain"},
         {136},
         {0, 0, 0, 0, 0, 166}},
        {"first header below a row still gets the gap", {"gain", "#A", "gain"}, {136}, {0, 166}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        FakeProcessor p;
        auto e = makeEditor(p, c.layout);
        std::vector<int> sectionYs;
        for (const auto& s : e->getSections())
            sectionYs.push_back(s.y);
        std::vector<int> controlYs;
        for (auto* control : e->controls)
            controlYs.push_back(control->y);
        EXPECT_EQ(sectionYs, c.sectionYs) << c.name;
        EXPECT_EQ(controlYs, c.controlYs) << c.name;
    }
}

TEST(EditorLayout, EmptyCellAdvancesWithoutCreatingAnything)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"_", "gain", "_"});
    ASSERT_EQ(e->controls.size(), 1);
    // The leading "_" uses up the first 104 pixels, and the trailing one still counts as a column.
    EXPECT_EQ(e->controls[0]->x, 104);
    EXPECT_EQ(e->getColumns(), 3);
}

TEST(EditorLayout, BracketsMakeGroups)
{
    struct Case
    {
        const char* name;
        juce::StringArray layout;
        // First and last control index of each group, both inclusive, so a group of one repeats
        // its index.
        std::vector<std::pair<int, int>> groups;
        std::vector<bool> grouped;
    };
    const std::vector<Case> cases{
        {"three entries", {"gain", "[gain", "on", "amount]", "steps"}, {{1, 3}}, {false, true, true, true, false}},
        {"one entry both opens and closes", {"[gain]", "on"}, {{0, 0}}, {true, false}},
        {"an open group runs to the end", {"[gain", "on", "amount"}, {{0, 2}}, {true, true, true}},
        {"a close without an open does nothing", {"gain]", "on"}, {}, {false, false}},
        {"type characters inside brackets", {"[=on", "~on]"}, {{0, 1}}, {true, true}},
        {"two groups", {"[gain]", "[on", "amount]"}, {{0, 0}, {1, 2}}, {true, true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        FakeProcessor p;
        auto e = makeEditor(p, c.layout);
        EXPECT_EQ(e->getGroups(), c.groups) << c.name;
        std::vector<bool> grouped;
        for (auto* control : e->controls)
            grouped.push_back(control->grouped);
        EXPECT_EQ(grouped, c.grouped) << c.name;
    }

    FakeProcessor p;
    // Brackets have to be stripped before the type character is read, and from the ID as well;
    // otherwise "[=on" would neither become a combo box nor find its parameter.
    auto e = makeEditor(p, {"[=on", "~on]"});
    EXPECT_EQ(e->controls[0]->paramID, "on");
    EXPECT_NE(e->controls[0]->combo, nullptr);
    EXPECT_EQ(e->controls[1]->paramID, "on");
    EXPECT_NE(e->controls[1]->button, nullptr);
}

TEST(EditorLayout, TypeCharactersChooseTheControlKind)
{
    struct Case
    {
        const char* entry;
        const char* kind;
    };
    // A type character only takes effect where the parameter allows it. "=" turns "on" into a
    // combo box but leaves "gain" a knob, and "~" makes "tri" a button but not "list", which has
    // five items. "|" makes a fader of "gain" but keeps the button for "on". An unknown or empty
    // ID still leaves one record, which is why the count below is 1 for every row.
    const std::vector<Case> cases{
        {"on", "button"},   {"=on", "combo"},      {"~on", "button"}, {"?on", "button"}, {"|on", "button"},
        {"tri", "combo"},   {"~tri", "button"},    {"=tri", "combo"}, {"list", "combo"}, {"~list", "combo"},
        {"gain", "knob"},   {"|gain", "fader"},    {"?gain", "knob"}, {"=gain", "knob"}, {"steps", "knob"},
        {"bypass", "knob"}, {"gain>side", "knob"}, {"gain>", "knob"}, {"nope", "none"},  {"", "none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        [&] // an ASSERT stops only this row
        {
            FakeProcessor p;
            auto e = makeEditor(p, {c.entry});
            ASSERT_EQ(e->controls.size(), 1) << c.entry;
            EXPECT_EQ(kindOf(*e->controls[0]), c.kind) << c.entry;
        }();
    }
}

TEST(EditorLayout, SideArrowNeedsASideIdToDropTheValueBox)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain>side", "gain>", "gain>nope"});

    auto& side = *e->controls[0];
    EXPECT_EQ(side.paramID, "gain");
    EXPECT_TRUE(side.hasSideButton);
    EXPECT_EQ(side.sideParam, p.state.getParameter("side"));
    EXPECT_EQ(side.slider->getTextBoxPosition(), juce::Slider::NoTextBox);

    // With nothing usable after the arrow, the arrow part is still cut from the ID, so the knob
    // controls "gain" and keeps its value box.
    for (int i : {1, 2})
    {
        auto& plain = *e->controls[i];
        EXPECT_EQ(plain.paramID, "gain") << i;
        EXPECT_FALSE(plain.hasSideButton) << i;
        EXPECT_EQ(plain.button, nullptr) << i;
        EXPECT_EQ(plain.slider->getTextBoxPosition(), juce::Slider::TextBoxBelow) << i;
    }
}

TEST(EditorLayout, FaderMakesItsRowTallAndGetsItsColours)
{
    FakeProcessor p;
    // The two "_" cells complete the first row without creating controls, so the last "gain" is
    // controls[3] although it is the sixth cell.
    auto e = makeEditor(p, {"gain", "|amount", "|on", "_", "_", "gain"});
    // A cell is 4 lower than its row: 122 of 126, or 206 of 210. The knob keeps its normal height
    // even beside a fader.
    EXPECT_EQ(e->controls[0]->height, 122);
    EXPECT_EQ(e->controls[1]->height, 206);
    EXPECT_EQ(e->controls[2]->height, 206); // a choice keeps its toggle but takes the tall cell
    EXPECT_NE(e->controls[2]->button, nullptr);
    EXPECT_EQ(e->controls[3]->y, 210);

    auto& fader = *e->controls[1]->slider;
    EXPECT_EQ(fader.findColour(juce::Slider::trackColourId), juce::Colour(0xFF19F0D8u));
    EXPECT_EQ(fader.findColour(juce::Slider::backgroundColourId), juce::Colour(0xFF3A3F4Du));
    EXPECT_EQ(fader.findColour(juce::Slider::thumbColourId), juce::Colour(0xFFF7ECD2u));
}

TEST(EditorLayout, DormantKnobStartsDimmedAndPassive)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"?gain", "?on"});
    auto& knob = *e->controls[0];
    EXPECT_TRUE(knob.dormant);
    EXPECT_NEAR(knob.slider->getAlpha(), 0.38f, alphaStep);
    EXPECT_NEAR(knob.label.getAlpha(), 0.55f, alphaStep);
    bool self = true, children = true;
    // Both flags must be off: a click refused by the knob but taken by its value box would not
    // reach the editor, whose mouseDown wakes the knob.
    knob.slider->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    EXPECT_FALSE(e->controls[1]->dormant);
}

TEST(EditorLayout, EntriesNamingNoParameterAreSkippedSafely)
{
    FakeProcessor p;
    // Only "!nope" and "_" leave no record. "[nope" and "|nope" keep their cells, so the positions
    // after them do not shift, the group still starts at index 0 and the fader cell is still tall.
    auto e = makeEditor(p, {"!nope", "[nope", "gain]", "*Reset:nope,,", "|nope", "_"});
    EXPECT_EQ(e->getBypassButton(), nullptr);
    ASSERT_EQ(e->controls.size(), 4);

    auto& missing = *e->controls[0];
    EXPECT_EQ(kindOf(missing), "none");
    EXPECT_EQ(missing.label.getParentComponent(), nullptr);
    EXPECT_EQ(e->getGroups(), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(e->controls[1]->x, 104);
    EXPECT_EQ(e->controls[2]->x, 208);
    EXPECT_EQ(kindOf(*e->controls[3]), "none");
    EXPECT_EQ(e->controls[3]->height, 206);

    // Resizing, painting and ticking must all cope with the empty records.
    e->setBounds(0, 0, e->getWidth(), e->getHeight());
    e->timerCallback();
    EXPECT_TRUE(render(*e).isValid());
    // After the colon there is one unknown ID followed by empty items; the reset has to pass over
    // them without touching a null parameter.
    e->controls[2]->button->onClick();
}

TEST(EditorLayout, RepeatedIdGetsIndependentControlsOnOneParameter)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain", "gain"});
    ASSERT_EQ(e->controls.size(), 2);
    EXPECT_NE(e->controls[0]->slider.get(), e->controls[1]->slider.get());

    // The value set is normalised: 0.75 of the parameter's range shows as 12.0 on both sliders.
    p.set("gain", 0.75f);
    EXPECT_DOUBLE_EQ(e->controls[0]->slider->getValue(), 12.0);
    EXPECT_DOUBLE_EQ(e->controls[1]->slider->getValue(), 12.0);
}

TEST(EditorLayout, NeonEnvironmentSwitchInstallsTheBackdrop)
{
    FakeProcessor p;
    {
        // The variable has to be in place before makeEditor, because the backdrop is chosen while
        // the editor is built. Its presence counts, not its content, so an empty string and even
        // "0" switch the backdrop on; nullptr stands for an unset variable.
        ScopedEnv unset("LUME_NEON", nullptr);
        EXPECT_FALSE(makeEditor(p, {"gain"})->hasBackdrop());
    }
    {
        ScopedEnv empty("LUME_NEON", "");
        EXPECT_TRUE(makeEditor(p, {"gain"})->hasBackdrop());
    }
    {
        ScopedEnv zero("LUME_NEON", "0");
        EXPECT_TRUE(makeEditor(p, {"gain"})->hasBackdrop());
    }
}

TEST(EditorLayout, InstallsItsLookOnItself)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain"});
    EXPECT_NE(dynamic_cast<Look*>(&e->getLookAndFeel()), nullptr);
    // No look is set on the slider itself here; a JUCE component without its own look uses its
    // parent's.
    EXPECT_EQ(&e->controls[0]->slider->getLookAndFeel(), &e->getLookAndFeel());

    // The knob's value box takes its colours from the look, not from JUCE's default scheme.
    juce::Label* valueBox = nullptr;
    // JUCE makes the value box a child Label of the slider, so it is found by type among the
    // children.
    for (auto* child : e->controls[0]->slider->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            valueBox = label;
    ASSERT_NE(valueBox, nullptr);
    EXPECT_EQ(valueBox->findColour(juce::Label::outlineColourId), juce::Colour(0x00000000u));
    EXPECT_EQ(valueBox->findColour(juce::Label::textColourId), juce::Colour(0xFFF7ECD2u));
    EXPECT_TRUE(e->isTimerRunning());
    // 33 ms is about 30 ticks a second, the pace at which enable rules are evaluated and the meter
    // falls.
    EXPECT_EQ(e->getTimerInterval(), 33);
}
} // namespace lume::test
