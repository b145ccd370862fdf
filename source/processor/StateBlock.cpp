#include "processor/HarmonizerProcessor.h"
#include "processor/StateText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// Text a stored value may hold: a finite number, written plainly.
bool isStoredNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly("0123456789+-.eE") && std::isfinite(trimmed.getDoubleValue());
}

// A stored value that is not a finite number (a damaged project, a hand-edited
// preset) would otherwise reach the audio path as NaN; such a parameter takes
// its default instead, as if it had not been stored. An element may repeat its
// "value": the tree keeps the last and the element's reader sees the first, so
// every one is checked.
void dropNonFiniteValues(juce::XmlElement& xml)
{
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName("PARAM"))
        {
            bool numeric = child->hasAttribute("value");
            for (int i = 0; i < child->getNumAttributes(); ++i)
                if (child->getAttributeName(i) == "value")
                    numeric = numeric && isStoredNumber(child->getAttributeValue(i));
            if (!numeric)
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
    auto xml = readStateXml(data, sizeInBytes);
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
    // is what runs and loads the same again. A sound state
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
        if (child->hasAttribute("value") && isStoredNumber(text) &&
            parameter->convertTo0to1(static_cast<float>(text.getDoubleValue())) == held)
            element->setAttribute("value", text);
        else
            element->setAttribute("value", parameter->convertFrom0to1(held));
    }
    if (!settled.isEquivalentTo(current.get(), false))
        tree.replaceState(juce::ValueTree::fromXml(settled));
}
