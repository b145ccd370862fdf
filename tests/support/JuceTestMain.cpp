#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests that touch JUCE components, timers or the message manager need JUCE
// initialised on the thread that runs them; this main does it once.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
