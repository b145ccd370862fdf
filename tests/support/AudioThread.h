#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace lume::test
{
/** A host's audio thread for a prepared processor: it feeds a stereo sine
    through processBlock, block after block, until destroyed. `afterBlock`
    runs on that thread after each block with the block's number, where a host
    would deliver automation. */
class AudioThread
{
public:
    AudioThread(juce::AudioProcessor& processor, int blockSize, std::function<void(int)> afterBlock = {})
        : thread(
              [this, &processor, blockSize, after = std::move(afterBlock)]
              {
                  juce::AudioBuffer<float> buffer(2, blockSize);
                  juce::MidiBuffer midi;
                  for (int n = 0; running.load(); ++n)
                  {
                      for (int ch = 0; ch < 2; ++ch)
                          for (int i = 0; i < blockSize; ++i)
                              buffer.setSample(ch, i, 0.3f * std::sin(0.0288f * static_cast<float>(i + blockSize * n)));
                      processor.processBlock(buffer, midi);
                      if (after)
                          after(n + 1);
                      blocks.fetch_add(1);
                      std::this_thread::yield();
                  }
              })
    {
    }

    ~AudioThread()
    {
        running.store(false);
        thread.join();
    }

    /** Blocks processed so far. */
    int blocksDone() const noexcept { return blocks.load(); }

    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

private:
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread; // last: it starts once the flags above exist
};
} // namespace lume::test
