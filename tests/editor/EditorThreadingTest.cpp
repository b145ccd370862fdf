#include "AllocationGuard.h"
#include "AudioThread.h"
#include "EditorTestSupport.h"

#include "editor/ScaledEditor.h"

#include <array>
#include <thread>

namespace lume::test
{
namespace
{
// The component that shows a control: its knob or fader, list or button.
juce::Component* shownBy(Editor::Control& c)
{
    if (c.slider != nullptr)
        return c.slider.get();
    if (c.combo != nullptr)
        return c.combo.get();
    return c.button.get();
}
} // namespace

// Each window, opened and closed while the audio thread plays and automates, shows every
// control of its layout on the panel, and its meter follows the audio: the fake's output
// peaks between -34 and +9 dBFS as the gain is automated, 26 to 69 on the meter's scale.
TEST(EditorThreading, EditorsOpenAndCloseWhileAudioRuns)
{
    FakeProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);

    auto* gainParam = p.state.getParameter("gain");
    auto* onParam = p.state.getParameter("on");
    // Host automation arriving on the audio thread, which the links only mark, for the next timer tick.
    AudioThread audio(p, 256,
                      [gainParam, onParam](int n)
                      {
                          if (n % 8 == 0)
                          {
                              gainParam->setValueNotifyingHost(static_cast<float>((n / 8) % 10) / 10.0f);
                              onParam->setValueNotifyingHost((n / 8) % 2 == 0 ? 1.0f : 0.0f);
                          }
                      });

    const juce::StringArray layout{"!bypass", "#A", "on", "=list", "gain", "gain>side", "~tri", "|amount", "?steps"};
    for (int round = 0; round < 40; ++round)
    {
        auto* panel = new Editor(p, p.state, layout, "Demo", "Out",
                                 [&p] { return juce::jmax(0.0f, p.outputMeterDb.load() + 60.0f); });
        auto* on = p.state.getRawParameterValue("on");
        panel->setEnabledWhen("gain", [on] { return on->load() > 0.5f; });
        panel->setEnabledWhen("list", [on] { return on->load() < 0.5f; });
        auto window = std::make_unique<ScaledEditor>(p, panel);
        pumpMessages(round % 4 == 0 ? 80 : 10); // long enough, now and then, for several timer ticks
        SCOPED_TRACE(round);
        ASSERT_EQ(window->getContent(), panel);
        for (const char* id : {"on", "list", "gain", "tri", "amount", "steps"})
        {
            auto* control = controlFor(*panel, id);
            ASSERT_NE(control, nullptr) << id;
            auto* shown = shownBy(*control);
            ASSERT_NE(shown, nullptr) << id;
            EXPECT_TRUE(shown->isVisible()) << id;
            EXPECT_FALSE(shown->getBounds().isEmpty()) << id;
            EXPECT_TRUE(panel->getLocalBounds().contains(shown->getBoundsInParent())) << id;
        }
        if (round % 4 == 0)
        {
            EXPECT_GE(panel->getMeterValue(), 25.0f);
            EXPECT_LE(panel->getMeterValue(), 69.0f);
        }
        if (round % 5 == 0)
            window->getSizeButton().onClick();
        window.reset();
        pumpMessages(1); // asynchronous updates posted for the closed editor must be dropped harmlessly
    }

    EXPECT_GT(audio.blocksDone(), 0);
}

TEST(EditorThreading, AutomationFromTheAudioThreadPostsNothingAndShowsAtTheNextTick)
{
    FakeProcessor p;
    auto e = makeEditor(p, {"!bypass", "#A", "on", "=list", "gain", "~tri"});
    auto* gain = controlFor(*e, "gain")->slider.get();
    auto* list = controlFor(*e, "list")->combo.get();
    auto* on = buttonFor(*e, "on");
    const double gainBefore = gain->getValue();

    // A host's audio thread: a listener that posted a message from here would take the message queue's lock and
    // grow the queue.
    std::size_t allocations = 0;
    // Looked up before the guard exists, because building a juce::String from a literal allocates.
    std::array<juce::RangedAudioParameter*, 4> automated{p.state.getParameter("gain"), p.state.getParameter("list"),
                                                         p.state.getParameter("on"), p.state.getParameter("bypass")};
    std::thread host(
        [&automated, &allocations]
        {
            AllocationGuard guard;
            // The last pass, i = 100, gives 100 % 10 = 0, so the gain ends at normalised 0.0.
            for (int i = 0; i <= 100; ++i)
            {
                automated[0]->setValueNotifyingHost(static_cast<float>(i % 10) / 10.0f);
                automated[1]->setValueNotifyingHost(1.0f);
                automated[2]->setValueNotifyingHost(0.0f);
                automated[3]->setValueNotifyingHost(1.0f);
            }
            allocations = guard.count();
        });
    // The join also makes the plain `allocations` variable readable here without an atomic.
    host.join();
    if (AllocationGuard::counts())
    {
        EXPECT_EQ(allocations, 0u);
    }

    // No messages have been pumped since the automation, so the widgets must still show their old
    // state.
    EXPECT_EQ(gain->getValue(), gainBefore) << "nothing is delivered on the audio thread";
    EXPECT_TRUE(on->getToggleState());

    // Called directly so that exactly one tick runs, with no dependence on timing.
    e->timerCallback();
    EXPECT_NEAR(gain->getValue(), p.state.getParameter("gain")->convertFrom0to1(0.0f), 1e-6);
    // Normalised 1.0 on five choices is index 4, the last item.
    EXPECT_EQ(list->getSelectedItemIndex(), list->getNumItems() - 1);
    EXPECT_FALSE(on->getToggleState());
    EXPECT_TRUE(e->getBypassButton()->getToggleState());
}
} // namespace lume::test
