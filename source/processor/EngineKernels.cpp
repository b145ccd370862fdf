// The engine's tables for the targets every build has: the scalar lanes (the reference) and
// the build's own four lanes; EngineKernelsAvx2.cpp adds the AVX2 one on x86-64.
#include "processor/EngineKernels.h"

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
#include "processor/LowPassBody.h"
#include "processor/MatchBody.h"
#include "processor/MixBody.h"
void mixAhead(const MixPiece& p, int count, std::array<float, 3>& peaks) noexcept
{
    mix(p, 0, count, peaks);
}
extern const Table table;
const Table table{"scalar", mixAhead, matchTogether, lowPass};
} // namespace scalar

namespace four
{
using namespace wyvel::linear::lanes;
using V = F4;
#include "processor/LowPassBody.h"
#include "processor/MatchBody.h"
#include "processor/MixBody.h"
void mixAhead(const MixPiece& p, int count, std::array<float, 3>& peaks) noexcept
{
    mix(p, 0, count, peaks);
}
extern const Table table;
const Table table{backendName, mixAhead, matchTogether, lowPass};
} // namespace four

#if WYVEL_WIDE_KERNELS
namespace avx2
{
extern const Table table;
}
#endif

const Table& active() noexcept
{
#if WYVEL_WIDE_KERNELS
    if (wyvel::kernels::eightLanes())
        return avx2::table;
#endif
#if defined(WYVEL_LANES_SCALAR)
    return scalar::table;
#else
    return four::table;
#endif
}

std::span<const Table* const> present() noexcept
{
#if WYVEL_WIDE_KERNELS
    static const Table* const all[] = {&scalar::table, &four::table, &avx2::table};
    return {all, wyvel::kernels::eightLanes() ? std::size_t{3} : std::size_t{2}};
#elif defined(WYVEL_LANES_SCALAR)
    static const Table* const all[] = {&scalar::table};
    return all;
#else
    static const Table* const all[] = {&scalar::table, &four::table};
    return all;
#endif
}
} // namespace lume::engine
