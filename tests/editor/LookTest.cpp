#include "EditorTestSupport.h"

#include "editor/Look.h"
#include "editor/Palette.h"

namespace lume::test
{
namespace
{
juce::Image paintAlone(juce::Component& c, Look& look)
{
    c.setLookAndFeel(&look);
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    c.setLookAndFeel(nullptr);
    return image;
}
} // namespace

TEST(Look, ColourTable)
{
    Look look;
    const std::vector<std::pair<int, juce::Colour>> table{
        {juce::Slider::textBoxTextColourId, kCream},
        {juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000u)},
        {juce::Label::textColourId, kCream},
        {juce::ComboBox::backgroundColourId, kPanel},
        {juce::ComboBox::textColourId, kCream},
        {juce::ComboBox::outlineColourId, kCyan.withAlpha(juce::uint8{0x80})},
        {juce::ComboBox::arrowColourId, kCyan},
        {juce::PopupMenu::backgroundColourId, kPanel},
        {juce::PopupMenu::textColourId, kCream},
        {juce::PopupMenu::highlightedBackgroundColourId, kCyan.withAlpha(juce::uint8{0x4C})},
        {juce::TextButton::buttonColourId, kPanel},
        {juce::TextButton::buttonOnColourId, kCyan},
        {juce::TextButton::textColourOffId, kCream},
        {juce::TextButton::textColourOnId, kBg},
        {juce::ComboBox::buttonColourId, kPanel},
    };
    for (const auto& [id, colour] : table)
        EXPECT_EQ(look.findColour(id), colour) << std::hex << id;

    EXPECT_EQ(kBg, juce::Colour(0xFF10131Cu));
    EXPECT_EQ(kPanel, juce::Colour(0xFF181D2Au));
    EXPECT_EQ(kCyan, juce::Colour(0xFF19F0D8u));
    EXPECT_EQ(kCream, juce::Colour(0xFFF7ECD2u));
    EXPECT_EQ(kBlue, juce::Colour(0xFF3D8BFFu));
}

TEST(Look, KnobArcsFollowTheSmallerSideAndTheSlidersOwnColour)
{
    Look look;
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 76, 18);
    knob.setRange(0.0, 1.0);
    knob.setBounds(0, 0, 104, 104);

    // Knob area 104 x 86: centre (52, 43), arc radius 34, so 12 o'clock of the arc is at (52, 9). At value 0 only
    // the track passes there; at full value the value arc does.
    knob.setValue(0.0);
    expectColourNear(paintAlone(knob, look).getPixelAt(52, 9), kPanel.brighter(0.25f), 3);

    knob.setValue(1.0);
    expectColourNear(paintAlone(knob, look).getPixelAt(52, 9), kCyan, 3);

    const juce::Colour violet(0xFFC77DFFu);
    knob.setColour(juce::Slider::rotarySliderFillColourId, violet);
    expectColourNear(paintAlone(knob, look).getPixelAt(52, 9), violet, 3);

    // At half value the cream pointer points straight up from the centre.
    knob.setValue(0.5);
    expectColourNear(paintAlone(knob, look).getPixelAt(52, 30), kCream, 12);
}

TEST(Look, StandardButtonShading)
{
    Look look;
    juce::TextButton button;
    button.setBounds(0, 0, 92, 28);

    const auto enabled = paintAlone(button, look);
    EXPECT_EQ(enabled.getPixelAt(46, 13).getAlpha(), 255);
    // The outline: cyan at half alpha along the left edge.
    EXPECT_GT(enabled.getPixelAt(0, 13).getGreen(), 80);

    button.setToggleState(true, juce::dontSendNotification);
    const auto on = paintAlone(button, look);
    const auto lit = on.getPixelAt(46, 13);
    EXPECT_GT(lit.getGreen(), 200);                  // body in the on colour
    EXPECT_LT(on.getPixelAt(0, 13).getAlpha(), 200); // no outline, only the half-covered body edge

    button.setToggleState(false, juce::dontSendNotification);
    button.setEnabled(false);
    const auto disabled = paintAlone(button, look);
    // Half of the body's alpha, over the unchanged drop shadow (black at 0x61): 0.5 + 0.38 x 0.5 of 255.
    EXPECT_NEAR(disabled.getPixelAt(46, 13).getAlpha(), 176, 3);
}

TEST(Look, PowerIconAndFlatStyle)
{
    Look look;
    juce::TextButton button("BYPASS");
    button.getProperties().set("lumeFlat", true);
    button.getProperties().set("lumePower", true);
    button.setColour(juce::TextButton::buttonOnColourId, kBlue);
    button.setBounds(0, 0, 98, 24);

    // Ring of radius 6.5 about (15.5, 12.5): its leftmost point is at x = 9.
    const auto off = paintAlone(button, look).getPixelAt(9, 12);
    EXPECT_GT(off.getGreen(), 150);
    EXPECT_LT(off.getRed(), 120);

    button.setToggleState(true, juce::dontSendNotification);
    const auto on = paintAlone(button, look);
    EXPECT_GT(on.getPixelAt(9, 12).getRed(), 150);    // white once lit
    expectColourNear(on.getPixelAt(60, 3), kBlue, 3); // flat fill, no gradient
    expectColourNear(on.getPixelAt(60, 20), kBlue, 3);
}

TEST(Look, ComboChevronSitsElevenPixelsFromTheRight)
{
    Look look;
    juce::ComboBox box;
    box.setBounds(0, 0, 92, 26);
    const auto image = paintAlone(box, look);
    // The chevron's lowest point is at (77, 15); the box is plain panel colour right of its tip at x = 81.
    EXPECT_GT(image.getPixelAt(77, 14).getGreen(), 120);
    expectColourNear(image.getPixelAt(85, 13), kPanel, 2);
}
} // namespace lume::test
