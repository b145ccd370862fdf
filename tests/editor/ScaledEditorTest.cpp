/*
 * Checks the window that shows a content editor at 75, 85 or 100 % below an unscaled 26-pixel bar
 * with a size button. The scale is read from a small text file when a window opens and written
 * back on each click, so the fixture points that file at a temporary folder. Tests typically store
 * a text, open a window and compare its geometry, which for 780 x 880 content is 780 x 906 at full
 * size.
 */
#include "EditorTestSupport.h"

#include "TableRows.h"
#include "editor/Palette.h"
#include "editor/ScaledEditor.h"
#include "editor/WindowSizeFile.h"

namespace lume::test
{
namespace
{
// A content editor of the harmonizer's size with one child at a known place.
class Content : public juce::AudioProcessorEditor
{
public:
    explicit Content(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p)
    {
        addAndMakeVisible(child);
        child.setBounds(400, 600, 100, 50);
        setSize(780, 880);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkgreen); }

    juce::Component child;
};

// Gives each test its own settings folder and puts the former one back afterwards.
class ScaledEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previous = uiScaleFile().getParentDirectory();
        // This only picks an unused name. The folder does not exist until store() or a click
        // creates it, which the missing-folder test relies on.
        folder = juce::File::createTempFile("lume-scale");
        setUiScaleFolder(folder);
    }
    void TearDown() override
    {
        setUiScaleFolder(previous);
        (void)folder.deleteRecursively();
    }

    void store(const juce::String& text)
    {
        // Needed before the file can be written; it also succeeds when the folder is already
        // there, so store() can be called repeatedly.
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(uiScaleFile().replaceWithText(text));
    }

    std::unique_ptr<ScaledEditor> open() { return std::make_unique<ScaledEditor>(p, new Content(p)); }

    juce::String stored() const { return uiScaleFile().loadFileAsString(); }

    // A fixture member, so it outlives the windows that test bodies hold as locals.
    FakeProcessor p;
    juce::File previous;
    juce::File folder;
};
} // namespace

TEST_F(ScaledEditorTest, FileTextChoosesTheScale)
{
    struct Case
    {
        const char* text;
        float scale;
        int width;
        int height;
        const char* button;
    };
    // Only the content is scaled, not the bar: 85 % gives 780 x 0.85 = 663 wide and 880 x 0.85 +
    // 26 = 774 high. Surrounding whitespace and a trailing percent sign are tolerated; an unlisted
    // number, a negative one, an empty file or a word gives full size.
    const std::vector<Case> cases{
        {"85", 0.85f, 663, 774, "85%"},  {"75", 0.75f, 585, 686, "75%"},  {"  75\n", 0.75f, 585, 686, "75%"},
        {"100", 1.0f, 780, 906, "100%"}, {"90", 1.0f, 780, 906, "100%"},  {"", 1.0f, 780, 906, "100%"},
        {"big", 1.0f, 780, 906, "100%"}, {"85%", 0.85f, 663, 774, "85%"}, {"-75", 1.0f, 780, 906, "100%"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        store(c.text);
        // Opened anew for each case, after the text is stored, because opening is what reads the
        // file.
        auto e = open();
        EXPECT_FLOAT_EQ(e->getScale(), c.scale) << c.text;
        EXPECT_EQ(e->getWidth(), c.width) << c.text;
        EXPECT_EQ(e->getHeight(), c.height) << c.text;
        EXPECT_EQ(e->getSizeButton().getButtonText(), c.button) << c.text;
    }
}

TEST_F(ScaledEditorTest, MissingFileAndFolderGiveFullSize)
{
    auto e = open();
    EXPECT_FLOAT_EQ(e->getScale(), 1.0f);
    EXPECT_EQ(e->getBounds(), juce::Rectangle<int>(0, 0, 780, 906));
    // The button starts 50 pixels from the right edge and is 44 wide, leaving a margin of 6.
    EXPECT_EQ(e->getSizeButton().getBounds(), juce::Rectangle<int>(730, 4, 44, 18));
    EXPECT_EQ(e->getSizeButton().getTooltip(), "Window size");
    EXPECT_FALSE(folder.exists()); // reading never creates anything
}

TEST_F(ScaledEditorTest, ClicksCycleTheScaleAndStoreIt)
{
    store("85");
    auto e = open();
    // Starting from 85, the fourth click repeats the first result, which shows that the cycle
    // wraps round.
    const std::vector<std::tuple<float, const char*, int>> cycle{
        {0.75f, "75", 585}, {1.0f, "100", 780}, {0.85f, "85", 663}, {0.75f, "75", 585}};
    for (const auto& [scale, text, width] : cycle)
    {
        SCOPED_TRACE(text);
        e->getSizeButton().onClick();
        EXPECT_FLOAT_EQ(e->getScale(), scale);
        EXPECT_EQ(stored(), text);
        EXPECT_EQ(e->getWidth(), width);
        // Placed from the scaled width but with its own size unchanged: at 75 % it starts at 585 -
        // 50 = 535.
        EXPECT_EQ(e->getSizeButton().getBounds(), juce::Rectangle<int>(width - 50, 4, 44, 18));
    }

    // A new window of any instance starts from the last click.
    EXPECT_FLOAT_EQ(open()->getScale(), 0.75f);
}

TEST_F(ScaledEditorTest, ClickCreatesTheFolderAndSurvivesAnUnwritableOne)
{
    auto e = open();
    // With no file the window opened at 100 %, so the first click goes to 85.
    e->getSizeButton().onClick();
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(stored(), "85");

    // A folder that cannot exist: its parent is a plain file.
    const auto blocker = folder.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    setUiScaleFolder(blocker.getChildFile("sub"));
    e->getSizeButton().onClick();
    EXPECT_FLOAT_EQ(e->getScale(), 0.75f); // in effect for this window
    EXPECT_EQ(e->getHeight(), 686);
    EXPECT_FALSE(uiScaleFile().exists());
    setUiScaleFolder(folder);
}

TEST_F(ScaledEditorTest, ContentIsDrawnAndHitThroughTheTransform)
{
    store("75");
    auto e = open();
    // getComponentAt finds nothing in an invisible component, so the hit tests below need this.
    e->setVisible(true);
    auto* content = dynamic_cast<Content*>(e->getContent());
    ASSERT_NE(content, nullptr);
    // The content keeps its unscaled bounds; scale and bar offset lie in its transform alone.
    EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 780, 880));
    EXPECT_EQ(e->getLocalPoint(content, juce::Point<int>(0, 0)), juce::Point<int>(0, 26));

    // A window pixel inside the child maps back to unscaled content coordinates.
    const juce::Point<float> inWindow(400.0f * 0.75f + 10.0f, 26.0f + 600.0f * 0.75f + 10.0f);
    // The point is (310, 486) in the window. Taking off the bar and dividing by 0.75 gives about
    // (413.3, 613.3), inside the child at (400, 600).
    const auto inContent = content->getLocalPoint(e.get(), inWindow);
    EXPECT_NEAR(inContent.x, 400.0f + 10.0f / 0.75f, 1e-3f);
    EXPECT_NEAR(inContent.y, 600.0f + 10.0f / 0.75f, 1e-3f);
    EXPECT_EQ(e->getComponentAt(inWindow.roundToInt()), &content->child);
    // At 75 % this is x = 557, the middle of the button.
    EXPECT_EQ(e->getComponentAt(juce::Point<int>(e->getWidth() - 28, 12)), &e->getSizeButton());
}

