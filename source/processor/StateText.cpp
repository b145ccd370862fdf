#include "processor/StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cctype>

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

// A state of ours holds elements, their attributes and a leading XML declaration, two levels
// deep (the root and its PARAMs). Text JUCE's parser mishandles is refused:
// - a processing instruction after the first element starts: the parser loops for ever on one
//   followed by text inside an element ("<a><?x?>t</a>": it skips the instruction, finds text,
//   steps back to read the text from where it started and meets the instruction again);
//   thirteen bytes of it would freeze a host loading the project;
// - a document type declaration, wherever it stands: its entities could carry the same text
//   into an element, and otherwise only expand;
// - nesting deeper than a state could need: the parser recurses once per level, so some tens
//   of kilobytes of opening tags exhaust the stack of the thread restoring the project.
// Tags are counted as they come; the depth only needs to be right for well-formed text.
bool holdsOnlyPlainMarkup(const unsigned char* text, int size)
{
    constexpr int deepestState = 8;
    static constexpr char documentType[] = "<!DOCTYPE";
    constexpr int documentTypeLength = sizeof(documentType) - 1;
    int depth = 0;
    bool insideElements = false;
    for (int at = 0; at + 1 < size && text[at] != 0; ++at)
    {
        if (text[at] == '/' && text[at + 1] == '>')
            --depth;
        if (text[at] != '<')
            continue;
        const unsigned char next = text[at + 1];
        if (next == '/')
            --depth;
        else if (next == '?')
        {
            if (insideElements)
                return false;
        }
        else if (next == '!')
        {
            if (size - at >= documentTypeLength &&
                std::equal(documentType, documentType + documentTypeLength, text + at,
                           [](char wanted, unsigned char got) { return std::toupper(got) == wanted; }))
                return false;
        }
        else
        {
            insideElements = true;
            if (++depth > deepestState)
                return false;
        }
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    // JUCE decodes the text unchecked, and a malformed or cut-off multi-byte character makes
    // its XML parser read past the string: text that is not whole UTF-8 is
    // no state of ours.
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    const int textBytes = std::min(sizeInBytes - 8, length);
    if (textBytes > 0)
    {
        const auto* text = bytes + 8;
        if (!isWholeUtf8(text, textBytes) || !holdsOnlyPlainMarkup(text, textBytes))
            return nullptr;
    }
    return juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
}
