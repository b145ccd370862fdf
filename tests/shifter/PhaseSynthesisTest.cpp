// The prediction against its definition in double, for transforms of fewer bins than a vector
// (whose rows the kernel reads and writes through a staged copy) and for an ordinary one.
#include "shifter/PhaseSynthesis.h"
#include "shifter/Kernels.h"
#include "shifter/SpectralMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

namespace
{
using wyvel::stretch::detail::lookupPad;
using Cd = std::complex<double>;

TEST(PhaseSynthesis, PredictionContinuesEachResultByTheInputsAdvance)
{
    for (const wyvel::kernels::Table* table : wyvel::kernels::present())
        for (const int bands : {2, 4, 16})
        {
            SCOPED_TRACE(::testing::Message() << bands << " bins, " << table->name);
            std::mt19937 rng(static_cast<unsigned>(bands));
            std::uniform_real_distribution<float> d(-1.0f, 1.0f);
            const auto ub = static_cast<std::size_t>(bands);
            const std::size_t stride = ub + 2 * lookupPad;
            std::vector<std::complex<float>> current(stride), previous(stride), turns(stride);
            std::vector<float> power(stride, 0.0f);
            for (std::size_t b = lookupPad; b < lookupPad + ub; ++b)
            {
                current[b] = {d(rng), d(rng)};
                previous[b] = {d(rng), d(rng)};
                power[b] = std::norm(current[b]);
            }
            for (std::size_t b = 0; b < stride; ++b)
            {
                const double angle = 0.3 * (static_cast<double>(b) - lookupPad + 0.5);
                turns[b] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
            }
            wyvel::stretch::AnalysisRows rows;
            rows.current = current.data();
            rows.previous = previous.data();
            rows.power = power.data();
            rows.turns = turns.data() + lookupPad;
            rows.stride = stride;
            rows.turnStep = 0.3f;
            rows.turnSquarings = 0;
            std::vector<wyvel::stretch::PitchMapPoint> map(ub);
            for (std::size_t b = 0; b < ub; ++b)
                map[b] = {static_cast<float>(b), 1.0f};

            wyvel::stretch::PhaseSynthesis synthesis;
            synthesis.seedRandom(1);
            synthesis.configure(1, bands, 2);
            // One block to give the results a value (its phase pass falls back on the sources),
            // then the prediction under test continues them.
            synthesis.predict(rows, map, 1.0f, false, true, *table);
            synthesis.phasePass(rows, map, 1.0f, *table);
            const std::vector<wyvel::stretch::Band> before = synthesis.bands();
            synthesis.predict(rows, map, 1.0f, true, true, *table);
            for (std::size_t m = 0; m < ub; ++m)
            {
                const std::size_t b = m + lookupPad;
                const Cd result = Cd(before[m].result) * Cd(turns[b]);
                const Cd advance = Cd(current[b]) * std::conj(Cd(previous[b]) * Cd(turns[b]));
                const double energy = power[b]; // this block's and the last one's alike
                const Cd expected = result * advance / (energy + 1e-15);
                const Cd got(synthesis.bands()[m].result);
                ASSERT_GT(std::abs(expected), 1e-6) << m;
                EXPECT_LT(std::abs(got - expected), 1e-4 * std::abs(expected)) << "bin " << m;
            }
        }
}
} // namespace
