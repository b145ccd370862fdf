/*
 * Keeps a progress bar on one terminal line by returning the cursor to the line's start and
 * writing over it. Each update passes the time limits, then the text is built and compared with
 * what is shown before any output. Clock and output are passed in as functions, so the timing and
 * drawing logic does not depend on a real terminal. Finishing blanks the line, and the destructor
 * does so if the caller has not.
 */
#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lume::cli
{
namespace
{
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int terminalWidth(int fd)
{
    // A terminal can report zero columns, which is treated like a failed call.
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void writeToStderr(const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    size_t remaining = text.getNumBytesAsUTF8();
    while (remaining > 0)
    {
        // A write may take only part of the text, so the loop goes on from where it stopped; on an
        // error the rest of the text is dropped.
        const auto written = ::write(STDERR_FILENO, bytes, remaining);
        if (written <= 0)
            return;
        bytes += written;
        remaining -= static_cast<size_t>(written);
    }
}
} // namespace

ProgressBar::ProgressBar(const juce::String& text)
    : ProgressBar(::isatty(STDERR_FILENO) == 1, text, terminalWidth(STDERR_FILENO), steadySeconds, writeToStderr)
{
}

// The clock is read through the member, which works because clock is declared before started. A
// disabled bar does not call it.
ProgressBar::ProgressBar(bool isEnabled, const juce::String& text, int columns, Clock c, Output o)
    : enabled(isEnabled), label(text), width(columns), clock(std::move(c)), output(std::move(o)),
      started(enabled ? clock() : 0.0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(double fraction)
{
    if (!enabled)
        return;
    const double now = clock();
    if (now - started < delaySeconds || (drawn && now - lastDrawn < intervalSeconds))
        return;
    const auto text = line(label, fraction, width);
    if (drawn && text == shown)
        return;
    output("\r" + text);
    shown = text;
    drawn = true;
    lastDrawn = now;
}

void ProgressBar::finish()
{
    // Makes a second call, such as the destructor's, print nothing.
    if (!drawn)
        return;
    output("\r" + juce::String::repeatedString(" ", std::max(0, width - 1)) + "\r");
    drawn = false;
}

juce::String ProgressBar::line(const juce::String& text, double fraction, int columns)
{
    // NaN would pass through clamp and reach the integer casts below, so it counts as 0.
    fraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    // The last column stays free: writing there makes some terminals wrap.
    const int usable = std::max(1, columns - 1);
    const auto percent = juce::String(static_cast<int>(std::floor(fraction * 100.0))).paddedLeft(' ', 3) + "%";
    juce::String name = text;
    const int fixed = 2 + 1 + static_cast<int>(percent.length()); // "[", "] ", "100%"
    // With a six-letter label, 30 columns give 29 - 7 - 6 - 1 = 15 cells. At 20 columns only 5
    // would remain, so the label is dropped and the bar gets 19 - 7 = 12.
    int barWidth = std::min(40, usable - fixed - static_cast<int>(name.length()) - 1);
    if (barWidth < 10)
    {
        name = {};
        barWidth = std::min(40, usable - fixed);
    }
    if (barWidth < 1)
        return percent.substring(0, usable);
    const int filled = static_cast<int>(std::floor(fraction * barWidth));
    auto bar = name + (name.isEmpty() ? "" : " ") + "[" + juce::String::repeatedString("#", filled) +
               juce::String::repeatedString(".", barWidth - filled) + "] " + percent;
    return bar.substring(0, usable);
}
} // namespace lume::cli
