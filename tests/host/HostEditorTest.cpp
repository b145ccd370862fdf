#include "PluginHost.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using lume::host::Format;

class HostEditor : public testing::TestWithParam<Format>
{
};

// A DAW opens the plug-in's window through its format's editor protocol: the
// harmonizer's own window must come up at its natural size (the test's home
// folder holds no window-size file, so the scale is 100 %) and close cleanly,
// more than once per instance. JUCE's LV2 host can only embed a UI into a
// window on a real X display, which a console test has not got; lv2_editor.sh
// opens the LV2 window in jalv.gtk3 on a virtual display instead.
TEST_P(HostEditor, OpensTheHarmonizersWindowAtFullSizeAndClosesIt)
{
    auto instance = lume::host::createInstance(GetParam());
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 780);
        EXPECT_EQ(editor->getHeight(), 906);
        editor.reset();
        EXPECT_EQ(instance->getActiveEditor(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostEditor, testing::Values(Format::vst3),
                         [](const testing::TestParamInfo<Format>& format)
                         { return std::string(lume::host::formatName(format.param)); });
} // namespace
