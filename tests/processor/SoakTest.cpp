#include "Soak.h"

#include <gtest/gtest.h>

#include <cmath>

// A minute of the soak bench/soak runs for hours: at each of its sample rates, one instance fed
// sung phrases, silences, loud bursts and NaN bursts under automation of every parameter keeps
// its latency, gives finite output within what its gains allow, lets every meter fall to the
// floor in silence, never allocates on its audio thread and ends with the heap it had after
// prepareToPlay. Timings are the program's
// to report.
TEST(Soak, AMinuteAtEveryRateKeepsLatencyLevelsMetersAndHeap)
{
    for (auto spec : lume::soak::schedule(1.0 / 60.0))
    {
        spec.probeScale = 0.1;
        const auto r = lume::soak::run(spec);
        SCOPED_TRACE(testing::Message() << spec.sampleRate << " Hz, blocks up to " << spec.maximumBlock);
        EXPECT_GE(r.audioSeconds, spec.seconds);
        EXPECT_EQ(r.latencyAtPrepare, static_cast<int>(std::lround(0.07 * spec.sampleRate)));
        EXPECT_EQ(r.latencyChanges, 0);
        EXPECT_EQ(r.nonFiniteSamples, 0);
        EXPECT_GT(r.outputPeak, 0.05f) << "the run must have made sound";
        EXPECT_LE(r.outputPeak, lume::soak::outputBound);
        EXPECT_GE(r.silences, 1);
        EXPECT_EQ(r.metersAboveFloorAfterSilence, 0);
        EXPECT_EQ(r.audioThreadAllocations, 0);
        EXPECT_LE(r.heapAtEnd - r.heapAfterPrepare, lume::soak::heapAllowance);
    }
}
