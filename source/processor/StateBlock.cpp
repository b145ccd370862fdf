#include "processor/HarmonizerProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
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
    // text unchecked, and a multi-byte character cut off at its end makes the XML parser read
    // past the string (found by fuzzing); text that is not whole UTF-8 is no state of ours.
    if (sizeInBytes > 8)
    {
        const auto* bytes = static_cast<const char*>(data);
        const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
        const int textBytes = std::min(sizeInBytes - 8, length);
        if (textBytes > 0 && !juce::CharPointer_UTF8::isValidString(bytes + 8, textBytes))
            return;
    }
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(tree.state.getType().toString()))
        return;
    dropNonFiniteValues(*xml);
    xml->setTagName(tree.state.getType().toString()); // keep the saved root's spelling canonical
    tree.replaceState(juce::ValueTree::fromXml(*xml));

    // A damaged state (values out of range, duplicate or stray elements and
    // attributes) is settled by the parameters as they take it in; write back
    // exactly what they now hold, so that what the host saves next is what
    // runs, and loads the same again (found by fuzzing).
    juce::XmlElement settled(tree.state.getType().toString());
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            auto* element = settled.createNewChildElement("PARAM");
            element->setAttribute("id", ranged->paramID);
            element->setAttribute("value", ranged->convertFrom0to1(ranged->getValue()));
        }
    tree.replaceState(juce::ValueTree::fromXml(settled));
}
