#include "EditorTestSupport.h"

#include "editor/ScaledEditor.h"

#include <atomic>
#include <thread>

namespace lume::test
{
TEST(EditorThreading, EditorsOpenAndCloseWhileAudioRuns)
{
    FakeProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            auto* gain = p.state.getParameter("gain");
            auto* on = p.state.getParameter("on");
            int n = 0;
            while (running.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample(ch, i, 0.25f * std::sin(0.05f * static_cast<float>(i + n)));
                p.processBlock(buffer, midi);
                // Host automation arriving on the audio thread, which the attachments forward asynchronously.
                if (++n % 8 == 0)
                {
                    gain->setValueNotifyingHost(static_cast<float>((n / 8) % 10) / 10.0f);
                    on->setValueNotifyingHost((n / 8) % 2 == 0 ? 1.0f : 0.0f);
                }
                blocks.fetch_add(1);
                std::this_thread::yield();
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
        if (round % 5 == 0)
            window->getSizeButton().onClick();
        window.reset();
        pumpMessages(1); // asynchronous updates posted for the closed editor must be dropped harmlessly
    }

    running.store(false);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}
} // namespace lume::test
