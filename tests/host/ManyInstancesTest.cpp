#include "AllocationGuard.h"
#include "PluginHost.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A session with the harmonizer on eight tracks: a DAW processes them on eight threads at once
// while its message thread opens and closes their windows and saves and loads their states.
// Whatever the instances share in the plug-in's library (tables built on first use, the
// window-size file), none may change what another one plays.
namespace
{
using lume::host::Format;
using Channels = std::vector<std::vector<float>>;

constexpr int instanceCount = 8;
constexpr double rate = 48000.0;

struct Automation
{
    int block;
    const char* id;
    float value; // normalised
};

/** One track: its settings, how its host splits the audio, what it automates and when its
    state is saved and loaded. Humanize stays at 0, and every input opens with silence longer
    than the shifters' first window: a hosted instance's random seeds cannot be set from
    outside, and these are the only places its output would depend on them. */
struct Track
{
    std::vector<std::pair<const char*, float>> settings; // normalised
    std::vector<int> blockSizes;
    std::vector<Automation> automation;
    int saveBlock, loadBlock; // state saved at the first, that same state loaded at the second
    std::vector<float> input;
};

Track track(int i)
{
    // Each automated parameter moves once, so that a value the plug-in's controller passes on
    // late on the message thread is the one the audio thread already gave it.
    const char* const automatable[] = {"lvl1", "pan1", "int1", "lvl2", "pan2", "int2", "out", "deg1", "deg2", "key"};
    Track t;
    const float f = static_cast<float>(i) / instanceCount;
    t.settings = {{"humanize", 0.0f},
                  {"scale", (static_cast<float>(i % 9)) / 8.0f},
                  {"key", static_cast<float>((3 * i) % 12) / 11.0f},
                  {"formant", static_cast<float>(i % 2)},
                  {"dry", i == 3 ? 0.0f : 1.0f},
                  {"on2", i == 5 ? 0.0f : 1.0f},
                  {"lvl1", 0.3f + 0.5f * f},
                  {"pan2", 1.0f - f}};
    const double note = 196.0 * std::pow(2.0, i / 12.0);
    t.input.assign(static_cast<size_t>(0.3 * rate), 0.0f); // silence past the first window
    const auto sung = lume::test::vowel(note, rate, static_cast<size_t>(4.0 * rate), {700.0, 1220.0, 2600.0}, 25.0);
    t.input.insert(t.input.end(), sung.begin(), sung.end());

    const std::vector<int> sizes[] = {{512}, {1, 37, 480}, {997}, {64, 13}, {256, 255, 1}, {441}, {2048, 7}, {333}};
    t.blockSizes = sizes[i];
    int blocks = 0;
    for (size_t at = 0; at < t.input.size(); ++blocks)
        at += static_cast<size_t>(t.blockSizes[static_cast<size_t>(blocks) % t.blockSizes.size()]);

    // Saved early; some parameters move; the saved state comes back; others move after it.
    t.saveBlock = blocks / 10;
    t.loadBlock = blocks / 2;
    for (int e = 0; e < 6; ++e)
        t.automation.push_back({(2 + e) * blocks / 9 + i, automatable[(i + e) % std::size(automatable)],
                                static_cast<float>((i * 7 + e * 3) % 10) / 9.0f});
    return t;
}

juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& plugin, const char* id)
{
    auto* p = lume::host::findParameter(plugin, Format::vst3, id);
    if (p == nullptr)
        throw std::runtime_error(std::string("no parameter ") + id);
    return *p;
}

/** A track's instance and its audio thread's part. State saves and loads happen on the message
    thread at fixed blocks: the audio thread asks and waits, as a host's engine waits for its
    project to load, so that the instance alone and among the others hears the same events. */
class Player
{
public:
    Player(const Track& t) : track(t), plugin(lume::host::createInstance(Format::vst3, rate, 2048))
    {
        if (plugin == nullptr)
            return;
        for (const auto& [id, value] : track.settings)
            parameter(*plugin, id).setValueNotifyingHost(value);
        plugin->prepareToPlay(rate, 2048);
    }

    ~Player()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool loaded() const { return plugin != nullptr; }

