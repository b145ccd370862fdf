/*
 * Converts the plug-in's state block to and from the files that hosts load as presets, working in
 * memory and leaving file access to the caller. The container is picked from the typed name alone.
 * The VST3 writer and reader mirror each other: they share the header constants, the class ID and
 * the wrapper's suffix, so a change of layout on one side has to be made on the other too. LV2
 * goes one way only: the bundle's two Turtle texts are built here but not parsed.
 */
#include "PresetFormats.h"

#include <array>
#include <cstring>

namespace lume::cli
{
namespace
{
// A .vstpreset: "VST3", format version 1, the component's class ID as 32
// ASCII hex digits, the offset of the chunk list; the chunks; the list
// ("List", count, then id, offset, size per chunk). Integers little-endian.
constexpr std::array<char, 4> headerId{'V', 'S', 'T', '3'};
constexpr std::array<char, 4> listId{'L', 'i', 's', 't'};
constexpr std::array<char, 4> componentStateId{'C', 'o', 'm', 'p'};
constexpr int classIdLength = 32;
// 48 bytes. The writer puts the component state directly behind the header, so this is also that
// chunk's offset in the files it makes.
constexpr size_t headerSize = 4 + 4 + classIdLength + 8;
constexpr size_t listEntrySize = 4 + 8 + 8;

// JUCE's VST3 wrapper names its component class by these two words and the
// plug-in's two four-character codes, and hosts refuse a preset whose class
// ID is not the plug-in's.
juce::String componentClassId()
{
    const juce::uint32 words[] = {0xABCDEF01u, 0x9182FAEBu, static_cast<juce::uint32>(JucePlugin_ManufacturerCode),
                                  static_cast<juce::uint32>(JucePlugin_PluginCode)};
    juce::String id;
    // The words are unsigned, so widening them adds no sign digits, and the padding keeps leading
    // zeros. Each word therefore gives eight digits and the four give classIdLength, the number of
    // bytes toVst3Preset copies from this string.
    for (auto word : words)
        id << juce::String::toHexString(static_cast<juce::int64>(word)).paddedLeft('0', 8).toUpperCase();
    return id;
}

// The wrapper appends this to the state block: an empty private part (the
// plug-in has a bypass parameter of its own), its size, and a marker.
constexpr const char* jucePrivateMarker = "JUCEPrivateData";

juce::MemoryBlock withJucePrivateSuffix(const juce::MemoryBlock& stateBlock)
{
    juce::MemoryOutputStream out;
    out.write(stateBlock.getData(), stateBlock.getSize());
    // Two 8-byte zeros and the 15-byte marker add 31 bytes. The second zero is the one
    // withoutJucePrivateSuffix reads as the size of the private part.
    out.writeInt64(0);
    out.writeInt64(0);
    out.write(jucePrivateMarker, std::strlen(jucePrivateMarker));
    return out.getMemoryBlock();
}

// Undoes withJucePrivateSuffix, and also drops a private part that is not empty: 1031 bytes with a
// private size of 0 give back the first 1000, with a private size of 20 the first 980. A block
// without the marker is returned whole.
juce::MemoryBlock withoutJucePrivateSuffix(const juce::MemoryBlock& component)
{
    const auto markerLength = std::strlen(jucePrivateMarker);
    const auto size = component.getSize();
    const auto* bytes = static_cast<const char*>(component.getData());
    // The length is tested first so that the marker and the size before it are not looked for
    // ahead of the block's start.
    if (size < markerLength + 16 || std::memcmp(bytes + size - markerLength, jucePrivateMarker, markerLength) != 0)
        return component;
    const auto privateSize =
        static_cast<juce::uint64>(juce::ByteOrder::littleEndianInt64(bytes + size - markerLength - 8));
    const auto suffix = markerLength + 16;
    // Read as unsigned, a negative size becomes a huge one and is caught here too; otherwise the
    // subtraction below would wrap around.
    if (privateSize > size - suffix)
        return component;
    return juce::MemoryBlock(bytes, static_cast<size_t>(size - suffix - privateSize));
}

// Keeps ASCII letters and digits in lower case and turns each other character into a dash, then
// merges runs of dashes and trims the ends: "Warm 5th (Wide)!" becomes "warm-5th-wide". A name
// with nothing left becomes "preset", so the result is not empty.
juce::String slug(const juce::String& name)
{
    juce::String result;
    for (auto c : name.toLowerCase())
        result << (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128 ? juce::String::charToString(c) : "-");
    while (result.contains("--"))
        result = result.replace("--", "-");
    result = result.trimCharactersAtStart("-").trimCharactersAtEnd("-");
    return result.isEmpty() ? "preset" : result;
}

// A Turtle string literal: quotes, backslashes and line ends escaped.
juce::String turtleString(const juce::String& text)
{
    // Backslashes go first: replaced later, they would double the ones the other escapes have just
    // added.
    return "\"" +
           text.replace("\\", "\\\\")
               .replace("\"", "\\\"")
               .replace("\n", "\\n")
               .replace("\r", "\\r")
               .replace("\t", "\\t") +
           "\"";
}
} // namespace

// Looks at the name only, not at the disk. Trailing slashes are dropped so that a folder typed as
// "Warm.lv2/" still counts as a bundle, and case does not matter.
PresetFormat presetFormatOf(const juce::String& typedName)
{
    const auto name = typedName.trimCharactersAtEnd("/").toLowerCase();
    if (name.endsWith(".vstpreset"))
        return PresetFormat::vst3;
    if (name.endsWith(".lv2"))
        return PresetFormat::lv2Bundle;
    return PresetFormat::stateBlock;
}

// For a state of 1000 bytes the component is 1031, so the list starts at 48 + 1031 = 1079 and the
// file ends after the list's 8-byte head and one 20-byte entry, at 1107.
juce::MemoryBlock toVst3Preset(const juce::MemoryBlock& stateBlock)
{
    const auto component = withJucePrivateSuffix(stateBlock);
    juce::MemoryOutputStream out;
    out.write(headerId.data(), headerId.size());
    out.writeInt(1);
    out.write(componentClassId().toRawUTF8(), classIdLength);
    out.writeInt64(static_cast<juce::int64>(headerSize + component.getSize()));
    out.write(component.getData(), component.getSize());
    out.write(listId.data(), listId.size());
    out.writeInt(1);
    out.write(componentStateId.data(), componentStateId.size());
    out.writeInt64(static_cast<juce::int64>(headerSize));
    out.writeInt64(static_cast<juce::int64>(component.getSize()));
    return out.getMemoryBlock();
}

// Offsets, lengths and counts come from the file, so each is compared with the file's size before
// a pointer is built from it. The returned problem is empty only on success.
Vst3PresetContents fromVst3Preset(const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*>(file.getData());
    const auto size = file.getSize();
    auto fail = [](const juce::String& problem) { return Vst3PresetContents{{}, problem}; };
    if (size < headerSize || std::memcmp(bytes, headerId.data(), headerId.size()) != 0)
        return fail("not a .vstpreset file");
    const auto classId = juce::String::fromUTF8(bytes + 8, classIdLength);
    if (classId != componentClassId())
        return fail("a preset of another plug-in (class " + classId + ")");

    const auto listOffset = static_cast<juce::uint64>(juce::ByteOrder::littleEndianInt64(bytes + 8 + classIdLength));
    // The size is at least 48 by now, so size - 8 cannot wrap; the 8 bytes are the list's ID and
    // count, which are read next.
    if (listOffset < headerSize || listOffset > size - 8 || std::memcmp(bytes + listOffset, listId.data(), 4) != 0)
        return fail("damaged .vstpreset: no chunk list where its header points");
    const auto count = static_cast<juce::uint32>(juce::ByteOrder::littleEndianInt(bytes + listOffset + 4));
    const auto entries = listOffset + 8;
    // The count is compared with how many whole entries fit in the rest of the file: 50 bytes left
    // allow two entries of 20.
    if (count > (size - entries) / listEntrySize)
        return fail("damaged .vstpreset: its chunk list is cut short");
    for (juce::uint32 i = 0; i < count; ++i)
    {
        const auto* entry = bytes + entries + i * listEntrySize;
        if (std::memcmp(entry, componentStateId.data(), 4) != 0)
            continue;
        const auto offset = static_cast<juce::uint64>(juce::ByteOrder::littleEndianInt64(entry + 4));
        const auto length = static_cast<juce::uint64>(juce::ByteOrder::littleEndianInt64(entry + 12));
        // Tested in two steps because offset + length could overflow 64 bits; once offset is
        // within the file, size - offset cannot wrap.
        if (offset > size || length > size - offset)
            return fail("damaged .vstpreset: its plug-in state lies past the end of the file");
        return {withoutJucePrivateSuffix(juce::MemoryBlock(bytes + offset, static_cast<size_t>(length))), {}};
    }
    // Reached when the list is empty or holds only chunks with other IDs.
    return fail("a .vstpreset without the plug-in's state");
}

Lv2PresetBundle toLv2PresetBundle(const juce::MemoryBlock& stateBlock, const juce::String& label,
                                  const juce::String& bundleName)
{
    const juce::String pluginUri = JucePlugin_LV2URI;
    // Both texts must name the preset by this same URI, as it ties the manifest's entry to the
    // state. The slug keeps spaces and angle brackets out of it, while the label stays free text
    // and is escaped instead.
    const auto presetUri = pluginUri + ":preset:" + slug(bundleName);
    const juce::String prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
    Lv2PresetBundle bundle;
    // The manifest refers to the preset file by its relative name, so the caller has to store that
    // text as presetName beside the manifest.
    bundle.manifest = prefixes + "\n<" + presetUri + ">\n" +
                      "\ta pset:Preset ;\n"
                      "\tlv2:appliesTo <" +
                      pluginUri + "> ;\n\trdfs:seeAlso <" + Lv2PresetBundle::presetName + "> .\n";
    // The state as the plug-in's LV2 build stores it: its state block in
    // JUCE's base-64 text under the plug-in's state property.
    bundle.preset = prefixes + "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n<" + presetUri + ">\n" +
                    "\ta pset:Preset ;\n"
                    "\tlv2:appliesTo <" +
                    pluginUri + "> ;\n\trdfs:label " + turtleString(label) + " ;\n\tstate:state [\n\t\t<" + pluginUri +
                    ":StateString> " + turtleString(stateBlock.toBase64Encoding()) + "\n\t] .\n";
    return bundle;
}
} // namespace lume::cli
