/*
 * Checks the editor's readout texts, the pixels it paints and the motion of its meter. Most tests
 * render the editor into an image and compare single pixels, picked where no text or edge
 * interferes, with colours mixed from the palette. Meter readings come from a lambda that reads a
 * local variable; a new reading shows only after timerCallback has taken it over, so the order is
 * set, tick, render. The backdrop tests also look at the cached image behind the painting and at
 * the geometry of its strands.
 */
#include "EditorTestSupport.h"

#include "editor/NeonBackdrop.h"
#include "editor/Palette.h"
#include "editor/Readouts.h"

namespace lume::test
{
namespace
{
const juce::StringArray panel{"!bypass", "#Key",  "=list", "=seq",   "=on",     "gain",     "#Voice 1",
                              "on",      "=list", "steps", "gain",   "amount",  "#Voice 2", "on",
                              "=list",   "steps", "gain",  "amount", "#Output", "on",       "gain"};
} // namespace

TEST(EditorPainting, LatencyReadoutTexts)
{
    struct Case
    {
        int samples;
        double rate;
        const char* text;
    };
    // Below 10 ms the text has one decimal, from 10 ms on none: 256 / 44100 s is 5.8 ms, 2048 /
    // 44100 s is 46 ms, and 441 samples sit exactly on the switch. Zero or negative counts read as
    // no latency, and a rate of 0 must not lead to a division.
    const std::vector<Case> cases{
        {0, 44100.0, "ZERO LATENCY"},     {-3, 44100.0, "ZERO LATENCY"},   {256, 44100.0, "LATENCY 5.8 ms"},
        {2048, 44100.0, "LATENCY 46 ms"}, {441, 44100.0, "LATENCY 10 ms"}, {3087, 44100.0, "LATENCY 70 ms"},
        {100, 0.0, "LATENCY 0.0 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latencyText(c.samples, c.rate), c.text) << c.samples << " @ " << c.rate;
}

TEST(EditorPainting, MeterReadoutShowsDecibelsBelowFullScale)
{
    EXPECT_EQ(meterReadout(60.0f, 60.0f), "0.0 dB");
    // The readout is the value minus full scale. Here that is -0.01, which must not appear as
    // "-0.0 dB".
    EXPECT_EQ(meterReadout(59.99f, 60.0f), "0.0 dB");
    EXPECT_EQ(meterReadout(48.0f, 60.0f), "-12.0 dB");
    EXPECT_EQ(meterReadout(0.0f, 60.0f), "-60.0 dB");
}

TEST(EditorPainting, BackgroundSectionRuleAndLitToggleHaveTheirColours)
{
    FakeProcessor p;
    p.set("on", 1.0f);
    auto e = makeEditor(p, panel);
    const auto image = render(*e);

    // withAlpha makes the pixel opaque, so only its colour is compared.
    EXPECT_EQ(image.getPixelAt(3, 3).withAlpha(juce::uint8{255}), kBg);
    EXPECT_EQ(image.getPixelAt(185, 690).withAlpha(juce::uint8{255}), kBg);

    // The one-pixel rule under the "KEY" header, and the background right under it.
    expectColourNear(image.getPixelAt(400, 71), blend(kBg, kCyan.withAlpha(juce::uint8{0x59})));
    EXPECT_EQ(image.getPixelAt(400, 72), kBg);

    // A lit toggle's body halfway down its gradient from kCyan brighter by 0.14 to darker by 0.14.
    auto& toggle = *buttonFor(*e, "on");
    ASSERT_TRUE(toggle.getToggleState());
    const auto middle = toggle.getBounds().getTopLeft() + juce::Point<int>(12, 13); // left of the text
    const auto top = kCyan.brighter(0.14f);
    const auto bottom = kCyan.darker(0.14f);
    expectColourNear(image.getPixelAt(middle.x, middle.y), top.interpolatedWith(bottom, 0.5f), 4);

    p.set("on", 0.0f);
    const auto unlit = render(*e).getPixelAt(middle.x, middle.y);
    expectColourNear(unlit, kPanel.brighter(0.13f).interpolatedWith(kPanel.darker(0.2f), 0.5f), 4);
}

TEST(EditorPainting, MeterBarFillsFromTheChosenEdge)
{
    FakeProcessor p;
    float reading = 30.0f;
    auto e = makeEditor(p, panel, [&] { return reading; });
    e->timerCallback();
    const auto meter = e->getMeterBounds();
    // With the meter spanning y 66 to 684, the sample points are y 220 and 530. A reading of 30
    // must cover the first quarter from its starting edge and stop short of the last.
    const int x = meter.getCentreX();
    const int upper = meter.getY() + meter.getHeight() / 4;
    const int lower = meter.getBottom() - meter.getHeight() / 4;

    auto image = render(*e);
    EXPECT_EQ(image.getPixelAt(x, upper), kCyan);
    EXPECT_EQ(image.getPixelAt(x, lower), kPanel);

    // Only the direction changes, not the stored value, so a new render is enough without a tick.
    e->meterFromBottom = true;
    image = render(*e);
    EXPECT_EQ(image.getPixelAt(x, upper), kPanel);
    EXPECT_EQ(image.getPixelAt(x, lower), kCyan);

    reading = 90.0f; // above full scale: the whole bar
    e->timerCallback();
    image = render(*e);
    EXPECT_EQ(image.getPixelAt(x, meter.getY() + 3), kCyan);
    EXPECT_EQ(image.getPixelAt(x, meter.getBottom() - 3), kCyan);
}

TEST(EditorPainting, LogoIsScaledIntoTheLeftColumn)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"gain"});
    e->setSize(364, 300);
    const auto image = render(*e);
    // 360 pixels scaled to 166, at (12, 67): its centre (95, 150) is the bright note, just outside it background.
    const auto centre = image.getPixelAt(95, 150);
    EXPECT_GT(centre.getBrightness(), 0.85f);
    // The logo spans y 67 to 233, so 64 and 236 lie three pixels outside it.
    EXPECT_EQ(image.getPixelAt(95, 64), kBg);
    EXPECT_EQ(image.getPixelAt(95, 236), kBg);
    EXPECT_NE(image.getPixelAt(95, 81), kBg); // the ring

