/*
 * Checks the processor's saved state, from its bytes up to the settings it restores. The helpers
 * set plain values and read them back, take a snapshot of the parameters on their 0...1 scale, and
 * wrap any text in the state's header. Tests load a block, then compare snapshots exactly, so a
 * block that should be refused must leave the settings bit for bit as they were. Instances are
 * first moved off their defaults where a reset or a skipped value would otherwise go unnoticed.
 */
#include "ProcessorState.h"
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

#include <random>

using lume::test::stateOf;

namespace
{
void set(HarmonizerProcessor& p, const char* id, float plainValue)
{
    // The parameter takes values on the 0...1 scale, so the plain value, such as -12 for "out", is
    // converted first.
    auto* param = p.tree.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}

float get(HarmonizerProcessor& p, const char* id)
{
    // This gives the plain value, where allValues gives the 0...1 one, so the two results must not
    // be compared with each other.
    return p.tree.getRawParameterValue(id)->load();
}

std::vector<float> allValues(HarmonizerProcessor& p)
{
    // Values stand in the order of getParameters(), which lets snapshots of two instances be
    // compared element by element.
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back(param->getValue());
    return values;
}

// A block in the state's own wrapper around arbitrary text.
juce::MemoryBlock wrap(const juce::String& xml)
{
    juce::MemoryBlock block;
    block.append("VC2!", 4);
    const auto utf8 = xml.toUTF8();
    const auto length = static_cast<juce::uint32>(std::strlen(utf8));
    // The length is stored little-endian whatever the host's byte order, and counts the text
    // without its final zero.
    const juce::uint32 le = juce::ByteOrder::swapIfBigEndian(length);
    block.append(&le, 4);
    block.append(utf8, length);
    // Appends the empty literal's own terminating zero, which makes the block 4 + 4 + length + 1
    // bytes, that is length + 9.
    block.append("", 1);
    return block;
}

// Moves six settings, among them lvl1 from its default of -6 to 3.5. It returns the same instance,
// so a call can be nested as in stateOf(changed(source)).
HarmonizerProcessor& changed(HarmonizerProcessor& p)
{
    set(p, "lvl1", 3.5f);
    set(p, "scale", 2.0f);
    set(p, "key", 9.0f);
    set(p, "on2", 0.0f);
    set(p, "int1", -7.0f);
    set(p, "out", -12.0f);
    return p;
}
} // namespace

TEST(State, ByteLayout)
{
    HarmonizerProcessor p;
    const auto block = stateOf(p);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    // Nine bytes are the wrapper alone: magic, length and final zero. Stopping here keeps the size
    // - 9 below from wrapping round, as it is unsigned.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    // The same four characters as one little-endian number: 'V' is 0x56 in the lowest byte, then
    // 'C' 0x43, '2' 0x32 and '!' 0x21 at the top.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const juce::String text =
        juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8), static_cast<int>(block.getSize() - 9));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE(text.containsChar('\n'));

    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "LumeHarmonizer");
    EXPECT_EQ(xml->getNumChildElements(), 17);
    std::map<juce::String, double> values;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        // A repeated id would overwrite its entry here, so 17 children and 17 map entries together
        // show that the ids are distinct.
        values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");
    }
    EXPECT_EQ(values.size(), 17u);
    // The text holds plain values, not 0...1 ones: a level of -6, a switch as 1, a choice as its
    // index.
    EXPECT_DOUBLE_EQ(values["lvl1"], -6.0);
    EXPECT_DOUBLE_EQ(values["on1"], 1.0);
    EXPECT_DOUBLE_EQ(values["deg1"], 9.0);
    EXPECT_DOUBLE_EQ(values["pan2"], 50.0);
}

TEST(State, RoundTripBringsBackEveryValue)
{
    HarmonizerProcessor fresh, edited, restored;
    const auto defaults = allValues(fresh);

    changed(edited);
    const auto editedValues = allValues(edited);
    restored.setStateInformation(stateOf(edited).getData(), static_cast<int>(stateOf(edited).getSize()));
    EXPECT_EQ(allValues(restored), editedValues);
    EXPECT_FLOAT_EQ(get(restored, "lvl1"), 3.5f);
    EXPECT_FLOAT_EQ(get(restored, "int1"), -7.0f);

    // Going back to defaults on an edited instance shows that values equal to the default are
    // applied too. A loader that skipped them would leave lvl1 at 3.5.
    const auto freshState = stateOf(fresh);
    restored.setStateInformation(freshState.getData(), static_cast<int>(freshState.getSize()));
    EXPECT_EQ(allValues(restored), defaults);
}

