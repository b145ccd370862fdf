#include "Messages.h"

#include <iostream>

namespace lume::cli
{
namespace
{
// One line, whatever a file name or a system message contains.
juce::String oneLine(const juce::String& text)
{
    return text.replaceCharacters("\r\n", "  ");
}
} // namespace

void say(const juce::String& line)
{
    std::cout << oneLine(line) << std::endl;
}

void warn(const juce::String& message)
{
    std::cerr << "lume-harmonize: warning: " << oneLine(message) << std::endl;
}

int report(const Failure& failure)
{
    std::cerr << "lume-harmonize: " << oneLine(failure.message) << std::endl;
    return failure.status;
}

void print(const juce::String& text)
{
    std::cout << text << std::flush;
}
} // namespace lume::cli
