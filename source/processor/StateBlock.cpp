#include "processor/HarmonizerProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// True when the text up to its first zero byte (or its end) is well-formed UTF-8: every
// sequence complete, its continuation bytes 10xxxxxx, no overlong form, surrogate or code
// point past U+10FFFF. JUCE's own check reads only the bytes' range, so a lead byte followed
// by another lead byte passes it, and JUCE's decoder then steps over the string's end.
bool isWholeUtf8(const unsigned char* text, int size)
{
    int at = 0;
    while (at < size && text[at] != 0)
    {
        const unsigned char lead = text[at];
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;
        if (extra > size - at - 1)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            const unsigned char next = text[at + i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
                return false;
        }
        at += extra + 1;
    }
    return true;
}

// How deeply the text's elements nest, counted from its tags alone (a state of ours is two
// levels deep: the root and its PARAMs). Malformed text is counted as it comes; the count
// only needs to be right for well-formed text.
int elementDepth(const unsigned char* text, int size)
{
    int depth = 0, deepest = 0;
    for (int at = 0; at + 1 < size && text[at] != 0; ++at)
    {
        if (text[at] == '<' && text[at + 1] == '/')
            --depth;
        else if (text[at] == '<' && text[at + 1] != '?' && text[at + 1] != '!')
            deepest = std::max(deepest, ++depth);
        else if (text[at] == '/' && text[at + 1] == '>')
            --depth;
    }
    return deepest;
}

// A stored value that is not a finite number (a damaged project, a hand-edited
// preset) would otherwise reach the audio path as NaN; such a parameter takes
// its default instead, as if it had not been stored.
void dropNonFiniteValues(juce::XmlElement& xml)
{
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName("PARAM"))
        {
            const auto text = child->getStringAttribute("value").trim();
            const double value = text.getDoubleValue();
            const bool numeric = text.isNotEmpty() && text.containsOnly("0123456789+-.eE");
            if (!numeric || !std::isfinite(value))
                xml.removeChildElement(child, true);
        }
        child = next;
    }
}
} // namespace

void HarmonizerProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
    if (auto xml = tree.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void HarmonizerProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // The block is JUCE's binary XML: a tag, the text's length and the text. JUCE decodes the
    // text unchecked, and a malformed or cut-off multi-byte character makes its XML parser read
    // past the string (both found by fuzzing); text that is not whole UTF-8 is no state of ours.
    if (sizeInBytes > 8)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
        const int textBytes = std::min(sizeInBytes - 8, length);
        if (textBytes > 0 && !isWholeUtf8(bytes + 8, textBytes))
            return;
        // JUCE's XML parser backtracks through deeply nested malformed text for minutes (found
        // by fuzzing), freezing the host as it loads the project; text nested far deeper than
        // any state of ours is turned away unread.
        constexpr int deepestState = 8;
        if (elementDepth(bytes + 8, textBytes) > deepestState)
            return;
    }
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(tree.state.getType().toString()))
        return;
    dropNonFiniteValues(*xml);
    xml->setTagName(tree.state.getType().toString()); // keep the saved root's spelling canonical
    tree.replaceState(juce::ValueTree::fromXml(*xml));

    settleState();
}

void HarmonizerProcessor::settleState()
{
    // A damaged state (values out of range, duplicate or stray elements and
    // attributes) is settled by the parameters as they take it in. The tree
    // must then say exactly what they hold, so that what the host saves next
    // is what runs and loads the same again (found by fuzzing). A sound state
    // already does, and is left byte for byte as it came.
    const auto current = tree.copyState().createXml();
    if (current == nullptr)
        return;
    juce::XmlElement settled(current->getTagName());
    std::set<juce::String> seen;
    for (auto* child : current->getChildIterator())
    {
        const auto id = child->getStringAttribute("id");
        auto* parameter = child->hasTagName("PARAM") ? tree.getParameter(id) : nullptr;
        if (parameter == nullptr || !seen.insert(id).second)
            continue;
        auto* element = settled.createNewChildElement("PARAM");
        element->setAttribute("id", id);
        // A value keeps its text when it loads as what the parameter holds.
        const float held = parameter->getValue();
        const auto text = child->getStringAttribute("value");
        if (child->hasAttribute("value") && parameter->convertTo0to1(static_cast<float>(text.getDoubleValue())) == held)
            element->setAttribute("value", text);
        else
            element->setAttribute("value", parameter->convertFrom0to1(held));
    }
    if (!settled.isEquivalentTo(current.get(), false))
        tree.replaceState(juce::ValueTree::fromXml(settled));
}
