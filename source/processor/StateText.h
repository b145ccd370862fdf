#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The XML inside a state block (JUCE's binary wrapper: a tag, the text's length, the text),
    read only when JUCE's parser can read it safely. Hosts hand the plug-in whatever a project
    file holds, and the tool reads whatever file it is given: text JUCE's parser would read past
    its end, loop on for ever or expand without bound is refused before it is parsed. Returns
    nullptr for a block that is no readable XML. */
std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes);
