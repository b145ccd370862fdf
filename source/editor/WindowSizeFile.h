#pragma once

#include <juce_core/juce_core.h>

namespace lume
{
/** The file that remembers the window scale for every instance and across restarts: "window-size.txt" in the
    "Lume Audio" folder of the user's settings (on macOS under Library/Application Support, on Linux under
    $XDG_CONFIG_HOME or ~/.config, on Windows under %APPDATA%). It holds the scale in percent: 100, 85 or 75.
    The file need not exist. */
juce::File uiScaleFile();

/** Moves the window-size file into `folder` from now on, for tests and sandboxed hosts; a default-constructed
    File restores the usual folder. Message thread only. */
void setUiScaleFolder(const juce::File& folder);

/** The stored scale: 0.85 or 0.75 when the file's trimmed text starts with 85 or 75, else 1 (also when the file
    is missing or unreadable). */
float readUiScale();

/** Stores `scale` as whole percent, creating the folder first; failures are ignored. */
void writeUiScale(float scale);
} // namespace lume
