// The engine's tables for the targets every build has: the scalar lanes (the reference) and
// the build's own four lanes; EngineKernelsAvx2.cpp adds the AVX2 one on x86-64.
#include "processor/EngineKernels.h"
#include "processor/MatchStep.h"

#include "shifter/Kernels.h"
#include "shifter/Lanes.h"

#include <algorithm>
#include <cstdint>

namespace lume::engine
{
namespace scalar
{
using namespace wyvel::linear::lanes::scalar;
using V = F4;
constexpr const char* targetName = "scalar";
#include "processor/EngineBodies.h"
} // namespace scalar

namespace four
{
using namespace wyvel::linear::lanes;
using V = F4;
constexpr const char* targetName = backendName;
#include "processor/EngineBodies.h"
} // namespace four

#if WYVEL_WIDE_KERNELS
namespace avx2
{
extern const Table table;
}
#endif

// The engine's tables in the order of the shifter's, whose one probe decides how many of them
// this machine runs; the last of those is the one it runs best.
std::span<const Table* const> present() noexcept
{
#if WYVEL_WIDE_KERNELS
    static const Table* const all[] = {&scalar::table, &four::table, &avx2::table};
#else
    static const Table* const all[] = {&scalar::table, &four::table};
#endif
    return {all, wyvel::kernels::present().size()};
}

const Table& following(const wyvel::kernels::Table& kernels) noexcept
{
    const auto engines = present();
    const auto shifters = wyvel::kernels::present();
    for (std::size_t i = 0; i < shifters.size() && i < engines.size(); ++i)
        if (shifters[i] == &kernels)
            return *engines[i];
    return *engines.front();
}
} // namespace lume::engine
