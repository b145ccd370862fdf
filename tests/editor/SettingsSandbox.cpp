#include "editor/WindowSizeFile.h"

#include <gtest/gtest.h>

namespace lume::test
{
namespace
{
// Every editor test runs with the window-size file in a fresh temporary folder, never the user's own.
class SettingsSandbox : public testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::createTempFile("lume-editor-settings");
        setUiScaleFolder(folder);
    }

    void TearDown() override
    {
        setUiScaleFolder({});
        (void)folder.deleteRecursively();
    }

private:
    juce::File folder;
};

[[maybe_unused]] testing::Environment* const sandbox = testing::AddGlobalTestEnvironment(new SettingsSandbox);
} // namespace
} // namespace lume::test