    // The audio thread's loop.
    void play()
    {
        const int channels = 2;
        const int length = static_cast<int>(track.input.size());
        juce::AudioBuffer<float> buffer(channels, 2048);
        juce::MidiBuffer midi;
        output.assign(channels, std::vector<float>(static_cast<size_t>(length)));
        std::vector<juce::AudioProcessorParameter*> automated;
        for (const auto& a : track.automation)
            automated.push_back(&parameter(*plugin, a.id));

        int block = 0;
        for (int start = 0; start < length; ++block)
        {
            if (block == track.saveBlock || block == track.loadBlock)
            {
                stateRequest.store(block == track.saveBlock ? save : load);
                while (stateRequest.load() != none)
                    std::this_thread::yield();
            }
            const int n =
                std::min(track.blockSizes[static_cast<size_t>(block) % track.blockSizes.size()], length - start);
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, n);
            for (int c = 0; c < channels; ++c)
                view.copyFrom(c, 0, track.input.data() + start, n);
            {
                lume::test::AllocationGuard guard;
                for (size_t e = 0; e < track.automation.size(); ++e)
                    if (track.automation[e].block == block)
                        automated[e]->setValue(track.automation[e].value);
                plugin->processBlock(view, midi);
                allocations += guard.count();
            }
            for (int c = 0; c < channels; ++c)
                std::copy_n(view.getReadPointer(c), n, output[static_cast<size_t>(c)].begin() + start);
            start += n;
        }
        finished.store(true);
    }

    // The message thread's part: answers a waiting state request. Before loading, JUCE's
    // hosting passes the automation it has queued for the plug-in's controller on.
    void serveStateRequest()
    {
        const auto request = stateRequest.load();
        if (request == none)
            return;
        if (request == save)
            plugin->getStateInformation(savedState);
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
            plugin->setStateInformation(savedState.getData(), static_cast<int>(savedState.getSize()));
        }
        stateRequest.store(none);
    }

    void openAndCloseWindow()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        EXPECT_NE(editor, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    bool done() const { return finished.load(); }

    const Track& track;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Channels output;
    size_t allocations = 0;

private:
    enum Request
    {
        none,
        save,
        load
    };
    std::atomic<int> stateRequest{none};
    std::atomic<bool> finished{false};
    juce::MemoryBlock savedState;
};

// Runs the players' audio threads at once and plays the message thread's part until they end;
// windows open and close, one instance after another, while they play.
void playTogether(std::vector<std::unique_ptr<Player>>& players, bool openWindows)
{
    std::vector<std::thread> threads;
    for (auto& p : players)
        threads.emplace_back([&p] { p->play(); });
    for (size_t round = 0;; ++round)
    {
        bool allDone = true;
        for (auto& p : players)
        {
            p->serveStateRequest();
            allDone = allDone && p->done();
        }
        if (allDone)
            break;
        if (openWindows)
            players[round % players.size()]->openAndCloseWindow();
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    for (auto& t : threads)
        t.join();
}

TEST(ManyInstances, EightOnEightThreadsEachPlayExactlyWhatItPlaysAlone)
{
    std::vector<Track> tracks;
    for (int i = 0; i < instanceCount; ++i)
        tracks.push_back(track(i));

    std::vector<Channels> alone;
    std::vector<size_t> aloneAllocations;
    for (const auto& t : tracks)
    {
        std::vector<std::unique_ptr<Player>> one;
        one.push_back(std::make_unique<Player>(t));
        ASSERT_TRUE(one.back()->loaded());
        playTogether(one, false);
        alone.push_back(one.back()->output);
        aloneAllocations.push_back(one.back()->allocations);
    }

    std::vector<std::unique_ptr<Player>> together;
    for (const auto& t : tracks)
    {
        together.push_back(std::make_unique<Player>(t));
        ASSERT_TRUE(together.back()->loaded());
    }
    playTogether(together, true);

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "instance " << i);
        const auto& out = together[i]->output;
        EXPECT_EQ(aloneAllocations[i], 0u) << "allocations on its audio thread, alone";
        EXPECT_EQ(together[i]->allocations, 0u) << "allocations on its audio thread, with the others and its window";
        for (size_t c = 0; c < out.size(); ++c)
        {
            const auto& a = alone[i][c];
            const auto first = std::mismatch(out[c].begin(), out[c].end(), a.begin());
            EXPECT_TRUE(first.first == out[c].end())
                << "channel " << c << " first differs at sample " << (first.first - out[c].begin()) << ": "
                << *first.first << " among the others, " << *first.second << " alone";
        }
        // The harmony must have sounded, or the comparison proves little.
        const double level =
            lume::test::rmsDb(out[0], static_cast<size_t>(1.0 * rate), static_cast<size_t>(2.0 * rate));
        EXPECT_GT(level, -40.0);
    }
}
} // namespace
