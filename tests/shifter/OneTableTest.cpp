// A shifter handed a kernel table runs every loop from it: its transforms, its stages and its
// block timing alike. The table here counts the calls of each entry and forwards them to the
// scalar one, so a stage that picked a table of its own leaves its entries uncalled. (That no
// stage of the shifter or the engine asks the probe itself is the build check beside this.)
#include "Signals.h"

#include "shifter/Kernels.h"
#include "shifter/TwinStretch.h"
#include "shifter/WyvelStretch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using wyvel::kernels::Table;

template <auto Entry, typename Function>
struct Counted;

template <auto Entry, typename Result, typename... Arguments>
struct Counted<Entry, Result (*)(Arguments...) noexcept>
{
    static inline long calls = 0;
    static Result call(Arguments... arguments) noexcept
    {
        ++calls;
        return (wyvel::kernels::scalar::table.*Entry)(arguments...);
    }
};

template <auto Entry>
using CountedEntry = Counted<Entry, std::remove_cvref_t<decltype(wyvel::kernels::scalar::table.*Entry)>>;

template <auto Entry>
constexpr auto counted = &CountedEntry<Entry>::call;

struct EntryCount
{
    const char* name;
    long* calls;
};

#define LUME_COUNTED(entry) .entry = counted<&Table::entry>
const Table countingTable{
    .name = "counting",
    LUME_COUNTED(multiply),
    LUME_COUNTED(addProduct),
    LUME_COUNTED(subtractProduct),
    LUME_COUNTED(add),
    LUME_COUNTED(divide),
    LUME_COUNTED(fill),
    LUME_COUNTED(finiteOrZero),
    LUME_COUNTED(allFinite),
    LUME_COUNTED(squaresInFours),
    LUME_COUNTED(squaredDifferences),
    LUME_COUNTED(holdPeaks),
    LUME_COUNTED(holdValleys),
    LUME_COUNTED(nextLocalMaximum),
    LUME_COUNTED(smooth),
    LUME_COUNTED(smoothUpAndMark),
    LUME_COUNTED(markAbove),
    LUME_COUNTED(peakTargets),
    LUME_COUNTED(stretchConstants),
    LUME_COUNTED(fillStretches),
    LUME_COUNTED(fftFirstPass),
    LUME_COUNTED(fftMiddlePass),
    LUME_COUNTED(fftLastPass),
    LUME_COUNTED(fftOddColumns),
    LUME_COUNTED(realUnpack),
    LUME_COUNTED(realPack),
    LUME_COUNTED(predict),
    LUME_COUNTED(phasePassSingle),
    LUME_COUNTED(envelopeFactors),
    LUME_COUNTED(phasePassPair),
    LUME_COUNTED(randomPassTerms),
};
#undef LUME_COUNTED

#define LUME_COUNT(entry)                                                                                              \
    EntryCount                                                                                                         \
    {                                                                                                                  \
#entry, &CountedEntry < &Table::entry> ::calls                                                                 \
    }
const std::array counts{
    LUME_COUNT(multiply),        LUME_COUNT(addProduct),
    LUME_COUNT(subtractProduct), LUME_COUNT(add),
    LUME_COUNT(divide),          LUME_COUNT(fill),
    LUME_COUNT(finiteOrZero),    LUME_COUNT(allFinite),
    LUME_COUNT(squaresInFours),  LUME_COUNT(holdPeaks),
    LUME_COUNT(holdValleys),     LUME_COUNT(nextLocalMaximum),
    LUME_COUNT(smooth),          LUME_COUNT(smoothUpAndMark),
    LUME_COUNT(peakTargets),     LUME_COUNT(stretchConstants),
    LUME_COUNT(fillStretches),   LUME_COUNT(fftFirstPass),
    LUME_COUNT(fftMiddlePass),   LUME_COUNT(fftLastPass),
    LUME_COUNT(fftOddColumns),   LUME_COUNT(realUnpack),
    LUME_COUNT(realPack),        LUME_COUNT(predict),
    LUME_COUNT(phasePassSingle), LUME_COUNT(envelopeFactors),
    LUME_COUNT(phasePassPair),
};
#undef LUME_COUNT

// The shifters' whole repertoire: one channel and two, every kind of phase pass (the random
// first block, the fixed offsets, the general one of several channels), moved and kept
// formants, calls that stretch, and a transform with an odd factor (a 2560-point one).
std::vector<float> runAll(const Table& table)
{
    const std::vector<float> input = lume::test::vowel(220.0, 48000.0, 24000);
    std::vector<float> all;
    const auto keep = [&all](const std::vector<float>& samples)
    { all.insert(all.end(), samples.begin(), samples.end()); };
    for (const auto& [channels, windowLength, hopLength] : {std::array{1, 3360, 840}, std::array{2, 2240, 560}})
    {
        wyvel::stretch::PitchShifter shifter;
        shifter.configure(channels, windowLength, hopLength, false);
        shifter.useKernels(table);
        shifter.restart();
        shifter.seedRandom(3);
        shifter.setPitchRatio(0.75f);
        shifter.setFormantRatio(1.0f, true);
        std::vector<float> left(input.size()), right(input.size());
        for (std::size_t at = 0; at + 600 <= input.size(); at += 512)
        {
            const float* in[2] = {input.data() + at, input.data() + at};
            float* out[2] = {left.data() + at, right.data() + at};
            // Every fourth call stretches: more input samples than output samples.
            shifter.process(in, (at / 512) % 4 == 3 ? 560 : 512, out, 512);
        }
        keep(left);
        keep(right);
    }
    wyvel::stretch::TwinStretch twin;
    twin.configure(3360, 840);
    twin.useKernels(table);
    twin.restart();
    twin.seedRandom(0, 5);
    twin.seedRandom(1, 6);
    twin.setPitchRatio(0, 1.26f);
    twin.setFormantRatio(0, 1.0f, false);
    twin.setPitchRatio(1, 0.5f);
    twin.setFormantRatio(1, 1.0f, true);
    std::vector<float> first(input.size()), second(input.size());
    for (std::size_t at = 0; at + 512 <= input.size(); at += 512)
        twin.process(input.data() + at, first.data() + at, second.data() + at, 512);
    keep(first);
    keep(second);
    return all;
}
} // namespace

TEST(OneTable, AShifterRunsEveryLoopFromTheTableItIsGiven)
{
    for (const EntryCount& entry : counts)
        *entry.calls = 0;
    runAll(countingTable);
    // Every entry but the tracker's (the processor's) and markAbove (the search's two loops
    // apart, which the shifter runs fused) runs from the table.
    for (const EntryCount& entry : counts)
        EXPECT_GT(*entry.calls, 0) << entry.name << " never ran from the table the shifter was given";
}
