#pragma once

#include "FakeProcessor.h"
#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace juce::detail
{
// JUCE's own message pump step (Linux and Windows), used to let timers and async updates run in tests.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace lume::test
{
/** Components keep their alpha in 8 bits. */
constexpr float alphaStep = 1.0f / 255.0f;

inline std::unique_ptr<Editor> makeEditor(
    FakeProcessor& p, const juce::StringArray& layout, std::function<float()> source = [] { return 0.0f; })
{
    return std::make_unique<Editor>(p, p.state, layout, "Demo", "Out", std::move(source));
}

/** The first control bound to `id`. */
inline Editor::Control* controlFor(Editor& e, const juce::String& id)
{
    for (auto* c : e.controls)
        if (c->paramID == id)
            return c;
    return nullptr;
}

/** The button of the first control bound to `id` that has one. */
inline juce::TextButton* buttonFor(Editor& e, const juce::String& id)
{
    for (auto* c : e.controls)
        if (c->paramID == id && c->button != nullptr)
            return c->button.get();
    return nullptr;
}

/** Paints a component and its children into an opaque image at 1:1. */
inline juce::Image render(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

/** Source-over blend of `top` onto an opaque `bottom`, as an 8-bit renderer would produce it. */
inline juce::Colour blend(juce::Colour bottom, juce::Colour top)
{
    return bottom.overlaidWith(top);
}

inline void expectColourNear(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR(actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), tolerance)
        << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
}

/** Runs the message loop for a while, so timers and asynchronous parameter updates are delivered. */
inline void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

/** A mouse press at `position` (editor coordinates), as the editor receives it from JUCE. */
inline juce::MouseEvent pressAt(juce::Component& target, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, position, now, 1, false);
}

/** Sets or clears an environment variable for the lifetime of the object. */
class ScopedEnv
{
public:
    ScopedEnv(const char* nameToSet, const char* value) : name(nameToSet)
    {
        if (const char* old = std::getenv(name))
            previous = std::make_unique<std::string>(old);
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::unique_ptr<std::string> previous;
};
} // namespace lume::test
