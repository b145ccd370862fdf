/*
 * Drives ProgressBar with a fake clock and a callback that collects what it would print, so timing
 * is tested without waiting or a terminal. The first test checks the static text layout on its
 * own; the other two advance `now` by hand between updates and look at what the callback received.
 */
#include "Progress.h"

#include <gtest/gtest.h>

using lume::cli::ProgressBar;

TEST(Progress, LineFitsTheTerminalAndShowsTheFraction)
{
    for (int width = 1; width <= 200; ++width)
        for (double fraction : {0.0, 0.004, 0.5, 0.999, 1.0, -1.0, 2.0, std::nan("")})
        {
            const auto line = ProgressBar::line("phrase.wav", fraction, width);
            EXPECT_LE(line.length(), std::max(1, width - 1)) << width;
            EXPECT_FALSE(line.containsAnyOf("\r\n"));
        }

    // All three expected lines are 53 characters long: the percentage is padded to four places, so
    // the text keeps its length from 0% to 100%.
    EXPECT_EQ(ProgressBar::line("a.wav", 0.0, 80), "a.wav [" + juce::String::repeatedString(".", 40) + "]   0%");
    EXPECT_EQ(ProgressBar::line("a.wav", 0.5, 80),
              "a.wav [" + juce::String::repeatedString("#", 20) + juce::String::repeatedString(".", 20) + "]  50%");
    EXPECT_EQ(ProgressBar::line("a.wav", 1.0, 80), "a.wav [" + juce::String::repeatedString("#", 40) + "] 100%");
    // 99.9 % is not yet done.
    EXPECT_TRUE(ProgressBar::line("a.wav", 0.999, 80).endsWith(" 99%"));
    // A narrow terminal drops the name before the bar.
    EXPECT_TRUE(ProgressBar::line("a-very-long-file-name.wav", 0.5, 24).startsWith("["));
}

TEST(Progress, StaysHiddenForAMomentThenRedrawsAtMostTenTimesASecond)
{
    double now = 100.0;
    juce::StringArray drawn;
    {
        ProgressBar bar(
            true, "x", 80, [&] { return now; }, [&](const juce::String& s) { drawn.add(s); });
        // The last of these updates comes at 100.39, so delaySeconds has to be longer than 0.39
        // for the check below to hold.
        for (int i = 0; i < 40; ++i)
        {
            bar.update(i / 40.0);
            now += 0.01;
        }
        EXPECT_TRUE(drawn.isEmpty()) << "a run shorter than the delay shows nothing";

        now = 100.0 + ProgressBar::delaySeconds;
        for (int i = 0; i < 100; ++i)
        {
            // The fraction rises by one percentage point per 0.1 s, so there is new text for each
            // redraw allowed.
            bar.update(0.4 + i / 1000.0);
            now += 0.01; // one second in all
        }
        EXPECT_GE(drawn.size(), 9);
        EXPECT_LE(drawn.size(), 11);
        for (const auto& s : drawn)
            EXPECT_TRUE(s.startsWith("\r"));

        // An unchanged bar is not drawn again.
        const int before = drawn.size();
        for (int i = 0; i < 100; ++i)
        {
            // Updates 0.2 s apart are past the redraw interval, so only the unchanged text can
            // hold them back.
            bar.update(0.55);
            now += 0.2;
        }
        EXPECT_EQ(drawn.size(), before + 1);
    }
    // Destroyed after drawing: the line is wiped.
    EXPECT_TRUE(drawn.strings.getLast().trim().isEmpty());
    EXPECT_TRUE(drawn.strings.getLast().endsWith("\r"));
}

TEST(Progress, PrintsNothingWhenNotOnATerminal)
{
    double now = 0.0;
    int calls = 0;
    {
        ProgressBar bar(
            false, "x", 80, [&] { return now; }, [&](const juce::String&) { ++calls; });
        for (int i = 0; i < 100; ++i)
        {
            now += 1.0;
            bar.update(i / 100.0);
        }
        bar.finish();
    }
    EXPECT_EQ(calls, 0);
}