TEST(State, MalformedBlocksChangeNothing)
{
    HarmonizerProcessor source;
    // The valid block holds changed values, so damaged copies of it that were applied even in part
    // would show against a fresh instance's defaults.
    const auto good = stateOf(changed(source));
    const auto* goodBytes = static_cast<const char*>(good.getData());

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back("empty", juce::MemoryBlock());
    // Magic and length only, with no text after them.
    cases.emplace_back("eight bytes", juce::MemoryBlock(goodBytes, 8));
    {
        juce::MemoryBlock badMagic(good);
        static_cast<char*>(badMagic.getData())[0] = 'X';
        cases.emplace_back("wrong magic", badMagic);
    }
    // The XML itself is cut off here. When only the length field claims too much and the text is
    // whole, the block is accepted, as LengthFieldBeyondTheDataIsReadToTheEnd checks.
    cases.emplace_back("truncated text", juce::MemoryBlock(goodBytes, good.getSize() / 2));
    {
        juce::MemoryBlock zeroLength(good);
        std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
        cases.emplace_back("zero length", zeroLength);
    }
    // The wrapper, the id and the value are all good, so the root tag is the only reason to refuse
    // this one.
    cases.emplace_back("foreign root", wrap("<OtherPlugin><PARAM id=\"lvl1\" value=\"3.5\"/></OtherPlugin>"));
    cases.emplace_back("not xml", wrap("this is not xml at all"));
    // JUCE's parser loops for ever on an instruction followed by text inside an element, put
    // there directly or through a document type's entity; so deep a nesting overflows its stack.
    cases.emplace_back("instruction then text",
                       wrap("<LumeHarmonizer><PARAM id=\"lvl1\" value=\"3\"/><?x?>t</LumeHarmonizer>"));
    cases.emplace_back("document type", wrap("<!DOCTYPE LumeHarmonizer [<!ENTITY e \"<a><?x?>t</a>\">]>"
                                             "<LumeHarmonizer><PARAM id=\"lvl1\" value=\"3\"/>&e;</LumeHarmonizer>"));
    cases.emplace_back("nested 100000 deep", wrap("<LumeHarmonizer>" + juce::String::repeatedString("<a>", 100000)));
    {
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        std::mt19937 rng(7);
        juce::MemoryBlock garbage(4096);
        for (size_t i = 0; i < garbage.getSize(); ++i)
            static_cast<unsigned char*>(garbage.getData())[i] = static_cast<unsigned char>(rng());
        cases.emplace_back("random bytes", garbage);
    }

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE(name);
        // A fresh instance for each case keeps one case's effect from hiding in the next one's
        // starting values.
        HarmonizerProcessor p;
        const auto before = allValues(p);
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(allValues(p), before) << name;
    }

    HarmonizerProcessor p;
    const auto before = allValues(p);
    // Neither call may touch the settings: the first has a size but no data, the second good data
    // with a negative size.
    p.setStateInformation(nullptr, 100);
    p.setStateInformation(goodBytes, -1);
    EXPECT_EQ(allValues(p), before);
}

TEST(State, LengthFieldBeyondTheDataIsReadToTheEnd)
{
    HarmonizerProcessor source, p;
    auto block = stateOf(changed(source));
    // Claim far more text than there is: the parser stops at the block's end.
    const juce::uint32 huge = juce::ByteOrder::swapIfBigEndian(juce::uint32(1u << 30));
    // The length field sits at offset 4, after the magic. Only these four bytes change, so the
    // whole text is still there to be read.
    std::memcpy(static_cast<char*>(block.getData()) + 4, &huge, 4);
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(allValues(p), allValues(source));
}

TEST(State, RootTagCaseAndMissingOrBrokenValues)
{
    HarmonizerProcessor p;
    set(p, "lvl2", 4.0f);
    // Other letter case is accepted; PARAMs missing from the block take defaults.
    const auto lower = wrap("<lumeharmonizer><PARAM id=\"lvl1\" value=\"-12\"/></lumeharmonizer>");
    p.setStateInformation(lower.getData(), static_cast<int>(lower.getSize()));
    EXPECT_FLOAT_EQ(get(p, "lvl1"), -12.0f);
    // The 4 set above must not survive: a missing PARAM means the default, not the present value.
    EXPECT_FLOAT_EQ(get(p, "lvl2"), -6.0f);

    // A restored state saves under the canonical root again.
    auto xml = juce::AudioProcessor::getXmlFromBinary(stateOf(p).getData(), static_cast<int>(stateOf(p).getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "LumeHarmonizer");

    // Values that are not finite numbers fall back to defaults, never reach audio as NaN.
    const auto broken = wrap("<LumeHarmonizer><PARAM id=\"out\" value=\"nan\"/><PARAM id=\"lvl1\" value=\"inf\"/>"
                             "<PARAM id=\"pan1\" value=\"abc\"/><PARAM id=\"lvl2\" value=\"99\"/></LumeHarmonizer>");
    p.setStateInformation(broken.getData(), static_cast<int>(broken.getSize()));
    EXPECT_FLOAT_EQ(get(p, "out"), 0.0f);
    // lvl1 still held -12 from the block before, so -6 shows a return to the default and not a
    // value left alone.
    EXPECT_FLOAT_EQ(get(p, "lvl1"), -6.0f);
    EXPECT_FLOAT_EQ(get(p, "pan1"), -50.0f);
    EXPECT_FLOAT_EQ(get(p, "lvl2"), 6.0f); // clamped to the range
    for (auto* param : p.getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));
}

// The fuzzer's inputs, valid and damaged: whatever a block does to the
// settings, saving them and loading the result again must bring back the same
// settings, and a block that is not our state must change nothing.
TEST(State, EveryFuzzCorpusBlockSurvivesSavingAndLoadingAgain)
{
    const auto corpus = juce::File(LUME_FUZZ_CORPUS).getChildFile("state");
    const auto files = corpus.findChildFiles(juce::File::findFiles, false);
    // With no files the loop below would pass without checking a thing.
    ASSERT_FALSE(files.isEmpty()) << corpus.getFullPathName();
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        [&] // an ASSERT stops only this row
        {
            HarmonizerProcessor p;
            // Starting off the defaults makes a block that resets the settings count as a change.
            const auto before = allValues(changed(p));
            juce::MemoryBlock block;
            ASSERT_TRUE(file.loadFileAsData(block));
            p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
            const auto after = allValues(p);
            // NaN fails both comparisons, so this catches it as well as values out of range.
            for (const float v : after)
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << file.getFileName();
            // Either the block was refused or it held these same values, so there is no new state
            // to save.
            if (after == before)
                return;

            const auto saved = stateOf(p);
            p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            // The first load may clamp or replace values, but the second must not move them again:
            // a level of 99 becomes 6 once and then stays 6.
            EXPECT_EQ(allValues(p), after) << file.getFileName();
        }();
    }
}
