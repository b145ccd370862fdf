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

// Every entry of the table, in its order.
// clang-format off
#define LUME_ENTRIES(X) \
    X(multiply) X(addProduct) X(subtractProduct) X(add) X(divide) X(fill) \
    X(finiteOrZero) X(allFinite) X(squaresInFours) X(squaredDifferences) X(holdPeaks) X(holdValleys) \
    X(nextLocalMaximum) X(smooth) X(smoothUpAndMark) X(markAbove) X(peakTargets) X(stretchConstants) \
    X(fillStretches) X(fftFirstPass) X(fftMiddlePass) X(fftLastPass) X(fftOddColumns) X(realUnpack) \
    X(realPack) X(predict) X(phasePassSingle) X(envelopeFactors) X(phasePassPair) X(randomPassTerms)
// clang-format on

#define LUME_COUNTED(entry) .entry = counted<&Table::entry>,
const Table countingTable{.name = "counting", LUME_ENTRIES(LUME_COUNTED)};
#undef LUME_COUNTED

#define LUME_COUNT(entry) EntryCount{#entry, &CountedEntry<&Table::entry>::calls},
const std::array counts{LUME_ENTRIES(LUME_COUNT)};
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
    {
        const std::string name = entry.name;
        if (name == "squaredDifferences" || name == "markAbove")
            continue;
        EXPECT_GT(*entry.calls, 0) << name << " never ran from the table the shifter was given";
    }
}
