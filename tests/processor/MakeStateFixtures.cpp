// Writes the saved-state fixtures that SavedStatesTest loads: state blocks as this build saves
// them, and beside each one the seventeen values it gives. Run once, by hand, when a fixture is
// added; the test only reads what is committed, so that a later build is held to the blocks an
// earlier one wrote:
//   make_state_fixtures tests/processor/states
// A .state file already in the folder without its .values gets its .values written from what it
// loads as here: tool-preset.state was saved by the command-line tool,
//   lume-harmonize demo/phrase.wav out.wav --set scale=Dorian --set key=F# --set deg1=-3rd
//       --set deg2=+10th --set lvl1=-9.5 --set lvl2=2.3 --set pan1=-80 --set pan2=35 --set int1=-5
//       --set int2=12 --set humanize=64 --set formant=Shift --set out=-3.2 --save-preset tool-preset.state
#include "ProcessorState.h"
#include "processor/HarmonizerProcessor.h"

#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace
{
// A parameter's plain value from the parameter and its number of choices (0: no choice list).
using Setter = std::function<float(const juce::RangedAudioParameter&, int choices)>;

int choiceCount(const juce::RangedAudioParameter& p)
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&p);
    return choice != nullptr ? choice->choices.size() : 0;
}

using lume::test::stateOf;

void setEach(HarmonizerProcessor& p, const Setter& plainValueOf)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        ranged->setValueNotifyingHost(ranged->convertTo0to1(plainValueOf(*ranged, choiceCount(*ranged))));
    }
}

// What a block loads as in a fresh instance, one "id value" line per parameter; nine
// significant digits bring every float back exactly.
std::string valuesLoadedFrom(const juce::MemoryBlock& block)
{
    HarmonizerProcessor p;
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    std::ostringstream text;
    text << std::setprecision(9);
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID();
        text << id << ' ' << p.tree.getRawParameterValue(id)->load() << '\n';
    }
    return text.str();
}

bool write(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    const auto stateFile = folder.getChildFile(name + ".state");
    return stateFile.replaceWithData(block.getData(), block.getSize()) &&
           folder.getChildFile(name + ".values").replaceWithText(valuesLoadedFrom(block), false, false, "\n");
}

// A newer build may add parameters and other elements; this one must still load its own.
juce::MemoryBlock asANewerBuildWouldSaveIt(HarmonizerProcessor& p)
{
    const auto saved = stateOf(p);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    xml->setAttribute("version", 2);
    auto* extra = xml->createNewChildElement("PARAM");
    extra->setAttribute("id", "width");
    extra->setAttribute("value", 0.7);
    auto* another = new juce::XmlElement("PARAM");
    another->setAttribute("id", "deg3");
    another->setAttribute("value", 4);
    xml->insertChildElement(another, 0);
    xml->createNewChildElement("MIDILEARN")->setAttribute("cc", 11);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_state_fixtures FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!folder.createDirectory())
        return 1;
    bool ok = true;

    {
        HarmonizerProcessor p;
        ok = ok && write(folder, "defaults", stateOf(p));
    }
    {
        HarmonizerProcessor p;
        setEach(p, [](const juce::RangedAudioParameter& r, int) { return r.getNormalisableRange().start; });
        ok = ok && write(folder, "minimum", stateOf(p));
        setEach(p, [](const juce::RangedAudioParameter& r, int) { return r.getNormalisableRange().end; });
        ok = ok && write(folder, "maximum", stateOf(p));
    }
    // Row i gives every choice parameter its choice i (wrapping round the shorter lists; the two
    // voices' lists run in opposite directions) and walks the other parameters across their ranges.
    constexpr int rows = 16; // the longest choice list: the harmony degrees
    for (int i = 0; i < rows; ++i)
    {
        HarmonizerProcessor p;
        int index = 0;
        setEach(p,
                [i, &index](const juce::RangedAudioParameter& r, int choices)
                {
                    const int turn = index++ % 2 == 0 ? i : rows - 1 - i;
                    const auto range = r.getNormalisableRange();
                    if (choices > 0)
                        return static_cast<float>(turn % choices);
                    const float share = static_cast<float>(turn) / (rows - 1);
                    return range.snapToLegalValue(range.start + share * (range.end - range.start));
                });
        ok = ok && write(folder, juce::String::formatted("choices-%02d", i), stateOf(p));
        if (i == 5)
            ok = ok && write(folder, "newer-build-extra-parameter", asANewerBuildWouldSaveIt(p));
    }

    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.state"))
    {
        const auto values = file.withFileExtension("values");
        if (values.existsAsFile())
            continue;
        juce::MemoryBlock block;
        ok = ok && file.loadFileAsData(block) && values.replaceWithText(valuesLoadedFrom(block), false, false, "\n");
    }
    std::cout << (ok ? "wrote " : "failed writing ") << folder.getFullPathName() << '\n';
    return ok ? 0 : 1;
}
