#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

// Projects saved by an earlier build must load in this one with every setting they held. The
// blocks in LUME_STATE_FIXTURES were saved once (make_state_fixtures, and the command-line tool's
// --save-preset for tool-preset.state) and are never written again by the tests; each .state has
// beside it the .values it must give.
namespace
{
using Values = std::map<juce::String, float>;

struct Fixture
{
    juce::String name;
    juce::MemoryBlock block;
    Values expected;
};

Values readValues(const juce::File& file)
{
    Values values;
    std::istringstream lines(file.loadFileAsString().toStdString());
    std::string id;
    float value = 0.0f;
    while (lines >> id >> value)
        values[id] = value;
    return values;
}

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> all;
    const juce::File folder(LUME_STATE_FIXTURES);
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.state");
    files.sort();
    for (const auto& file : files)
    {
        Fixture f{file.getFileNameWithoutExtension(), {}, readValues(file.withFileExtension("values"))};
        file.loadFileAsData(f.block);
        all.push_back(std::move(f));
    }
    return all;
}

void load(HarmonizerProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// `ulps`: how far a value may lie from the saved one, in units of the float's last place.
void expectValues(HarmonizerProcessor& p, const Values& expected, int ulps = 0)
{
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID();
        SCOPED_TRACE(id);
        const auto found = expected.find(id);
        ASSERT_NE(found, expected.end()) << "the fixture's .values lacks this parameter";
        const float held = p.tree.getRawParameterValue(id)->load();
        if (ulps == 0)
            EXPECT_EQ(held, found->second);
        else
            EXPECT_NEAR(held, found->second, ulps * std::numeric_limits<float>::epsilon() * std::abs(found->second));
    }
}

class SavedStates : public testing::Test
{
protected:
    const std::vector<Fixture> all = fixtures();
};

TEST_F(SavedStates, EachLoadsIntoAFreshInstanceWithTheSeventeenValuesItWasSavedWith)
{
    ASSERT_GE(all.size(), 20u) << LUME_STATE_FIXTURES;
    for (const auto& f : all)
    {
        SCOPED_TRACE(f.name);
        [&] // an ASSERT stops only this row
        {
            ASSERT_EQ(f.expected.size(), 17u);
            HarmonizerProcessor p;
            load(p, f.block);
            expectValues(p, f.expected);
        }();
    }
}

// A loader that only applied what differs from the instance's present settings, or kept some of
// them, would pass in fresh instances; one instance taking every project in turn must not. A value
// that changes goes through JUCE's 0...1 scale and may come back a unit in the last place off
// (humanize's default 30 as 30.000002), which a fresh instance, already holding it, never shows.
TEST_F(SavedStates, OneInstanceLoadingThemInTurnHoldsEachOnesValues)
{
    HarmonizerProcessor p;
    for (const auto& f : all)
    {
        SCOPED_TRACE(f.name);
        load(p, f.block);
        expectValues(p, f.expected, 2);
    }
}

// The files the later build is held to: a newer build's extra parameter and elements, and the
// tool's preset, are among them, and together they give every choice of every choice parameter
// and both ends of every range.
TEST_F(SavedStates, CoverEveryChoiceBothExtremesANewerBuildAndTheToolsPreset)
{
    std::set<juce::String> names;
    for (const auto& f : all)
        names.insert(f.name);
    for (const char* name : {"defaults", "minimum", "maximum", "newer-build-extra-parameter", "tool-preset"})
        EXPECT_EQ(names.count(name), 1u) << name;

    const auto newer =
        std::find_if(all.begin(), all.end(), [](const Fixture& f) { return f.name == "newer-build-extra-parameter"; });
    ASSERT_NE(newer, all.end());
    const auto text =
        juce::AudioProcessor::getXmlFromBinary(newer->block.getData(), static_cast<int>(newer->block.getSize()));
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->getNumChildElements(), 17) << "it must carry what this build does not know";

    HarmonizerProcessor p;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        const auto id = ranged->getParameterID();
        const auto range = ranged->getNormalisableRange();
        std::set<float> seen;
        for (const auto& f : all)
            seen.insert(f.expected.at(id));
        SCOPED_TRACE(id);
        EXPECT_EQ(seen.count(range.start), 1u);
        EXPECT_EQ(seen.count(range.end), 1u);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged))
        {
            for (int i = 0; i < choice->choices.size(); ++i)
                EXPECT_EQ(seen.count(static_cast<float>(i)), 1u) << choice->choices[i];
        }
    }
}
} // namespace