    e->setLogo({});
    EXPECT_EQ(render(*e).getPixelAt(95, 150), kBg);
}

TEST(EditorPainting, GroupFramesAreTintedBehindTheirCells)
{
    FakeProcessor p;
    // Cells are 104 wide from x 190: x 320 is in the second, 400 just inside the third and 610 in
    // the fifth. The "_" keeps the two groups apart.
    auto e = makeEditor(p, {"[gain", "on", "~on]", "_", "[gain]"});
    const auto image = render(*e);
    const auto frameFill = blend(kBg, kCyan.withAlpha(juce::uint8{0x08}));
    // Tab path: full height at the knob, only the middle band across the buttons.
    expectColourNear(image.getPixelAt(195, 100), frameFill, 1);
    expectColourNear(image.getPixelAt(320, 52), kBg, 1);
    expectColourNear(image.getPixelAt(400, 60), kBg, 1);
    expectColourNear(image.getPixelAt(400, 100), frameFill, 1);
    // A group of one is a plain rounded frame around its cell.
    expectColourNear(image.getPixelAt(610, 60), frameFill, 1);

    // A knob after the first control makes the frame a plain box over the whole height.
    auto mixed = makeEditor(p, {"[gain", "on", "gain]", "_", "_"});
    const auto mixedImage = render(*mixed);
    expectColourNear(mixedImage.getPixelAt(320, 52), frameFill, 1);
    expectColourNear(mixedImage.getPixelAt(400, 60), frameFill, 1);
}

TEST(EditorPainting, MeterBallistics)
{
    FakeProcessor p;
    float reading = 0.0f;
    auto e = makeEditor(p, {"gain"}, [&] { return reading; });

    // A rise is taken over in full on the next tick; only falls are gradual.
    reading = 60.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ(e->getMeterValue(), 60.0f);

    reading = 0.0f;
    // With a reading of 0, each tick keeps 0.8 of the value: 60, 48, 38.4 and so on.
    for (float expected : {48.0f, 38.4f, 30.72f, 24.576f})
    {
        e->timerCallback();
        EXPECT_NEAR(e->getMeterValue(), expected, 1e-4f);
    }

    reading = -20.0f; // below zero counts as zero
    const float before = e->getMeterValue();
    e->timerCallback();
    EXPECT_NEAR(e->getMeterValue(), 0.8f * before, 1e-4f);

    reading = 10.0f; // constant: falls towards it from above, never below
    for (int i = 0; i < 200; ++i)
    {
        e->timerCallback();
        EXPECT_GE(e->getMeterValue(), 10.0f);
    }
    EXPECT_NEAR(e->getMeterValue(), 10.0f, 1e-3f);

    reading = 25.0f; // reached at once from below
    e->timerCallback();
    EXPECT_FLOAT_EQ(e->getMeterValue(), 25.0f);
}

