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
constexpr const char* targetName = "avx2";
#include "processor/EngineBodies.h"
} // namespace lume::engine::avx2

#endif
