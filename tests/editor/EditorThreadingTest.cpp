#include "AudioThread.h"
#include "EditorTestSupport.h"

#include "editor/ScaledEditor.h"

namespace lume::test
{
TEST(EditorThreading, EditorsOpenAndCloseWhileAudioRuns)
{
    FakeProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);

    auto* gainParam = p.state.getParameter("gain");
    auto* onParam = p.state.getParameter("on");
    // Host automation arriving on the audio thread, which the attachments forward asynchronously.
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
        if (round % 5 == 0)
            window->getSizeButton().onClick();
        window.reset();
        pumpMessages(1); // asynchronous updates posted for the closed editor must be dropped harmlessly
    }

    EXPECT_GT(audio.blocksDone(), 0);
}
} // namespace lume::test
