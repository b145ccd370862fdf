// The engine's AVX2 table. CMake compiles this file alone with -mavx2 -mfma (and without the
// precompiled header, which is built for the portable target); it includes no portable header
// with inline functions it calls, so no AVX2 code can be picked by the linker for portable
// callers.
#include "processor/EngineKernels.h"
#include "processor/MatchStep.h"

#include "shifter/Kernels.h"

#if WYVEL_WIDE_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace lume::engine::avx2
{
// The loops are four lanes wide by nature: the SSE lanes, here with AVX's encodings.
namespace lanes
{
#include "shifter/LanesSse.h"
} // namespace lanes
using namespace lanes;
using V = F4;
#include "processor/LowPassBody.h"
#include "processor/MatchBody.h"
#include "processor/MixBody.h"
#include "processor/MonoBody.h"
void mixAhead(const MixPiece& p, int count, std::array<float, 3>& peaks) noexcept
{
    mix(p, 0, count, peaks);
}
extern const Table table;
const Table table{
    .name = "avx2", .mix = mixAhead, .matchTogether = matchTogether, .lowPass = lowPass, .monoSum = monoSum};
} // namespace lume::engine::avx2

#endif