TEST(EditorPainting, NeonBackdropIsRenderedOncePerSize)
{
    ScopedEnv neon("LUME_NEON", "");
    FakeProcessor p;
    auto e = makeEditor(p, panel);
    EXPECT_FALSE(e->getBackdropCache().isValid());

    render(*e);
    const auto& cache = e->getBackdropCache();
    ASSERT_TRUE(cache.isValid());
    // The cache has twice the editor's width and height, here 1560 by 1420.
    EXPECT_EQ(cache.getWidth(), 2 * 780);
    EXPECT_EQ(cache.getHeight(), 2 * 710);
    // The address of the pixel data identifies the rendering: if it is unchanged after more
    // paints, the cached image was reused.
    const auto* pixels = cache.getPixelData().get();

    render(*e);
    juce::Image region(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(region);
        // Moves the editor's point (700, 300) to the corner of the small image, so only the part
        // around the meter is painted.
        g.setOrigin(-700, -300);
        e->paintEntireComponent(g, false); // a clipped repaint, like the meter's
    }
    EXPECT_EQ(e->getBackdropCache().getPixelData().get(), pixels);

    e->setSize(572, 400);
    render(*e);
    EXPECT_EQ(e->getBackdropCache().getWidth(), 2 * 572);
    EXPECT_EQ(e->getBackdropCache().getHeight(), 2 * 400);

    // The argument is no off switch: the next test passes false too and still sees lit corners.
    // What goes away here is the cached image.
    e->setNeonBackdrop(false);
    EXPECT_FALSE(e->getBackdropCache().isValid());
}

TEST(EditorPainting, NeonBackdropLightsTheCornersOnlyWhenInstalled)
{
    FakeProcessor p;
    std::unique_ptr<Editor> plain;
    {
        ScopedEnv unset("LUME_NEON", nullptr);
        plain = makeEditor(p, panel);
    }
    auto neon = makeEditor(p, panel);
    // Installs the backdrop explicitly, so this editor does not depend on the environment
    // variable, while the plain one is built with it unset.
    neon->setNeonBackdrop(false);

    const auto plainImage = render(*plain);
    const auto neonImage = render(*neon);
    // Bottom-left glow and strands, top-right glow.
    for (const auto& point : {juce::Point<int>(4, 640), juce::Point<int>(700, 4)})
    {
        EXPECT_EQ(plainImage.getPixelAt(point.x, point.y), kBg);
        EXPECT_NE(neonImage.getPixelAt(point.x, point.y), kBg);
    }
}

TEST(EditorPainting, StrandsArePinnedToTheirBundleEnds)
{
    // The second size has fractional sides, so rounding in the strand formula would show up.
    for (const auto& size : {juce::Point<float>(780.0f, 710.0f), juce::Point<float>(333.3f, 221.7f)})
    {
        for (const auto& bundle : neonBundles(size.x, size.y))
        {
            ASSERT_EQ(bundle.count, 6);
            for (int j = 0; j < bundle.count; ++j)
            {
                // The comparison is exact, without a tolerance: at 0 and 1 any sideways offset of
                // a strand has to vanish completely.
                EXPECT_EQ(strandPoint(bundle, j, 0.0f), bundle.start);
                EXPECT_EQ(strandPoint(bundle, j, 1.0f), bundle.end);
            }
            // Between the ends the bundle spreads: no two strands share their midpoint.
            for (int j = 1; j < bundle.count; ++j)
                EXPECT_NE(strandPoint(bundle, j - 1, 0.5f), strandPoint(bundle, j, 0.5f));
        }
    }
}
} // namespace lume::test
