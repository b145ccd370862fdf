/*
 * Keeps the window scale as a whole percentage in a small text file, whose folder is looked up
 * afresh on each read and write.
 */
#include "editor/WindowSizeFile.h"

namespace lume
{
namespace
{
// Holds the replacement folder for the whole process; a default-constructed File means that none
// is set.
juce::File& folderOverride()
{
    static juce::File folder;
    return folder;
}

juce::File defaultFolder()
{
    const auto settings = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS JUCE returns the user's Library folder here, hence the extra level.
    return settings.getChildFile("Application Support").getChildFile("Lume Audio");
#else
    return settings.getChildFile("Lume Audio");
#endif
}
} // namespace

juce::File uiScaleFile()
{
    const auto& folder = folderOverride();
    return (folder == juce::File() ? defaultFolder() : folder).getChildFile("window-size.txt");
}

void setUiScaleFolder(const juce::File& folder)
{
    folderOverride() = folder;
}

float readUiScale()
{
    const auto file = uiScaleFile();
    const int percent = file.existsAsFile() ? file.loadFileAsString().trim().getIntValue() : 0;
    // Other numbers, such as 60, fall through to full size, as does the 0 of a missing file.
    if (percent == 85)
        return 0.85f;
    if (percent == 75)
        return 0.75f;
    return 1.0f;
}

void writeUiScale(float scale)
{
    const auto file = uiScaleFile();
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        (void)folder.createDirectory();
    (void)file.replaceWithText(juce::String(juce::roundToInt(scale * 100.0f)));
}
} // namespace lume
