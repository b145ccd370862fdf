// The factory presets and the tool's presets as hosts see them: a VST3 host
// loads each .vstpreset, an LV2 host lists each bundle as a program, both give
// the same settings, and a preset a VST3 host saves is one the tool reads.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using lume::host::Format;

// Hosts deliver restored values to the processor with the next block; an LV2
// plug-in reports its values back in that block, and JUCE's host takes them in
// on the message thread.
void settle(juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> block(std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                   256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        plugin.processBlock(block, midi);
    }
    plugin.releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// Every parameter's normalised value, by the name both formats show.
std::map<juce::String, float> valuesByName(juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (auto* p : plugin.getParameters())
        values[p->getName(100)] = p->getValue();
    return values;
}

juce::String textOf(juce::AudioPluginInstance& plugin, Format format, const char* id)
{
    auto* p = lume::host::findParameter(plugin, format, id);
    return p != nullptr ? p->getText(p->getValue(), 100) : "(no parameter " + juce::String(id) + ")";
}

// A VST3 host's preset handling, through JUCE's hosting: it writes the
// instance's state as a .vstpreset, or loads one (false when refused).
struct Vst3Presets : juce::ExtensionsVisitor
{
    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock saved;
    bool loaded = false;

    void visitVST3Client(const VST3Client& client) override
    {
        if (toLoad != nullptr)
            loaded = client.setPreset(*toLoad);
        else
            saved = client.getPreset();
    }
};

bool loadVst3Preset(juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return false;
    Vst3Presets visitor;
    visitor.toLoad = &bytes;
    plugin.getExtensions(visitor);
    return visitor.loaded;
}

juce::MemoryBlock hostsVst3Preset(juce::AudioPluginInstance& plugin)
{
    Vst3Presets visitor;
    plugin.getExtensions(visitor);
    return visitor.saved;
}
} // namespace

TEST(FactoryPresets, LoadInVst3AndLv2HostsWithTheSameSettings)
{
    auto names = lume::host::presetFolder(Format::vst3).findChildFiles(juce::File::findFiles, false, "*.vstpreset");
    ASSERT_GE(names.size(), 5);

    std::map<juce::String, int> programs;
    {
        auto lv2 = lume::host::createInstance(Format::lv2);
        ASSERT_NE(lv2, nullptr);
        for (int i = 0; i < lv2->getNumPrograms(); ++i)
            ++programs[lv2->getProgramName(i)];
    }
    EXPECT_EQ(programs.size(), static_cast<size_t>(names.size()))
        << "the LV2 host lists other presets than the VST3 files";

    auto defaults = lume::host::createInstance(Format::vst3);
    ASSERT_NE(defaults, nullptr);
    const auto defaultValues = valuesByName(*defaults);
    for (const auto& file : names)
    {
        const auto name = file.getFileNameWithoutExtension();
        SCOPED_TRACE(name.toStdString());
        auto vst3 = lume::host::createInstance(Format::vst3);
        ASSERT_NE(vst3, nullptr);
        ASSERT_TRUE(loadVst3Preset(*vst3, file)) << "the VST3 host refused the preset";
        settle(*vst3);
        ASSERT_EQ(programs.count(name), 1u) << "the LV2 host does not list it";
        // Each instance lists the presets in an order of its own.
        auto lv2 = lume::host::createInstance(Format::lv2);
        ASSERT_NE(lv2, nullptr);
        for (int i = 0; i < lv2->getNumPrograms(); ++i)
            if (lv2->getProgramName(i) == name)
                lv2->setCurrentProgram(i);
        settle(*lv2);

        const auto values = valuesByName(*vst3);
        EXPECT_NE(values, defaultValues) << "the preset leaves every setting at its default";
        const auto lv2Values = valuesByName(*lv2);
        for (const auto& [parameter, value] : values)
        {
            ASSERT_EQ(lv2Values.count(parameter), 1u) << parameter;
            EXPECT_NEAR(lv2Values.at(parameter), value, 1e-6) << parameter;
        }
        // By name in VST3; the LV2 values are the same (above), and JUCE's LV2 host shows
        // choices by their numbers.
        if (name == "Fifth Below in Minor")
        {
            EXPECT_EQ(textOf(*vst3, Format::vst3, "scale"), "Minor");
            EXPECT_EQ(textOf(*vst3, Format::vst3, "deg1"), "-5th");
            EXPECT_EQ(textOf(*vst3, Format::vst3, "on2"), "Off");
        }
    }
}

TEST(ToolPresets, TravelBetweenAVst3HostAndTheTool)
{
    juce::TemporaryFile hostFile(".vstpreset"), toolFile(".vstpreset");

    // A host saves a preset of an instance set by hand...
    auto source = lume::host::createInstance(Format::vst3);
    ASSERT_NE(source, nullptr);
    for (auto [id, value] : {std::pair{"scale", 0.5f}, {"humanize", 0.75f}, {"lvl2", 0.25f}})
        lume::host::findParameter(*source, Format::vst3, id)->setValueNotifyingHost(value);
    settle(*source);
    const auto preset = hostsVst3Preset(*source);
    ASSERT_GT(preset.getSize(), 0u);
    ASSERT_TRUE(hostFile.getFile().replaceWithData(preset.getData(), preset.getSize()));

    // ...the tool reads it and changes one setting...
    juce::ChildProcess tool;
    ASSERT_TRUE(tool.start(juce::StringArray{LUME_HARMONIZE_PATH, "--preset", hostFile.getFile().getFullPathName(),
                                             "--set", "key=A", "--save-preset", toolFile.getFile().getFullPathName()}));
    const auto output = tool.readAllProcessOutput();
    ASSERT_EQ(tool.getExitCode(), 0u) << output;

    // ...and a host loads the tool's preset with both.
    auto restored = lume::host::createInstance(Format::vst3);
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(loadVst3Preset(*restored, toolFile.getFile()));
    settle(*restored);
    auto expected = valuesByName(*source);
    auto* key = lume::host::findParameter(*restored, Format::vst3, "key");
    ASSERT_NE(key, nullptr);
    expected[key->getName(100)] = key->getValueForText("A");
    const auto values = valuesByName(*restored);
    for (const auto& [parameter, value] : expected)
        EXPECT_NEAR(values.at(parameter), value, 1e-6) << parameter;
    EXPECT_EQ(textOf(*restored, Format::vst3, "key"), "A");
}