TEST_F(ScaledEditorTest, WindowFollowsContentThatResizesItself)
{
    store("85");
    auto e = open();
    auto* content = e->getContent();
    content->setSize(600, 400);
    // The new size is scaled as well, 600 x 0.85 = 510 and 400 x 0.85 = 340, and takes effect
    // without pumping messages.
    EXPECT_EQ(e->getWidth(), 510);
    EXPECT_EQ(e->getHeight(), 340 + 26);
    EXPECT_EQ(content->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(e->getLocalPoint(content, juce::Point<int>(0, 0)), juce::Point<int>(0, 26));
    EXPECT_EQ(e->getSizeButton().getBounds(), juce::Rectangle<int>(460, 4, 44, 18));
}

TEST_F(ScaledEditorTest, PaintsTheBarUnderTheScaledContent)
{
    store("75");
    auto e = open();
    const auto image = render(*e);
    EXPECT_EQ(image.getPixelAt(10, 10), kBg);
    // Row 25 is the bar's last, a faint cream line over the background; the content begins on row
    // 26.
    expectColourNear(image.getPixelAt(10, 25), blend(kBg, kCream.withAlpha(juce::uint8{0x0F})), 1);
    EXPECT_EQ(image.getPixelAt(10, 26), juce::Colours::darkgreen);
    // The last pixel of the 585 x 686 window, so the scaled content leaves no uncovered edge.
    EXPECT_EQ(image.getPixelAt(584, 685), juce::Colours::darkgreen);
}

TEST(WindowSizeFile, DefaultLocationIsTheUsersSettingsFolder)
{
    const auto sandboxed = uiScaleFile();
    // An empty File selects the default location. Only the path is examined, so the user's own
    // file is neither read nor written.
    setUiScaleFolder({});
    const auto file = uiScaleFile();
    // Put back before the checks, so that later tests keep using the redirected folder.
    setUiScaleFolder(sandboxed.getParentDirectory());

    EXPECT_EQ(file.getFileName(), "window-size.txt");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "Lume Audio");
    EXPECT_TRUE(file.isAChildOf(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)));
}
} // namespace lume::test
