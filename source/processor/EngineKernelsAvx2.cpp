// The engine's AVX2 table. CMake compiles this file alone with -mavx2 -mfma (and without the
// precompiled header, which is built for the portable target); it includes no portable header
// with inline functions it calls, so no AVX2 code can be picked by the linker for portable
// callers.
#include "processor/EngineKernels.h"

#include "shifter/Kernels.h"

#if WYVEL_WIDE_KERNELS

#include "shifter/LanesAvx2.h"

#include <algorithm>
#include <cstdint>

namespace lume::engine::avx2
{
using namespace wyvel::linear::lanes::avx2::four;
using V = F4;
#include "processor/LowPassBody.h"
#include "processor/MatchBody.h"
#include "processor/MixBody.h"
void mixAhead(const MixPiece& p, int count, std::array<float, 3>& peaks) noexcept
{
    mix(p, 0, count, peaks);
}
extern const Table table;
const Table table{"avx2", mixAhead, matchTogether, lowPass};
} // namespace lume::engine::avx2

#endif
